/*
 * Reads and writes XML property lists to and from an XpIniDict tree. Parse lets pugixml build the
 * node tree with its own escape handling turned off and checks the document's outer shape.
 * readDict, readArray and readValue then walk the tree recursively, creating one heap element per
 * value and handing each to its parent container. Scalar text is gathered by textOf, which
 * resolves references through unescape. Serialize goes the other way: writeDict and writeElement
 * append tab-indented XML to one string, one line per scalar. Both directions carry a depth
 * counter checked against kMaxDepth, and allocation failure becomes Api_Insufficient.
 */
#include "camera-sdk/portability/XpPropertyList.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpIniArray.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"

namespace XpPropertyList {

namespace {

// Every structural or syntactic rejection on the reading side returns this one code.
constexpr XpResult kMalformed = xperr::Dict_NotADictionary;

// ---- reading

// Resolves the predefined entities and character references; anything else
// that looks like an entity reference makes the document unacceptable.
bool unescape(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out.push_back(raw[i]);
            continue;
        }
        // The reference runs to the next ';'. An '&' whose ';' lies more than 12 positions ahead
        // is refused, which also bounds how far a stray '&' can look.
        const size_t end = raw.find(';', i);
        if (end == std::string_view::npos || end - i > 12) return false;
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        if (name == "lt") out.push_back('<');
        else if (name == "gt") out.push_back('>');
        else if (name == "amp") out.push_back('&');
        else if (name == "quot") out.push_back('"');
        else if (name == "apos") out.push_back('\'');
        else if (name.size() >= 2 && name[0] == '#') {
            // For a character reference, '#x' or '#X' means hexadecimal and a plain '#' means
            // decimal. For example "&#x41;" gives the digits "41" in base 16, which is code point
            // 65.
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (digits.empty()) return false;
            char* stop = nullptr;
            errno = 0;
            const unsigned long cp = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            // Zero, values past the Unicode range and surrogate halves are refused, as is anything
            // strtoul leaves unread after the digits.
            if (errno != 0 || *stop != '\0' || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            // The code point becomes a one-character wide string, whose narrow form is appended to
            // out.
            const XpStringT<wchar_t> wide(std::wstring(1, static_cast<wchar_t>(cp)).c_str());
            out.append(wide.GetAnsiString().GetBuffer());
        } else {
            return false;
        }
        // Moves past the ';'; the loop's ++i then reaches the next character.
        i = end;
    }
    return true;
}

// Collects the text of a scalar element. Plain text is unescaped, CDATA is taken verbatim, and
// comments and processing instructions are skipped. Any child element fails the whole value. out
// is only replaced on success.
bool textOf(const pugi::xml_node& node, std::string& out) {
    std::string raw;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata) {
            std::string part;
            if (!unescape(child.value(), part)) return false;
            raw += part;
        } else if (child.type() == pugi::node_cdata) {
            raw += child.value();
        } else if (child.type() != pugi::node_comment && child.type() != pugi::node_pi) {
            return false;  // markup inside a scalar
        }
    }
    out = std::move(raw);
    return true;
}

// Strips spaces, tabs, carriage returns and line feeds from both ends; all-whitespace input gives
// an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Parses an optionally signed decimal or 0x-prefixed hexadecimal integer. For example, "-0x10"
// sets negative, switches to base 16 at the prefix, reads "10" as 16 and stores -16.
bool parseInteger(const std::string& text, long long& value) {
    std::string t = trimmed(text);
    if (t.empty()) return false;
    bool negative = false;
    size_t at = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        at = 1;
    }
    int base = 10;
    if (t.size() > at + 1 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // A lone sign or a bare "0x" has no digits left.
    if (at >= t.size()) return false;
    const std::string digits = t.substr(at);
    char* stop = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), &stop, base);
    // strtoull would accept a sign of its own, so a second sign such as in "--5" is refused here.
    // errno catches magnitudes past 64 bits.
    if (errno != 0 || *stop != '\0' || digits[0] == '-' || digits[0] == '+') return false;
    // Values past the signed range keep their 64 bits, as an unsigned number would.
    value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// Accepts whatever strtod reads from the trimmed text, as long as nothing follows it. The "nan",
// "+infinity" and "-infinity" spellings written by writeElement therefore read back.
bool parseReal(const std::string& text, double& value) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    char* stop = nullptr;
    value = std::strtod(t.c_str(), &stop);
    return *stop == '\0';
}

