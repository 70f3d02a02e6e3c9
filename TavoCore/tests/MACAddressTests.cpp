/*
 * Tests MACAddress parsing, construction from bytes, equality and hashing, and JSON coding. A
 * parameterised table gives parse() texts it must either refuse or accept with a given canonical
 * description. The accepted rows show that the canonical form is six upper-case two-digit hex
 * groups joined by colons, whatever the input's case, separators or surrounding whitespace. The
 * coding tests show that decoding takes the same texts as parse(), and that the error message
 * keeps the input untrimmed.
 */
#include "TavoCore/HardwareIdentifier.hpp"
#include "TavoCore/MACAddress.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavo {
namespace {

// One table row: the input, and the description it must parse to, or nullptr when parse() must
// refuse it.
struct MACParseCase {
    const char* text;
    const char* expected;  // nullptr: refused
};

class MACAddressParseTest : public ::testing::TestWithParam<MACParseCase> {};

// gtest builds the streamed message only when the expectation fails. In the refusal branch that
// means address holds a value, so the dereference is reached only then.
TEST_P(MACAddressParseTest, ReadsOrRefuses) {
    const MACParseCase& c = GetParam();
    const auto address = MACAddress::parse(c.text);
    if (c.expected == nullptr) {
        EXPECT_FALSE(address.has_value()) << "accepted: [" << c.text << "] as " << address->description();
    } else {
        ASSERT_TRUE(address.has_value()) << "refused: [" << c.text << "]";
        EXPECT_EQ(address->description(), c.expected);
    }
}

// Trimming covers Unicode whitespace such as no-break space and line separator. Colons and hyphens
// may be mixed, one-digit groups are zero-padded, and empty groups from leading, trailing or
// doubled colons are skipped. "+a" reads as 0A, while a bare "+" or "+ab" is refused. Inner
// spaces, missing separators, dotted groups, five or seven groups, three-digit groups, non-hex or
// non-ASCII digits, and blank input are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, MACAddressParseTest,
    ::testing::Values(
        MACParseCase{"00:11:22:33:44:55", "00:11:22:33:44:55"},
        MACParseCase{" 00:11:22:33:44:55\n", "00:11:22:33:44:55"},
        MACParseCase{"\t\r\n00:11:22:33:44:55 \u00A0\u2028", "00:11:22:33:44:55"},
        MACParseCase{"00-11-22-33-44-55", "00:11:22:33:44:55"},
        MACParseCase{"00-11:22-33:44-55", "00:11:22:33:44:55"},
        MACParseCase{"aa:bB:Cc:DD:ee:ff", "AA:BB:CC:DD:EE:FF"},
        MACParseCase{"a:b:c:d:e:f", "0A:0B:0C:0D:0E:0F"},
        MACParseCase{":00:11:22:33:44:55::", "00:11:22:33:44:55"},
        MACParseCase{"00::11:22:33:44:55", "00:11:22:33:44:55"},
        MACParseCase{"+a:11:22:33:44:55", "0A:11:22:33:44:55"},
        MACParseCase{"+:11:22:33:44:55", nullptr},
        MACParseCase{"+ab:11:22:33:44:55", nullptr},
        MACParseCase{"00 :11:22:33:44:55", nullptr},
        MACParseCase{"001122334455", nullptr},
        MACParseCase{"0011.2233.4455", nullptr},
        MACParseCase{"00:11:22:33:44", nullptr},
        MACParseCase{"00:11:22:33:44:55:66", nullptr},
        MACParseCase{"00:11:22:33:44:5g", nullptr},
        MACParseCase{"000:11:22:33:44:55", nullptr},
        MACParseCase{"00:11:22: 33:44:55", nullptr},
        MACParseCase{"00:11:22:33:44:\u00E9", nullptr},
        MACParseCase{"", nullptr},
        MACParseCase{"   ", nullptr}));

// Five and seven bytes both give no address. Six bytes become six two-digit groups in order.
TEST(MACAddress, FromBytesNeedsExactlySix) {
    const std::vector<std::uint8_t> five{1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> six{1, 2, 3, 4, 5, 6};
    const std::vector<std::uint8_t> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(MACAddress::fromBytes(five));
    EXPECT_FALSE(MACAddress::fromBytes(seven));
    ASSERT_TRUE(MACAddress::fromBytes(six));
    EXPECT_EQ(MACAddress::fromBytes(six)->description(), "01:02:03:04:05:06");
}

// A parsed address keeps no trace of its separators, so the colon and hyphen spellings compare and
// hash equal, while a different last byte makes the addresses unequal.
TEST(MACAddress, ColonAndHyphenFormsAreEqualAndHashAlike) {
    const auto colons = MACAddress::parse("00:11:22:33:44:55");
    const auto hyphens = MACAddress::parse("00-11-22-33-44-55");
    ASSERT_TRUE(colons && hyphens);
    EXPECT_EQ(*colons, *hyphens);
    EXPECT_EQ(std::hash<MACAddress>{}(*colons), std::hash<MACAddress>{}(*hyphens));
    EXPECT_NE(*colons, *MACAddress::parse("00:11:22:33:44:56"));
}

// Lower-case input is written in upper case, and decoding the written text gives back an equal
// address.
TEST(MACAddressCoding, LowerCaseReadsAndWritesUpperCase) {
    const auto address = MACAddress::parse("aa:bb:cc:dd:ee:0f");
    ASSERT_TRUE(address);
    EXPECT_EQ(encodeToJSONText(*address), "\"AA:BB:CC:DD:EE:0F\"");
    EXPECT_EQ(testing::roundTrip(*address), *address);
}

TEST(MACAddressCoding, HyphenatedStringDecodes) {
    EXPECT_EQ(decodeFromJSONText<MACAddress>("\"00-11-22-33-44-55\""), *MACAddress::parse("00:11:22:33:44:55"));
}

// The message keeps the spaces around the text, hence the double space after "address". At top
// level the coding path is empty. Inside HardwareIdentifier the path is the case key followed by
// "_0".
TEST(MACAddressCoding, InvalidTextFailsWithTheTextUntrimmed) {
    const auto error = testing::decodingErrorOf<MACAddress>(R"(" not a mac ")");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(error->debugDescription(), "Invalid MAC address  not a mac ");
    EXPECT_TRUE(error->codingPath().empty());
    const auto nested = testing::decodingErrorOf<HardwareIdentifier>(R"({"macAddress": {"_0": " nope "}})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(nested->debugDescription(), "Invalid MAC address  nope ");
    EXPECT_EQ(describeCodingPath(nested->codingPath()), "macAddress._0");
}

}  // namespace
}  // namespace tavo
