/*
 * Tests of the text and identifier helpers. Unicode comparison and hashing follow canonical
 * equivalence, case mapping is full and locale independent, ill-formed UTF-8 is repaired, and path
 * helpers and trimming are checked case by case. UUIDs are written in upper case and parsed in
 * either case. Base64 always pads on output and is strict on input.
 */
#include "TavoRuntime/Base64.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tavo {
namespace {

const std::string kPrecomposed = "Caf\u00E9";   // é as one code point
const std::string kDecomposed = "Cafe\u0301";   // e + combining acute

TEST(UnicodeTextTest, CanonicallyEquivalentTextsAreEqualAndHashAlike) {
    EXPECT_NE(kPrecomposed, kDecomposed);
    // Canonically equivalent spellings compare equal and hash alike, so they can key the same hash
    // container.
    EXPECT_TRUE(textEqual(kPrecomposed, kDecomposed));
    EXPECT_EQ(textHash(kPrecomposed), textHash(kDecomposed));
    EXPECT_EQ(nfc(kDecomposed), kPrecomposed);
    EXPECT_FALSE(textEqual("cafe", "Cafe"));  // letter case matters

    // `TextHash` and `TextEqual` plug that comparison into standard unordered containers.
    std::unordered_set<std::string, TextHash, TextEqual> set{kPrecomposed};
    EXPECT_TRUE(set.contains(kDecomposed));
}

TEST(UnicodeTextTest, HasherFeedsTextCanonically) {
    EXPECT_EQ(Hasher().combine(kPrecomposed).finalize(), Hasher().combine(kDecomposed).finalize());
    const std::optional<std::string> absent;
    const std::optional<std::string> empty = std::string();
    // An absent optional and an empty string feed different input to the hasher.
    EXPECT_NE(Hasher().combine(absent).finalize(), Hasher().combine(empty).finalize());
}

TEST(UnicodeTextTest, FullUpperCasing) {
    EXPECT_EQ(uppercased("arw"), "ARW");
    // Full case mapping can lengthen text: the six letters of "Straße" become the seven of
    // "STRASSE".
    EXPECT_EQ(uppercased("Stra\u00DFe"), "STRASSE");
    EXPECT_EQ(uppercased("\u00E9t\u00E9"), "\u00C9T\u00C9");
    EXPECT_EQ(uppercased("istanbul"), "ISTANBUL");  // locale independent: no dotted capital I
    EXPECT_EQ(lowercased("ARW"), "arw");
}

TEST(UnicodeTextTest, IllFormedUTF8IsRepaired) {
    EXPECT_TRUE(isValidUTF8(kPrecomposed));
    EXPECT_FALSE(isValidUTF8("a\xC3(b"));
    // The truncated sequence "\xC3" becomes one U+FFFD, and the '(' after it is kept.
    EXPECT_EQ(repairedUTF8("a\xC3(b"), "a\uFFFD(b");
    // Each of the two invalid bytes is replaced on its own.
    EXPECT_EQ(repairedUTF8("\xFF\xFE"), "\uFFFD\uFFFD");
    EXPECT_EQ(repairedUTF8(kDecomposed), kDecomposed);
}

TEST(UnicodeTextTest, PathExtensionTakesTheLastDotOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // A trailing slash is ignored ("a/b.c/" gives "c"), a dot in a directory name does not count,
    // a trailing dot gives "", and a leading dot does count.
    const Case cases[] = {
        {"DSC0001.ARW", "ARW"}, {"clip.MP4.tmp", "tmp"}, {"noext", ""},        {"dir.d/file", ""},
        {"dir/IMG.jpeg", "jpeg"}, {"trailing.", ""},      {"a/b.c/", "c"},      {"", ""},
        {".profile", "profile"},
    };
    for (const Case& c : cases) EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
}

TEST(UnicodeTextTest, TrimmingRemovesWhitespaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Trimmed: ASCII tab through carriage return, space, U+0085 and the Zs, Zl and Zp classes.
    // Kept: format characters, the BOM, other controls, anything inside the text, and ill-formed
    // bytes, which stop the trim.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {" \t\n\v\f\r", ""},
        {"  two words  ", "two words"},
        {"\u0085next line\u0085", "next line"},
        {"\u00A0\u2003\u3000ideographic\u202F\u205F", "ideographic"},  // Zs
        {"\u2028line\u2029", "line"},                                     // Zl, Zp
        {"\r\ninner \n\u00A0 kept\t", "inner \n\u00A0 kept"},
        {"\u200Bzero width\u200B", "\u200Bzero width\u200B"},  // format character, not a space
        {"\uFEFFbom", "\uFEFFbom"},
        {"\x1Funit separator\x1C", "\x1Funit separator\x1C"},  // controls beyond U+0009–U+000D
        {" \xC3( \xFF ", "\xC3( \xFF"},                           // ill-formed bytes are text
        {"\u00A0", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
}

TEST(UnicodeTextTest, TrimmingViewsTheGivenText) {
    const std::string text = "\u3000 inside \n";
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    // The result views the input: U+3000 takes three bytes in UTF-8 and the space one, so "inside"
    // starts at offset 4.
    EXPECT_EQ(trimmed.data(), text.data() + 4);
    EXPECT_EQ(trimmed, "inside");
}

TEST(UnicodeTextTest, PathComponents) {
    EXPECT_EQ(lastPathComponent("module/CameraStore.cpp"), "CameraStore.cpp");
    EXPECT_EQ(lastPathComponent("a/b/"), "b");
    // The root stays "/" rather than becoming empty.
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(lastPathComponent("plain"), "plain");
    // The directory is dropped along with the extension.
    EXPECT_EQ(deletingPathExtension("module/AppServices.ext"), "AppServices");
    EXPECT_EQ(deletingPathExtension("README"), "README");
}

TEST(UUIDTest, TextIsUpperCaseAndReadsBackInEitherCase) {
    const UUID uuid = UUID::random();
    const std::string text = uuid.uuidString();
    ASSERT_EQ(text.size(), 36u);
    for (char c : text) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << text;
    EXPECT_EQ(UUID::fromString(text), uuid);

    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(UUID::fromString(lower), uuid);
    // Offset 14 is past 8 digits, a hyphen, 4 digits and a hyphen: the first character of the
    // third group.
    EXPECT_EQ(text[14], '4');  // version 4
}

TEST(UUIDTest, RejectsMalformedText) {
    // Refused: empty text, no hyphens, one character short or long, and a non-hex letter.
    for (const char* text : {"", "not-a-uuid", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                             "E621E1F8C36C495A93FC0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_EQ(UUID::fromString(text), std::nullopt) << text;
    }
    // Parsing lower-case text and writing it back gives the upper-case form.
    EXPECT_EQ(UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(UUIDTest, HashAgreesWithEquality) {
    const UUID a = *UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const UUID b = *UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<UUID>{}(a), std::hash<UUID>{}(b));
    EXPECT_NE(a, UUID());
}

TEST(Base64Test, EncodesWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [plain, encoded] : cases) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64Encode(bytes), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes) << encoded;
    }
}

TEST(Base64Test, DecodingIsStrict) {
    // Refused: missing or surplus padding, whitespace, padding before the end, leftover bits that
    // are set, and characters outside the standard alphabet.
    for (const char* text : {"Zg", "Zg=", "Zm9v\n", "Zm9v YmFy", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm-v", "Zm_v", "=Zg="}) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tavo
