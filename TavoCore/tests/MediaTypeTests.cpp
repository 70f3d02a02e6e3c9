/*
 * Tests how MediaType classifies filenames, its photo and video flags, equality, hashing and JSON
 * coding. It also covers CameraAsset, AssetFingerprint, TransferProgress and PixelSize. The
 * filename table shows that only the text after the last dot decides the type, upper-cased before
 * matching. An unrecognised extension gives unknown, carrying that upper-cased text. MediaType is
 * coded as an object with exactly one member, named after its case, whose value is an object; the
 * decoding tests fix which shapes are accepted and the exact error kinds and messages for the
 * rest.
 */
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/MediaType.hpp"
#include "TavoCore/TransferProgress.hpp"
#include "TavoCore/tests/JsonTestSupport.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// A filename and the type it must classify as.
struct NameCase {
    const char* filename;
    MediaType expected;
};

class MediaTypeFromFilenameTest : public ::testing::TestWithParam<NameCase> {};

// The failure message names the filename, since every row runs through this one test body.
TEST_P(MediaTypeFromFilenameTest, LastExtensionUpperCasedDecides) {
    EXPECT_EQ(MediaType::fromFilename(GetParam().filename), GetParam().expected) << GetParam().filename;
}

// Known extensions map to raw, HEIF, JPEG or video in any case, and a directory prefix is ignored.
// A name with no dot, or an empty name, gives unknown with an empty extension. A sidecar or
// temporary suffix after a known extension makes the name unknown. Upper-casing uses full case
// mapping, so ß becomes SS.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaTypeFromFilenameTest,
    ::testing::Values(NameCase{"DSC00001.arw", MediaType::rawPhoto()}, NameCase{"DSC00001.ARW", MediaType::rawPhoto()},
                      NameCase{"DSC00001.Arw", MediaType::rawPhoto()}, NameCase{"a.sr2", MediaType::rawPhoto()},
                      NameCase{"a.3fr", MediaType::rawPhoto()}, NameCase{"a.X3F", MediaType::rawPhoto()},
                      NameCase{"a.dng", MediaType::rawPhoto()}, NameCase{"a.hif", MediaType::heifPhoto()},
                      NameCase{"a.HEIC", MediaType::heifPhoto()}, NameCase{"a.heif", MediaType::heifPhoto()},
                      NameCase{"a.jpeg", MediaType::jpegPhoto()}, NameCase{"a.JPG", MediaType::jpegPhoto()},
                      NameCase{"C0001.MXF", MediaType::video()}, NameCase{"00001.m2ts", MediaType::video()},
                      NameCase{"a.mts", MediaType::video()}, NameCase{"a.xavc", MediaType::video()},
                      NameCase{"DCIM/100MSDCF/C0001.MP4", MediaType::video()},
                      NameCase{"notes.txt", MediaType::unknown("TXT")}, NameCase{"README", MediaType::unknown("")},
                      NameCase{"", MediaType::unknown("")}, NameCase{"DSC00001.ARW.xmp", MediaType::unknown("XMP")},
                      NameCase{"C0001.MP4.tmp", MediaType::unknown("TMP")}, NameCase{"a.tif", MediaType::unknown("TIF")},
                      NameCase{"a.png", MediaType::unknown("PNG")}, NameCase{"a.stra\u00DFe", MediaType::unknown("STRASSE")}));

// unknown carrying a photo or video extension is neither a photo nor a video, so the flags follow
// the case, not the extension text.
TEST(MediaType, PhotoAndVideoFlags) {
    for (const auto& t : {MediaType::rawPhoto(), MediaType::heifPhoto(), MediaType::jpegPhoto()}) {
        EXPECT_TRUE(t.isPhoto());
        EXPECT_FALSE(t.isVideo());
    }
    EXPECT_TRUE(MediaType::video().isVideo());
    EXPECT_FALSE(MediaType::video().isPhoto());
    EXPECT_FALSE(MediaType::unknown("JPG").isPhoto());
    EXPECT_FALSE(MediaType::unknown("MP4").isVideo());
}