// "YYYY-MM-DDTHH:MM:SSZ", possibly with a fraction of a second (dropped).
bool parseDate(const std::string& text, long& posixTime) {
    const std::string t = trimmed(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int consumed = 0;
    // %n records how many characters the six fields used, so the remainder can be checked. %n is
    // not counted in sscanf's result, hence the comparison with 6.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6) {
        return false;
    }
    std::string_view rest(t.c_str() + consumed);
    // A fractional second is skipped. With rest ".25Z" the scan stops at index 3, and
    // remove_prefix leaves "Z".
    if (!rest.empty() && rest[0] == '.') {
        size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        rest.remove_prefix(digits);
    }
    if (rest != "Z") return false;
    // Only coarse ranges are checked: second may be 60, and day may be 31 in any month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC, so the local time zone plays no part.
    posixTime = static_cast<long>(timegm(&fields));
    return true;
}

// Maps a character of the standard Base64 alphabet to its 6-bit value, or to -1 for any other
// character.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes Base64 text, skipping whitespace. It gathers 6 bits per character and emits a byte
// whenever 8 are available. With "QQ==", the first 'Q' gives 16 in 6 bits, and the second makes
// the buffer 1040 in 12 bits. One byte, (1040 >> 4) & 0xFF = 65, is emitted, and the two pad
// characters are accepted.
bool decodeBase64(const std::string& text, std::vector<unsigned char>& out) {
    unsigned int buffer = 0;
    int bits = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64Value(c);
        // Once a '=' has been seen, no further data character may follow it.
        if (v < 0 || padding > 0) return false;
        // Older bits drift out of the buffer's top unread; each byte is taken from just the 8 bits
        // above the remaining count.
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    // At most two '=' are accepted. Bytes already appended to out stay there when this returns
    // false.
    return padding <= 2;
}

XpResult readValue(const pugi::xml_node& node, int depth, XpIniElement*& made);

// Fills into from alternating <key> and value elements, skipping comments and processing
// instructions between them. Any other node, or a key with no following value, makes the dict
// malformed.
XpResult readDict(const pugi::xml_node& node, int depth, XpIniDict& into) {
    if (depth > kMaxDepth) return kMalformed;
    pugi::xml_node child = node.first_child();
    for (; child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            if (child.type() == pugi::node_comment || child.type() == pugi::node_pi) continue;
            return kMalformed;
        }
        if (std::strcmp(child.name(), "key") != 0) return kMalformed;  // a key that is not a string
        std::string key;
        if (!textOf(child, key)) return kMalformed;
        // The value is the next element after the key, past any comments or processing
        // instructions.
        pugi::xml_node valueNode = child.next_sibling();
        while (valueNode && valueNode.type() != pugi::node_element) {
            if (valueNode.type() != pugi::node_comment && valueNode.type() != pugi::node_pi) return kMalformed;
            valueNode = valueNode.next_sibling();
        }
        if (!valueNode) return kMalformed;
        XpIniElement* element = nullptr;
        const XpResult result = readValue(valueNode, depth + 1, element);
        if (result != 0) return result;
        const XpStringT<char> keyText(key.c_str());
        into.eraseKey(keyText);  // a repeated key keeps its last value
        // adopt takes the element only on success, so a refused element is freed here.
        if (!into.adopt(keyText, element)) {
            delete element;
            return xperr::Api_Insufficient;
        }
        // Resumes after the value, so the loop's next_sibling lands on the next key.
        child = valueNode;
    }
    return 0;
}

// Reads each element child as one array item, in document order, skipping comments and processing
// instructions.
XpResult readArray(const pugi::xml_node& node, int depth, XpIniArray& into) {
    if (depth > kMaxDepth) return kMalformed;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            if (child.type() == pugi::node_comment || child.type() == pugi::node_pi) continue;
            return kMalformed;
        }
        XpIniElement* element = nullptr;
        const XpResult result = readValue(child, depth + 1, element);
        if (result != 0) return result;
        into.adopt(element);
    }
    return 0;
}

