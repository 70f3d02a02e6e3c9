// The pure naming rules of the folder destination: day folders, clash names,
// relative paths and the checks a removal makes before touching a file.

#include "FolderDestination/FolderDestination.hpp"

#include "TavoRuntime/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// True when every code point of `text` has the Unicode numeric property.
bool isAllNumeric(std::string_view text) {
    // An empty text is not numeric, so a clash name with empty parentheses never matches.
    if (text.empty()) return false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        // U8_NEXT moves offset past one code point and sets c negative on ill-formed UTF-8, which
        // makes the whole text non-numeric.
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0) return false;
        // Any numeric type counts, so digits of other scripts pass here, while clashBaseName
        // accepts only ASCII digits.
        if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
    }
    return true;
}

// Counts code points by counting every byte that is not a UTF-8 continuation byte (10xxxxxx); "é",
// two bytes, counts once.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The byte offset of the code point at index `n` (or the end).
std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == n) return i;
            ++seen;
        }
    }
    return text.size();
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) { return textEqual(uppercased(a), uppercased(b)); }

// Splits at the last "." of a name the way path operations do: a name that
// only begins with "." has no extension.
std::pair<std::string, std::string> stemAndExtension(std::string_view name) {
    return {deletingPathExtension(name), pathExtension(name)};
}

}  // namespace

std::optional<std::string> FolderDestination::dayFolderName(const CameraAsset& asset, const Calendar& calendar, FolderLayout layout) {
    if (layout == FolderLayout::flat) return std::nullopt;
    if (!asset.captureDate) return "Undated";
    const DateComponents components = calendar.components(*asset.captureDate);
    char text[64];
    // Missing components fall back to 1970, month 1 and day 1; a capture on 1 May 2024 in
    // `calendar` gives "2024-05-01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(components.year.value_or(1970)),
                  static_cast<int>(components.month.value_or(1)), static_cast<int>(components.day.value_or(1)));
    return std::string(text);
}

fs::path FolderDestination::availableURL(std::string_view named, const fs::path& in, FolderFileManager& fileManager) {
    const auto [stem, extension] = stemAndExtension(named);
    fs::path candidate = in / std::string(named);
    // A taken name moves on to counter 2 and up: with "DSC01234.ARW" and "DSC01234 (2).ARW"
    // present the result is "DSC01234 (3).ARW". A name without an extension, or one that only
    // begins with ".", gets no "." after the counter.
    for (std::uint64_t n = 2; fileManager.fileExists(candidate); ++n) {
        std::string name = stem + " (" + std::to_string(n) + ")";
        if (!extension.empty()) name += "." + extension;
        candidate = in / name;
    }
    return candidate;
}

