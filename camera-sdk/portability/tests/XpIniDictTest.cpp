/*
 * Exercises XpIniDict, a keyed tree of typed nodes, through its own API and the XpSerialize
 * helpers. It covers adding, looking up and removing entries by slash-separated paths,
 * type-checked getters and setters, and saving to and loading from property-list XML, both in
 * files and in memory. The helpers in the anonymous namespace build documents on disk or in an
 * XpMemoryFile, so each load test controls the exact bytes read. Most checks compare raw XpResult
 * codes, where 0 is success, and a refused load is also expected to leave the dictionary empty.
 * The save tests inspect file modes and directory contents to pin down how a write replaces an
 * existing file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "camera-sdk/portability/XpIniArray.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"
#include "camera-sdk/portability/XpPropertyList.hpp"
#include "camera-sdk/portability/XpSerialize.hpp"
#include "camera-sdk/portability/tests/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the caller goes on. Binary mode keeps the bytes exactly as given.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads the whole file as bytes. A missing file yields an empty string because the stream simply
// fails.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps a body in the XML declaration and plist root, so each test only spells out the element
// under the root.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Loads from an in-memory file. For empty text nothing is written, so the loader sees a file with
// no bytes at all.
XpResult loadText(XpIniDict& dict, const std::string& text) {
    XpMemoryFile data;
    if (!text.empty()) data.Write(text.data(), static_cast<long long>(text.size()), nullptr);
    return dict.LoadFromMemFile(&data);
}

} // namespace

// Adding an existing key a second time returns 0x8508 from AddElement and false from the helper,
// and the stored value stays "first". Typed lookups fail both for a wrong type and for a missing
// key.
TEST(XpIniDict, AddingAKeyTwiceKeepsTheFirstValue) {
    XpIniDict dict;
    EXPECT_EQ(dict.AddElement(XpString("APP_GUID"), XpIniNodeString, reinterpret_cast<uintptr_t>("first")), 0u);
    EXPECT_EQ(dict.AddElement(XpString("APP_GUID"), XpIniNodeString, reinterpret_cast<uintptr_t>("second")), 0x8508u);
    EXPECT_FALSE(XpSerialize::addStringElement(dict, "APP_GUID", "third"));
    XpString value;
    EXPECT_TRUE(XpSerialize::findStringElement(dict, "APP_GUID", value));
    EXPECT_STREQ(value.GetBuffer(), "first");
    int number = 0;
    EXPECT_FALSE(XpSerialize::findIntElement(dict, "APP_GUID", number));
    EXPECT_FALSE(XpSerialize::findIntElement(dict, "missing", number));
}

// Each getter and setter checks the node type. An int node serves int and long long, but answers
// 0x8501 to double, string and file access.
TEST(XpIniDict, ValuesAnswerOnlyTheirOwnType) {
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::addIntElement(dict, "big", 0));
    // 4294967296 is 2^32. Reading it back through an int pointer still succeeds and gives 0, which
    // matches dropping the bits above 32.
    ASSERT_EQ(dict[XpString("big")]->SetValue(4294967296LL), 0u);
    int low = -1;
    EXPECT_EQ(dict[XpString("big")]->GetValue(&low), 0u);
    EXPECT_EQ(low, 0);
    ASSERT_TRUE(XpSerialize::addIntElement(dict, "negative", -5));
    long long wide = 0;
    EXPECT_EQ(dict[XpString("negative")]->GetValue(&wide), 0u);
    EXPECT_EQ(wide, -5);
    double real = 0;
    EXPECT_EQ(dict[XpString("negative")]->GetValue(&real), 0x8501u);
    EXPECT_EQ(dict[XpString("negative")]->SetValue("text"), 0x8501u);
    EXPECT_EQ(dict[XpString("negative")]->LoadFromFile("x"), 0x8501u);
    XpIniElement* made = nullptr;
    // An unknown type value is rejected with 0x8507 and the out pointer stays null, so there is
    // nothing to delete.
    EXPECT_EQ(XpIniDict::allocIniNode(static_cast<XpIniNodeType>(9), &made, 0), 0x8507u);
    EXPECT_EQ(made, nullptr);
    // For a bool node, the nonzero start value 2 reads back as true. The caller owns the node and
    // deletes it.
    EXPECT_EQ(XpIniDict::allocIniNode(XpIniNodeBool, &made, 2), 0u);
    bool flag = false;
    EXPECT_EQ(made->GetValue(&flag), 0u);
    EXPECT_TRUE(flag);
    delete made;
}

// Paths join keys and array indexes with slashes. Index -1 appends, so the loop leaves 0, 10 and
// 20 at indexes 0 to 2.
TEST(XpIniDict, PathsReachIntoArrays) {
    XpIniDict dict;
    ASSERT_EQ(dict.AddElement(XpString("list"), XpIniNodeArray, 0), 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dict.AddElement(XpString("list/-1"), XpIniNodeInt, static_cast<unsigned long long>(i * 10)), 0u);
    }
    long long value = 0;
    ASSERT_NE(dict[XpString("list/2")], nullptr);
    dict[XpString("list/2")]->GetValue(&value);
    EXPECT_EQ(value, 20);
    // Lookups past the end of an array, or under a missing key, give null rather than failing.
    EXPECT_EQ(dict[XpString("list/9")], nullptr);
    EXPECT_EQ(dict[XpString("nothing/0")], nullptr);
    // With three items, index 4 is refused but index 3, equal to the size, appends and gives four
    // items.
    EXPECT_EQ(dict.AddElement(XpString("list/4"), XpIniNodeInt, 0), 0x8502u);
    EXPECT_EQ(dict.AddElement(XpString("list/3"), XpIniNodeInt, 30), 0u);
    EXPECT_EQ(dict[XpString("list")]->GetSize(), 4);
    // Index 0 is a valid insert position, and the earlier items move up by one.
    EXPECT_EQ(dict.AddElement(XpString("list/0"), XpIniNodeInt, 99), 0u);  // inserted in front
    dict[XpString("list/0")]->GetValue(&value);
    EXPECT_EQ(value, 99);
    // Removal uses the same paths. An index past the end or a missing key returns 0x8502, and so
    // does adding under a missing parent.
    EXPECT_EQ(dict.RemoveElement(XpString("list/0")), 0u);
    EXPECT_EQ(dict.RemoveElement(XpString("list/7")), 0x8502u);
    EXPECT_EQ(dict.RemoveElement(XpString("nothing")), 0x8502u);
    EXPECT_EQ(dict.AddElement(XpString("nothing/x"), XpIniNodeInt, 0), 0x8502u);

    // A path also reaches through a nested dictionary by key. Removing its only entry leaves the
    // inner dictionary empty but still present.
    ASSERT_EQ(dict.AddElement(XpString("inner"), XpIniNodeDict, 0), 0u);
    EXPECT_EQ(dict.AddElement(XpString("inner/deep"), XpIniNodeString, reinterpret_cast<uintptr_t>("v")), 0u);
    XpString text;
    EXPECT_TRUE(XpSerialize::findStringElement(dict, "inner/deep", text));
    EXPECT_EQ(dict.RemoveElement(XpString("inner/deep")), 0u);
    EXPECT_EQ(dict[XpString("inner")]->GetSize(), 0);
}

// XpIniDictFree releases only dictionaries made by XpIniDictAlloc. A child held by its parent
// stays in place, as the later lookup shows, and null is accepted.
TEST(XpIniDict, FreeOnlyDictionariesFromAlloc) {
    XpIniDict* dict = XpIniDictAlloc();
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(dict->AddElement(XpString("child"), XpIniNodeDict, 0), 0u);
    XpIniDictFree(static_cast<XpIniDict*>((*dict)[XpString("child")]));  // does nothing
    EXPECT_NE((*dict)[XpString("child")], nullptr);
    XpIniDictFree(nullptr);
    XpIniDictFree(dict);
    XpIniArrayFree(XpIniArrayAlloc());
}

// One file round trip covers every node type. It includes an int, a real, a string with markup
// characters and control bytes, a date, a point, a two-element array and a bool. It also includes
// a filled and an empty memory chunk, and an empty array inside a nested dictionary.
TEST(XpIniDict, SaveAndLoadEveryType) {
    TempDir dir;
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::addIntElement(dict, "int", -42));
    ASSERT_TRUE(XpSerialize::addRealElement(dict, "real", 0.1));
    ASSERT_TRUE(XpSerialize::addStringElement(dict, "text", "a <b> & \"c\" \xC3\xA9\t\x01"));
    ASSERT_TRUE(XpSerialize::addDateTimeElement(dict, "date", XpDateTime(2024, 3, 5, 14, 7, 9)));
    ASSERT_TRUE(XpSerialize::addPointElement(dict, "point", XpPointTemplate<double>{1.5, -2.0}));
    ASSERT_TRUE(XpSerialize::addArrayElement(dict, "pair", XpPointTemplate<double>{1.0, 2.0}));
    ASSERT_EQ(dict.AddElement(XpString("flag"), XpIniNodeBool, 1), 0u);
    ASSERT_EQ(dict.AddElement(XpString("blob"), XpIniNodeMemChunk, 0), 0u);
    // Zero and high bytes make the chunk's encoding carry arbitrary binary data.
    const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF};
    XpMemoryFile source;
    source.Write(bytes, sizeof bytes, nullptr);
    // Only the chunk's own setter, which takes a const file, applies.
    EXPECT_EQ(dict[XpString("blob")]->SetValue(source), 0x8501u);
    ASSERT_EQ(static_cast<XpIniMemChunk*>(dict[XpString("blob")])->SetValue(std::as_const(source)), 0u);
    ASSERT_EQ(dict.AddElement(XpString("empty"), XpIniNodeMemChunk, 0), 0u);
    ASSERT_EQ(dict.AddElement(XpString("nested"), XpIniNodeDict, 0), 0u);
    ASSERT_EQ(dict.AddElement(XpString("nested/list"), XpIniNodeArray, 0), 0u);

    const std::string path = dir / "Preference.xml";
    ASSERT_EQ(dict.SaveToFile(path.c_str()), 0u);
    XpIniDict loaded;
    ASSERT_EQ(loaded.LoadFromFile(path.c_str()), 0u);

    std::vector<std::string> keys;
    // Keys come back in alphabetical order rather than the order they were added, so the expected
    // list is alphabetical.
    for (const XpString& key : loaded.GetAllKey()) keys.emplace_back(key.GetBuffer());
    EXPECT_EQ(keys, (std::vector<std::string>{"blob", "date", "empty", "flag", "int", "nested", "pair", "point",
                                               "real", "text"}));
    int number = 0;
    EXPECT_TRUE(XpSerialize::findIntElement(loaded, "int", number));
    EXPECT_EQ(number, -42);
    double real = 0;
    EXPECT_TRUE(XpSerialize::findRealElement(loaded, "real", real));
    // The comparison uses 0.1f widened to double. Comparing with the original 0.1 would fail after
    // the round trip.
    EXPECT_EQ(real, static_cast<double>(0.1f));  // stored in single precision
    XpString text;
    EXPECT_TRUE(XpSerialize::findStringElement(loaded, "text", text));
    EXPECT_STREQ(text.GetBuffer(), "a <b> & \"c\" \xC3\xA9\t\x01");
    XpDateTime date;
    EXPECT_TRUE(XpSerialize::findDateTimeElement(loaded, "date", date));
    EXPECT_EQ(date, XpDateTime(2024, 3, 5, 14, 7, 9));
    XpPointTemplate<double> point;
    EXPECT_TRUE(XpSerialize::findPointElement(loaded, "point", point));
    EXPECT_EQ(point.x, 1.5);
    EXPECT_EQ(point.y, -2.0);
    double first = 0;
    loaded[XpString("pair/0")]->GetValue(&first);
    EXPECT_EQ(first, 2.0);  // y lands in front of x
    bool flag = false;
    loaded[XpString("flag")]->GetValue(&flag);
    EXPECT_TRUE(flag);
    XpMemoryFile blob;
    ASSERT_EQ(loaded[XpString("blob")]->GetIniNodeType(), XpIniNodeMemChunk);
    EXPECT_EQ(loaded[XpString("blob")]->GetValue(&blob), 0u);
    ASSERT_EQ(blob.GetSize(), 5);
    EXPECT_EQ(std::memcmp(blob.GetBuffer(), bytes, 5), 0);
    // An empty chunk still reloads as a memory chunk, and the empty array nested in a dictionary
    // keeps its array type too.
    EXPECT_EQ(loaded[XpString("empty")]->GetIniNodeType(), XpIniNodeMemChunk);
    EXPECT_EQ(loaded[XpString("nested/list")]->GetIniNodeType(), XpIniNodeArray);
}

// A missing file and a null memory file both give 0x8105. A root that is not a dictionary, text
// that is not XML, and a zero-length file all give 0x8504.
TEST(XpIniDict, LoadResultCodes) {
    TempDir dir;
    XpIniDict dict;
    EXPECT_EQ(dict.LoadFromFile((dir / "missing.xml").c_str()), 0x8105u);
    writeFile(dir / "array.xml", plist("<array><integer>1</integer></array>"));
    EXPECT_EQ(dict.LoadFromFile((dir / "array.xml").c_str()), 0x8504u);
    writeFile(dir / "empty.xml", plist("<dict/>"));
    ASSERT_TRUE(XpSerialize::addIntElement(dict, "stale", 1));
    EXPECT_EQ(dict.LoadFromFile((dir / "empty.xml").c_str()), 0u);
    EXPECT_EQ(dict.GetSize(), 0);  // a load starts from an empty dictionary
    writeFile(dir / "garbage.xml", "not xml at all <");
    EXPECT_EQ(dict.LoadFromFile((dir / "garbage.xml").c_str()), 0x8504u);
    writeFile(dir / "zero.xml", "");
    EXPECT_EQ(dict.LoadFromFile((dir / "zero.xml").c_str()), 0x8504u);
    EXPECT_EQ(dict.LoadFromMemFile(nullptr), 0x8105u);
    // The clipboard calls are checked only with a null argument, and each returns its own nonzero
    // code.
    EXPECT_EQ(dict.LoadFromClipboard(nullptr), 0x8000u);
    EXPECT_EQ(dict.SaveToClipboard(nullptr), 0x8001u);
}

// Accepts forms that other writers produce: comments, a fractional date, a hex integer and an
// integer past the signed range. It also accepts named and numeric character references, CDATA,
// and base64 data broken over several lines.
TEST(XpIniDict, ReadsWhatOtherWritersPut) {
    XpIniDict dict;
    const std::string text = plist(
        "<dict>\n"
        "  <!-- a comment -->\n"
        "  <key>when</key><date>2024-03-05T14:07:09.75Z</date>\n"
        "  <key>hex</key><integer>0x10</integer>\n"
        "  <key>huge</key><integer>18446744073709551615</integer>\n"
        "  <key>escaped</key><string>&lt;&amp;&#x41;&#66;&apos;&quot;</string>\n"
        "  <key>cdata</key><string><![CDATA[<raw>]]></string>\n"
        "  <key>wrapped</key><data>\n    AAEC\n    /w==\n  </data>\n"
        "  <key>twice</key><integer>1</integer>\n"
        "  <key>twice</key><integer>2</integer>\n"
        "</dict>");
    ASSERT_EQ(loadText(dict, text), 0u);
    XpDateTime when;
    ASSERT_TRUE(XpSerialize::findDateTimeElement(dict, "when", when));
    EXPECT_EQ(static_cast<long>(when), 1709647629L);  // the fraction is dropped
    int number = 0;
    EXPECT_TRUE(XpSerialize::findIntElement(dict, "hex", number));
    EXPECT_EQ(number, 16);
    long long huge = 0;
    dict[XpString("huge")]->GetValue(&huge);
    // The largest unsigned 64-bit value, 2^64-1, reads back through the signed getter as -1, which
    // has the same bit pattern.
    EXPECT_EQ(huge, -1);
    XpString text2;
    EXPECT_TRUE(XpSerialize::findStringElement(dict, "escaped", text2));
    // &#x41; and &#66; are a hex and a decimal character reference, giving A and B.
    EXPECT_STREQ(text2.GetBuffer(), "<&AB'\"");
    EXPECT_TRUE(XpSerialize::findStringElement(dict, "cdata", text2));
    EXPECT_STREQ(text2.GetBuffer(), "<raw>");
    XpMemoryFile data;
    dict[XpString("wrapped")]->GetValue(&data);
    // Whitespace inside the data element is skipped. The 8 base64 characters, two of them padding,
    // decode to 4 bytes.
    EXPECT_EQ(data.GetSize(), 4);
    // AddElement keeps the first value for a key, but a repeated key in a loaded document keeps
    // the last one, so "twice" reads 2.
    EXPECT_TRUE(XpSerialize::findIntElement(dict, "twice", number));
    EXPECT_EQ(number, 2);
}

TEST(XpIniDict, KeysWithSlashesReadFromAFileStayWhole) {
    // A slash in a stored key is part of the key, not a path: the repeated
    // key must not reach into "a", and the whole dictionary must write again.
    XpIniDict dict;
    ASSERT_EQ(loadText(dict, plist("<dict>"
                                   "<key>a</key><dict><key>b</key><integer>1</integer></dict>"
                                   "<key>a/b</key><integer>2</integer>"
                                   "<key>a/b</key><integer>3</integer>"
                                   "<key>x/</key><string>slash last</string>"
                                   "</dict>")),
              0u);
    int number = 0;
    EXPECT_TRUE(XpSerialize::findIntElement(dict, "a/b", number));
    EXPECT_EQ(number, 1);  // a path still reaches into "a"
    // elementForKey takes its argument as one literal key. It finds the stored "a/b" entry, where
    // the repeated key left the last value, 3.
    ASSERT_NE(dict.elementForKey(XpString("a/b")), nullptr);
    long long whole = 0;
    dict.elementForKey(XpString("a/b"))->GetValue(&whole);
    EXPECT_EQ(whole, 3);

    void* data = nullptr;
    // Saving and reloading must keep all three keys distinct, including the one that ends in a
    // slash.
    ASSERT_EQ(dict.SaveToMemFile(&data), 0u);
    XpIniDict copy;
    ASSERT_EQ(copy.LoadFromMemFile(data), 0u);
    std::vector<std::string> keys;
    for (const XpString& key : copy.GetAllKey()) keys.emplace_back(key.GetBuffer());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a/b", "x/"}));
    EXPECT_TRUE(XpSerialize::findIntElement(copy, "a/b", number));
    EXPECT_EQ(number, 1);
}

// Every case must fail to load. Each refusal that returns 0x8504 must also leave the dictionary
// with no entries, while undecodable string bytes return 0x8401 instead.
TEST(XpIniDict, RefusesHostileDocuments) {
    struct Case {
        const char* what;
        std::string text;
        XpResult expected;
    };
    // 200 nested arrays, deeper than the loader accepts.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "<array>";
    for (int i = 0; i < 200; ++i) deep += "</array>";
    // A document type declaration is refused even in its common plain form. References to names
    // that are not predefined entities fail, and so does the character reference &#0;.
    const Case cases[] = {
        {"document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist><dict/></plist>",
         0x8504},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<plist><dict><key>k</key><string>&b;</string></dict></plist>",
         0x8504},
        {"undeclared entity", plist("<dict><key>k</key><string>&secret;</string></dict>"), 0x8504},
        {"external entity", plist("<dict><key>k</key><string>&xxe;</string></dict>"), 0x8504},
        {"null character reference", plist("<dict><key>k</key><string>a&#0;b</string></dict>"), 0x8504},
        {"nesting too deep", plist("<dict><key>k</key>" + deep + "</dict>"), 0x8504},
        {"key without value", plist("<dict><key>k</key></dict>"), 0x8504},
        {"value without key", plist("<dict><string>v</string></dict>"), 0x8504},
        {"unknown element", plist("<dict><key>k</key><blob>v</blob></dict>"), 0x8504},
        {"bad integer", plist("<dict><key>k</key><integer>12x</integer></dict>"), 0x8504},
        {"bad date", plist("<dict><key>k</key><date>yesterday</date></dict>"), 0x8504},
        {"bad data", plist("<dict><key>k</key><data>**</data></dict>"), 0x8504},
        {"markup inside a string", plist("<dict><key>k</key><string>a<b/>c</string></dict>"), 0x8504},
        {"two roots", plist("<dict/><dict/>"), 0x8504},
        {"invalid UTF-8 string", plist("<dict><key>k</key><string>\xC3\x28</string></dict>"), 0x8401},
    };
    for (const Case& c : cases) {
        XpIniDict dict;
        EXPECT_EQ(loadText(dict, c.text), c.expected) << c.what;
        if (c.expected == 0x8504u) {
            EXPECT_EQ(dict.GetSize(), 0) << c.what;
        }
    }
}

// The string alone is kMaxDocumentBytes long, so with the wrapper the file is larger than that
// limit.
TEST(XpIniDict, RefusesOversizedFiles) {
    TempDir dir;
    std::string big = plist("<dict><key>k</key><string>" +
                            std::string(XpPropertyList::kMaxDocumentBytes, 'x') + "</string></dict>");
    writeFile(dir / "big.xml", big);
    XpIniDict dict;
    EXPECT_EQ(dict.LoadFromFile((dir / "big.xml").c_str()), 0x8504u);
}

// SaveToMemFile fills a pointer that LoadFromMemFile accepts directly. A null out-parameter gives
// 0x8401.
TEST(XpIniDict, MemoryRoundTrip) {
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::addStringElement(dict, "name", "camera"));
    void* data = nullptr;
    ASSERT_EQ(dict.SaveToMemFile(&data), 0u);
    ASSERT_NE(data, nullptr);
    XpIniDict copy;
    ASSERT_EQ(copy.LoadFromMemFile(data), 0u);
    XpString name;
    EXPECT_TRUE(XpSerialize::findStringElement(copy, "name", name));
    EXPECT_STREQ(name.GetBuffer(), "camera");
    EXPECT_EQ(dict.SaveToMemFile(nullptr), 0x8401u);
}

// A new file and a file that already existed with mode 0644 both end up 0600 after a save, so the
// old permissions are not kept. Masking st_mode with 0777 ignores the file-type bits.
TEST(XpIniDict, SavedFilesAreTheUsersOnly) {
    TempDir dir;
    const std::string fresh = dir / "Preference.xml";
    const std::string replaced = dir / "Older.xml";
    writeFile(replaced, "old");
    ::chmod(replaced.c_str(), 0644);
    XpIniDict dict;
    ASSERT_TRUE(XpSerialize::addIntElement(dict, "version", 1));
    for (const std::string& path : {fresh, replaced}) {
        ASSERT_EQ(dict.SaveToFile(path.c_str()), 0u) << path;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
}

// A save that fails at any stage must leave the earlier file unchanged byte for byte, with no
// temporary file left beside it.
TEST(XpIniDict, FailedSavesLeaveThePreviousFile) {
    TempDir dir;
    const std::string path = dir / "Preference.xml";
    XpIniDict good;
    ASSERT_TRUE(XpSerialize::addIntElement(good, "version", 1));
    ASSERT_EQ(good.SaveToFile(path.c_str()), 0u);
    const std::string before = readFile(path);

    XpIniDict bad;
    ASSERT_TRUE(XpSerialize::addStringElement(bad, "broken", "\xFF\xFE"));  // no UTF-8 form
    // The encoding failure returns 0x8401, the same code a load gives for undecodable text, and
    // the file keeps its earlier text.
    EXPECT_EQ(bad.SaveToFile(path.c_str()), 0x8401u);
    EXPECT_EQ(readFile(path), before);

    // A missing parent folder gives 0x8111.
    EXPECT_EQ(good.SaveToFile((dir / "no/such/folder/p.xml").c_str()), 0x8111u);
    // A name at the length limit leaves no room for a temporary beside it, while
    // the file itself can be opened: the write failed for another reason.
    const std::string longName = dir / std::string(250, 'n');
    writeFile(longName, "old");
    EXPECT_EQ(good.SaveToFile(longName.c_str()), 0x8500u);
    EXPECT_EQ(readFile(longName), "old");
    // The file is removed so that the final listing sees only the expected entries.
    fs::remove(longName);
    // Root ignores directory permission bits, so the locked-folder checks run only for other
    // users.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        // In a read-only folder no new file can be created, so the save gives 0x8108 and leaves
        // nothing on disk.
        EXPECT_EQ(good.SaveToFile((dir / "locked/p.xml").c_str()), 0x8108u);
        EXPECT_FALSE(fs::exists(dir / "locked/p.xml"));
        // A file that can be written in place, in a folder that takes no new files.
        ::chmod((dir / "locked").c_str(), 0755);
        writeFile(dir / "locked/p.xml", "old");
        ::chmod((dir / "locked").c_str(), 0555);
        // The existing file itself is writable, yet the save fails with 0x8500 and leaves "old".
        // This shows the save needs to create a new file in the folder rather than write in place.
        EXPECT_EQ(good.SaveToFile((dir / "locked/p.xml").c_str()), 0x8500u);
        EXPECT_EQ(readFile(dir / "locked/p.xml"), "old");
        ::chmod((dir / "locked").c_str(), 0755);
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {  // no temporaries left behind
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Preference.xml" || name == "locked") << name;
    }
}