// Builds one heap element from an element node, chosen by its tag name. made stays null on any
// failure, and an unknown tag is malformed. A partly filled container is deleted before its error
// is returned.
XpResult readValue(const pugi::xml_node& node, int depth, XpIniElement*& made) {
    made = nullptr;
    if (depth > kMaxDepth) return kMalformed;
    const std::string_view name = node.name();
    try {
        if (name == "dict") {
            auto* dict = new XpIniDict();
            const XpResult result = readDict(node, depth, *dict);
            if (result != 0) {
                delete dict;
                return result;
            }
            made = dict;
            return 0;
        }
        if (name == "array") {
            auto* array = new XpIniArray();
            const XpResult result = readArray(node, depth, *array);
            if (result != 0) {
                delete array;
                return result;
            }
            made = array;
            return 0;
        }
        if (name == "true" || name == "false") {
            // <true/> and <false/> must have no content.
            if (node.first_child()) return kMalformed;
            auto* element = new XpIniBool();
            element->SetValue(name == "true" ? 1 : 0);
            made = element;
            return 0;
        }
        std::string text;
        if (!textOf(node, text)) return kMalformed;
        if (name == "string") {
            std::u16string ignored;
            // The conversion serves only as a UTF-8 check. An embedded NUL is refused because the
            // value is stored through a C string.
            if (!CommonUtil::ConvU8ToU16(text, ignored) || text.find('\0') != std::string::npos) {
                return xperr::Api_Insufficient;  // no UTF-8 form
            }
            auto* element = new XpIniString();
            element->SetValue(text.c_str());
            made = element;
            return 0;
        }
        if (name == "integer") {
            long long value = 0;
            if (!parseInteger(text, value)) return kMalformed;
            auto* element = new XpIniInt();
            element->SetValue(value);
            made = element;
            return 0;
        }
        if (name == "real") {
            double value = 0;
            if (!parseReal(text, value)) return kMalformed;
            auto* element = new XpIniReal();
            // Reals are kept at single precision, so a read of 0.1 is stored as
            // 0.100000001490116...
            element->SetValue(static_cast<double>(static_cast<float>(value)));
            made = element;
            return 0;
        }
        if (name == "date") {
            long posixTime = 0;
            if (!parseDate(text, posixTime)) return kMalformed;
            auto* element = new XpIniDate();
            element->SetValue(XpDateTime(posixTime));
            made = element;
            return 0;
        }
        if (name == "data") {
            std::vector<unsigned char> bytes;
            if (!decodeBase64(text, bytes)) return kMalformed;
            auto* element = new XpIniMemChunk();
            const XpResult result = element->SetBytes(bytes.data(), static_cast<long long>(bytes.size()));
            if (result != 0) {
                delete element;
                return xperr::Api_Insufficient;
            }
            made = element;
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return xperr::Api_Insufficient;
    }
    return kMalformed;
}

// ---- writing

void appendEscaped(std::string& out, const char* text) {
    // Escapes '<', '>' and '&'. Control bytes other than tab, newline and carriage return become
    // decimal character references, for example byte 0x01 becomes "&#1;". Quotes need no escaping
    // in element text.
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#%u;", c);
                out += reference;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
}

// Only reports whether the text converts from UTF-8; the converted text is discarded.
bool isUtf8(const char* text) {
    std::u16string ignored;
    return CommonUtil::ConvU8ToU16(text, ignored);
}

// Encodes three bytes into four characters at a time; a one- or two-byte tail is padded with '='.
// For the single byte 65, v is 65 << 16, and both the first and second indices come out as 16,
// giving "QQ==".
void encodeBase64(const unsigned char* data, long long size, std::string& out) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    long long i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned int v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(table[(v >> 6) & 63]);
        out.push_back(table[v & 63]);
    }
    if (i < size) {
        unsigned int v = data[i] << 16;
        if (i + 1 < size) v |= data[i + 1] << 8;
        out.push_back(table[(v >> 18) & 63]);
        out.push_back(table[(v >> 12) & 63]);
        out.push_back(i + 1 < size ? table[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

XpResult writeElement(XpIniElement& element, int depth, std::string& out);

// Writes a dict as <key>/value pairs, in the order GetAllKey returns the keys, or as <dict/> when
// it is empty. A key that is not valid UTF-8 or has no element stops the write with
// Api_Insufficient, leaving out partly written.
XpResult writeDict(XpIniDict& dict, int depth, std::string& out) {
    if (depth > kMaxDepth) return xperr::Api_Insufficient;
    if (dict.GetSize() == 0) {
        indent(out, depth);
        out += "<dict/>\n";
        return 0;
    }
    indent(out, depth);
    out += "<dict>\n";
    for (const XpStringT<char>& key : dict.GetAllKey()) {
        if (!isUtf8(key.GetBuffer())) return xperr::Api_Insufficient;
        indent(out, depth + 1);
        out += "<key>";
        appendEscaped(out, key.GetBuffer());
        out += "</key>\n";
        XpIniElement* element = dict.elementForKey(key);
        if (element == nullptr) return xperr::Api_Insufficient;
        const XpResult result = writeElement(*element, depth + 1, out);
        if (result != 0) return result;
    }
    indent(out, depth);
    out += "</dict>\n";
    return 0;
}

// Writes one element at the given indentation, chosen by its node type, recursing into arrays and
// dicts. An unrecognized type gives Dict_UnknownType.
XpResult writeElement(XpIniElement& element, int depth, std::string& out) {
    if (depth > kMaxDepth) return xperr::Api_Insufficient;
    switch (element.GetIniNodeType()) {
    case XpIniNodeBool: {
        bool value = false;
        element.GetValue(&value);
        indent(out, depth);
        out += value ? "<true/>\n" : "<false/>\n";
        return 0;
    }
    case XpIniNodeInt: {
        long long value = 0;
        element.GetValue(&value);
        indent(out, depth);
        // A value read from past the signed range, such as 0xFFFFFFFFFFFFFFFF, was stored as -1
        // and is written as -1.
        out += "<integer>" + std::to_string(value) + "</integer>\n";
        return 0;
    }
    case XpIniNodeReal: {
        double value = 0;
        element.GetValue(&value);
        const double narrowed = static_cast<double>(static_cast<float>(value));  // stored in single precision
        char text[64];
        // Non-finite values use the spellings that parseReal's strtod reads back. %.17g prints
        // enough digits for the double to read back unchanged.
        if (std::isnan(narrowed)) std::snprintf(text, sizeof text, "nan");
        else if (std::isinf(narrowed)) std::snprintf(text, sizeof text, narrowed > 0 ? "+infinity" : "-infinity");
        else std::snprintf(text, sizeof text, "%.17g", narrowed);
        indent(out, depth);
        out += std::string("<real>") + text + "</real>\n";
        return 0;
    }
    case XpIniNodeString: {
        XpStringT<char> value;
        element.GetValue(&value);
        if (!isUtf8(value.GetBuffer())) return xperr::Api_Insufficient;
        indent(out, depth);
        out += "<string>";
        appendEscaped(out, value.GetBuffer());
        out += "</string>\n";
        return 0;
    }
    case XpIniNodeMemChunk: {
        // Casts to the concrete type to reach Bytes and ByteCount.
        auto& chunk = static_cast<XpIniMemChunk&>(element);
        indent(out, depth);
        out += "<data>";
        encodeBase64(chunk.Bytes(), chunk.ByteCount(), out);
        out += "</data>\n";
        return 0;
    }
    case XpIniNodeDate: {
        XpDateTime value;
        element.GetValue(&value);
        const std::time_t t = static_cast<std::time_t>(static_cast<long>(value));
        std::tm utc{};
        // gmtime_r fails for times it cannot represent, and then nothing is written for this
        // element.
        if (gmtime_r(&t, &utc) == nullptr) return xperr::Api_Insufficient;
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        indent(out, depth);
        out += std::string("<date>") + text + "</date>\n";
        return 0;
    }
    case XpIniNodeArray: {
        const int size = element.GetSize();
        indent(out, depth);
        if (size == 0) {
            out += "<array/>\n";
            return 0;
        }
        out += "<array>\n";
        for (int i = 0; i < size; ++i) {
            const XpResult result = writeElement(*element[i], depth + 1, out);
            if (result != 0) return result;
        }
        indent(out, depth);
        out += "</array>\n";
        return 0;
    }
    case XpIniNodeDict: return writeDict(static_cast<XpIniDict&>(element), depth, out);
    }
    return xperr::Dict_UnknownType;
}

} // namespace

// Checks the size first, then lets pugixml build the tree. It requires exactly one top-level
// element and unwraps an optional <plist> that holds exactly one element. The <dict> found there
// is read at depth 1.
XpResult Parse(const char* data, std::size_t size, XpIniDict& into) {
    if (data == nullptr || size > kMaxDocumentBytes) return kMalformed;
    pugi::xml_document document;
    // Escapes are resolved by our own reader, which refuses entity references.
    const unsigned int options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype;
    const pugi::xml_parse_result parsed = document.load_buffer(data, size, options, pugi::encoding_utf8);
    if (!parsed) return kMalformed;
    pugi::xml_node root;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype) return kMalformed;  // no document type, no entity declarations
        if (child.type() == pugi::node_element) {
            // A second top-level element makes the document malformed.
            if (root) return kMalformed;
            root = child;
        }
    }
    if (!root) return kMalformed;
    if (std::strcmp(root.name(), "plist") == 0) {
        pugi::xml_node inner;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (inner) return kMalformed;
            inner = child;
        }
        root = inner;
    }
    // Without a <plist> wrapper, the root itself must be the dict. A <plist> with no element child
    // leaves root null.
    if (!root || std::strcmp(root.name(), "dict") != 0) return kMalformed;
    try {
        // Entries read before a failure stay in into.
        return readDict(root, 1, into);
    } catch (const std::bad_alloc&) {
        return xperr::Api_Insufficient;
    }
}

// Builds the whole document in out, replacing its earlier contents; on failure out holds the
// partial text.
XpResult Serialize(const XpIniDict& dict, std::string& out) {
    try {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        // Depth 0 places the top dict flush with the <plist> line.
        const XpResult result = writeDict(const_cast<XpIniDict&>(dict), 0, out);
        if (result != 0) return result;
        out += "</plist>\n";
        return 0;
    } catch (const std::bad_alloc&) {
        return xperr::Api_Insufficient;
    }
}

} // namespace XpPropertyList