std::optional<std::string> FolderDestination::relativePath(const fs::path& of, const fs::path& under) {
    // The prefix ends in "/", so "/Photos2/x" never lies under "/Photos", and a path only as long
    // as the prefix gives no empty remainder. "/Photos/2024-05-01/X.ARW" under "/Photos" gives
    // "2024-05-01/X.ARW".
    const auto fit = [](const std::string& path, const std::string& root) -> std::optional<std::string> {
        if (path == root) return std::string();
        const std::string prefix = !root.empty() && root.back() == '/' ? root : root + "/";
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
        return std::nullopt;
    };
    const auto standardized = [](const fs::path& path) {
        std::string text = path.lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    const auto resolved = [&](const fs::path& path) {
        std::error_code error;
        const fs::path real = fs::weakly_canonical(path, error);
        return error ? standardized(path) : standardized(real);
    };
    // Three ever looser comparisons: the paths as given, then normalized without trailing slashes,
    // then with links resolved (the normalized text when resolving fails), so a root reached
    // through a link still holds its files.
    if (auto answer = fit(of.string(), under.string())) return answer;
    if (auto answer = fit(standardized(of), standardized(under))) return answer;
    if (auto answer = fit(resolved(of), resolved(under))) return answer;
    return std::nullopt;
}

bool FolderDestination::isSafeRelativePath(std::string_view identifier) {
    // An absolute identifier fails at once; then each "/"-separated piece is checked, so "a//b",
    // "a/" and "2024-05-01/../X.ARW" fail while "2024-05-01/X.ARW" passes.
    if (identifier.empty() || identifier.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = identifier.find('/', start);
        const std::string_view piece = identifier.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (piece.find('\0') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool FolderDestination::nameMatches(std::string_view found, std::string_view expected) {
    if (caseInsensitiveEqual(found, expected)) return true;
    const auto [foundStem, foundExtension] = stemAndExtension(found);
    const auto [expectedStem, expectedExtension] = stemAndExtension(expected);
    // Past an exact case-insensitive match, a clash name must keep the extension, spell the
    // expected stem followed by " (", and end in ")".
    if (!caseInsensitiveEqual(foundExtension, expectedExtension)) return false;
    const std::string upperFound = uppercased(foundStem);
    const std::string prefix = uppercased(expectedStem) + " (";
    if (upperFound.compare(0, prefix.size(), prefix) != 0 || foundStem.empty() || foundStem.back() != ')') return false;
    // The counter: the found stem without the expected stem's characters and
    // " (" in front, and without the closing ")".
    const std::size_t skip = codePointCount(expectedStem) + 2;
    // Offsets are counted in code points, not bytes, since the found stem may spell the expected
    // one in another letter case. Expected "DSC01234.ARW", found "dsc01234 (12).ARW": skip is 10,
    // total 14, and the counter between code points 10 and 13 is "12".
    const std::size_t total = codePointCount(foundStem);
    if (total < skip + 1) return false;
    const std::size_t begin = byteOffsetOfCodePoint(foundStem, skip);
    const std::size_t end = byteOffsetOfCodePoint(foundStem, total - 1);
    return isAllNumeric(std::string_view(foundStem).substr(begin, end - begin));
}

std::string FolderDestination::folderFileName(std::string_view cameraName) {
    std::string result;
    result.reserve(cameraName.size());
    for (std::size_t i = 0; i < cameraName.size();) {
        // NUL stays, for the validity check to refuse.
        const std::size_t unsafe = cameraName[i] == '\0' ? 0 : unsafeNameCharacterLength(cameraName, i);
        // Each unsafe sequence becomes one "_" whatever its byte length, so a three-byte
        // bidirectional mark shortens the name by two bytes.
        if (unsafe > 0) {
            result.push_back('_');
            i += unsafe;
            continue;
        }
        result.push_back(cameraName[i]);
        ++i;
    }
    return result;
}

std::string FolderDestination::partialName(std::string_view finalName) {
    constexpr std::string_view prefix = ".";
    constexpr std::string_view suffix = ".pictavo-partial";
    constexpr std::size_t nameLimit = 255;
    std::string_view kept = finalName;
    // The dot and the 16-byte suffix leave 238 bytes for the name: a 250-byte name would give 267,
    // so it is cut, and the result never passes 255 bytes.
    if (prefix.size() + kept.size() + suffix.size() > nameLimit) {
        std::size_t length = nameLimit - prefix.size() - suffix.size();
        // Never end inside a UTF-8 sequence.
        while (length > 0 && (static_cast<unsigned char>(kept[length]) & 0xC0) == 0x80) --length;
        kept = kept.substr(0, length);
    }
    return std::string(prefix) + std::string(kept) + std::string(suffix);
}

std::optional<std::string> FolderDestination::clashBaseName(std::string_view name) {
    const auto [stem, extension] = stemAndExtension(name);
    // With the open == 0 test below, a stem needs a base before " (", so " (2).JPG" is not a clash
    // name.
    if (stem.size() < 4 || stem.back() != ')') return std::nullopt;
    // The last " (" counts, so "A (1) (2).JPG" gives "A (1).JPG".
    const std::size_t open = stem.rfind(" (");
    if (open == std::string::npos || open == 0) return std::nullopt;
    const std::string_view counter = std::string_view(stem).substr(open + 2, stem.size() - open - 3);
    // availableURL writes counters without leading zeros, so "DSC01234 (02).ARW" is not a clash
    // name; only ASCII digits count.
    if (counter.empty() || counter.front() == '0') return std::nullopt;
    for (const char c : counter) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::string base = stem.substr(0, open);
    if (!extension.empty()) base += "." + extension;
    return base;
}

bool FolderDestination::isValidFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace tavo