// Comparing unknown extensions is case-sensitive, and unknown with an empty extension is not equal
// to video.
TEST(MediaType, EqualityAndHashFollowCaseAndExtension) {
    EXPECT_EQ(MediaType::unknown("TXT"), MediaType::unknown("TXT"));
    EXPECT_NE(MediaType::unknown("TXT"), MediaType::unknown("txt"));
    EXPECT_NE(MediaType::unknown(""), MediaType::video());
    EXPECT_EQ(std::hash<MediaType>{}(MediaType::unknown("TXT")), std::hash<MediaType>{}(MediaType::unknown("TXT")));
    // Canonically equivalent extensions are equal and hash alike.
    EXPECT_EQ(MediaType::unknown("\u00C9"), MediaType::unknown("E\u0301"));
    EXPECT_EQ(std::hash<MediaType>{}(MediaType::unknown("\u00C9")), std::hash<MediaType>{}(MediaType::unknown("E\u0301")));
}

// A type passed as the last constructor argument overrides the one derived from the filename. When
// it is omitted, the type follows fromFilename.
TEST(CameraAsset, MediaTypeComesFromTheNameUnlessGiven) {
    const CameraAsset derived({"1"}, std::nullopt, "DSC0001.JPG", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(derived.mediaType, MediaType::jpegPhoto());
    const CameraAsset given({"2"}, std::nullopt, "DSC0001.JPG", std::nullopt, std::nullopt, std::nullopt, MediaType::video());
    EXPECT_EQ(given.mediaType, MediaType::video());
}

// fingerprint() copies the filename as written (case kept), the byte count and the capture date.
// The group ID and the pixel size play no part.
TEST(CameraAsset, FingerprintCopiesNameSizeAndDate) {
    const CameraAsset bare({"1"}, AssetGroup::ID{"g"}, "DSC0001.ARW", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.fingerprint(), (AssetFingerprint{"DSC0001.ARW", std::nullopt, std::nullopt}));
    const Date taken = *parseISO8601("2024-03-07T10:00:00Z");
    const CameraAsset full({"2"}, std::nullopt, "dsc0002.Arw", 1234, taken, PixelSize{600, 400});
    EXPECT_EQ(full.fingerprint(), (AssetFingerprint{"dsc0002.Arw", 1234, taken}));
}

// Filenames compare exactly, so the same name in another case gives a separate fingerprint.
TEST(AssetFingerprint, FileNamesDifferingInCaseAreDifferent) {
    const AssetFingerprint upper{"DSC0001.ARW", 10, std::nullopt};
    const AssetFingerprint lower{"dsc0001.arw", 10, std::nullopt};
    EXPECT_NE(upper, lower);
}

// The fraction is completed divided by total, and none when the total is missing, zero or
// negative. The top is capped (150 of 100 gives 1.0), but the bottom is not (-50 of 100 gives
// -0.5).
TEST(TransferProgress, FractionCompleted) {
    EXPECT_EQ((TransferProgress{50, std::nullopt}).fractionCompleted(), std::nullopt);
    EXPECT_EQ((TransferProgress{50, 0}).fractionCompleted(), std::nullopt);
    EXPECT_EQ((TransferProgress{50, -3}).fractionCompleted(), std::nullopt);
    EXPECT_EQ((TransferProgress{50, 100}).fractionCompleted(), 0.5);
    EXPECT_EQ((TransferProgress{150, 100}).fractionCompleted(), 1.0);
    EXPECT_EQ((TransferProgress{0, 100}).fractionCompleted(), 0.0);
    EXPECT_EQ((TransferProgress{-50, 100}).fractionCompleted(), -0.5);
}

// description() joins width and height with a multiplication sign. The JSON is an object with
// width and height, and both are required.
TEST(PixelSize, TextAndJson) {
    const PixelSize size{600, 400};
    EXPECT_EQ(size.description(), "600\u00D7400");
    EXPECT_EQ(encodeToJSON(size), (Json{{"width", 600}, {"height", 400}}));
    EXPECT_EQ(testing::roundTrip(size), size);
    const auto missing = testing::decodingErrorOf<PixelSize>(R"({"width":600})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DecodingError::Kind::keyNotFound);
}

// Cases without data write an empty object, and unknown writes its extension under fileExtension.
// Every case round-trips, including unknown with an empty extension.
TEST(MediaTypeCoding, WritesOneCaseMember) {
    EXPECT_EQ(encodeToJSON(MediaType::video()), (Json{{"video", Json::object()}}));
    EXPECT_EQ(encodeToJSON(MediaType::unknown("TXT")), (Json{{"unknown", {{"fileExtension", "TXT"}}}}));
    for (const auto& t : {MediaType::rawPhoto(), MediaType::heifPhoto(), MediaType::jpegPhoto(), MediaType::video(),
                          MediaType::unknown(""), MediaType::unknown("XMP")}) {
        EXPECT_EQ(testing::roundTrip(t), t);
    }
}

// Members that are not case names are ignored, both beside the case key and inside its body, so
// long as exactly one case key is present.
TEST(MediaTypeCoding, ReadsTheOneCaseAndIgnoresOtherMembers) {
    EXPECT_EQ(decodeFromJSONText<MediaType>(R"({"video":{}})"), MediaType::video());
    EXPECT_EQ(decodeFromJSONText<MediaType>(R"({"video":{},"extra":1})"), MediaType::video());
    EXPECT_EQ(decodeFromJSONText<MediaType>(R"({"video":{"fileExtension":"X"}})"), MediaType::video());
}

// No case key, two case keys, or only a foreign key all fail as typeMismatch on MediaType, with
// the same message and an empty coding path. unknown without fileExtension fails as keyNotFound
// naming that key, and a case whose value is not an object fails as typeMismatch.
TEST(MediaTypeCoding, ExactDecodingErrors) {
    for (const char* text : {R"({})", R"({"video":{},"rawPhoto":{}})", R"({"other":{}})"}) {
        const auto error = testing::decodingErrorOf<MediaType>(text);
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->kind(), DecodingError::Kind::typeMismatch) << text;
        EXPECT_EQ(error->typeName(), "MediaType");
        EXPECT_EQ(error->debugDescription(), "Invalid number of keys found, expected one.") << text;
        EXPECT_TRUE(error->codingPath().empty());
    }
    const auto missing = testing::decodingErrorOf<MediaType>(R"({"unknown":{}})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missing->key()->stringValue, "fileExtension");
    const auto notObject = testing::decodingErrorOf<MediaType>(R"({"video":true})");
    ASSERT_TRUE(notObject);
    EXPECT_EQ(notObject->kind(), DecodingError::Kind::typeMismatch);
}

// byteCount and captureDate are left out when absent, and decoding accepts them either absent or
// null. filename is required. The full fingerprint round-trips in three date codings.
TEST(AssetFingerprintCoding, OptionalMembers) {
    const AssetFingerprint bare{"A.JPG", std::nullopt, std::nullopt};
    EXPECT_EQ(encodeToJSON(bare), (Json{{"filename", "A.JPG"}}));
    EXPECT_EQ(decodeFromJSONText<AssetFingerprint>(R"({"filename":"A.JPG"})"), bare);
    EXPECT_EQ(decodeFromJSONText<AssetFingerprint>(R"({"filename":"A.JPG","byteCount":null,"captureDate":null})"), bare);
    const AssetFingerprint full{"A.JPG", 42, *parseISO8601("2024-03-07T10:00:00Z")};
    for (auto dates : {DateCoding::secondsSinceReferenceDate, DateCoding::iso8601, DateCoding::secondsSince1970}) {
        EXPECT_EQ(testing::roundTrip(full, CodingOptions{dates}), full);
    }
    const auto missing = testing::decodingErrorOf<AssetFingerprint>(R"({"byteCount":1})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), DecodingError::Kind::keyNotFound);
}

}  // namespace
}  // namespace tavo
