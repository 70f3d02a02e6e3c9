/*
 * Tests the static helpers of VuvaCameraRemoteSource, all runnable without a camera.
 * requireConnection is the guard before each camera call, and the fingerprint helpers normalise
 * and compare host keys. Other helpers turn asset IDs into 32-bit content handles, convert battery
 * readings, read file sizes and name camera modes. acceptedSavedPath only allows files that
 * resolve inside the staging folder.
 */
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tavo {
namespace {

using testing::LoggingTest;
using Source = VuvaCameraRemoteSource;

// Only the ID varies; the fixed filename shows up in the content-handle log line.
CameraAsset asset(std::string id) {
    return CameraAsset(CameraAsset::ID{std::move(id)}, std::nullopt, "DSC00001.JPG", std::nullopt, std::nullopt, std::nullopt);
}

TEST_F(LoggingTest, FreshSessionIsRefusedWithAWarning) {
    EXPECT_THROW(
        {
            try {
                // Arguments are the camera name, the stored failure, the connection box and the
                // state; no failure, no box and disconnected yield notConnected plus a warning
                // naming the camera.
                Source::requireConnection("Kitchen", std::nullopt, nullptr, ConnectionState::disconnected);
            } catch (const CameraSourceError& e) {
                EXPECT_EQ(e, CameraSourceError::notConnected());
                throw;
            }
        },
        CameraSourceError);
    EXPECT_TRUE(log_->contains("vuva", "Kitchen: a camera call was made while disconnected; refusing"));
}

// A stored failure is thrown before the box and state are even considered, and nothing is logged
// for it.
TEST_F(LoggingTest, StoredFailureWinsSilentlyOverAUsableBox) {
    const auto box = std::make_shared<ConnectionBox>(nullptr);
    const auto failure = CameraSourceError::authenticationFailed();
    try {
        Source::requireConnection("Kitchen", failure, box, ConnectionState::connected);
        FAIL() << "no throw";
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, failure);
    }
    EXPECT_TRUE(log_->lines().empty());
}

TEST_F(LoggingTest, ConnectedAndReconnectingPassTheGuard) {
    const auto box = std::make_shared<ConnectionBox>(nullptr);
    EXPECT_EQ(Source::requireConnection("K", std::nullopt, box, ConnectionState::connected), box);
    EXPECT_EQ(Source::requireConnection("K", std::nullopt, box, ConnectionState::reconnecting), box);
    // Only connected and reconnecting hand back the box; connecting is refused even though a box
    // exists.
    EXPECT_THROW(Source::requireConnection("K", std::nullopt, box, ConnectionState::connecting), CameraSourceError);
}

TEST(FingerprintTest, Normalisation) {
    // Surrounding whitespace is trimmed first, then one case-sensitive "SHA256:" prefix is
    // stripped, then trailing '=' characters. So a space after the prefix survives, "sha256:" is
    // kept, and only the first of two prefixes goes.
    const std::pair<const char*, const char*> cases[] = {
        {"  SHA256:abc==\n", "abc"},
        {"sha256:abc", "sha256:abc"},
        {"SHA256: abc", " abc"},
        {"SHA256:SHA256:abc", "SHA256:abc"},
        {"===", ""},
        {"abc= ", "abc"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Source::normalizedFingerprint(in), out) << in;
}

TEST_F(LoggingTest, FingerprintVerification) {
    // Both sides normalise to "AbC", so they match and the match is logged.
    Source::verifyHostFingerprint("K", "SHA256:AbC=", " AbC\n");
    EXPECT_TRUE(log_->contains("vuva", "K: host fingerprint matched"));

    try {
        Source::verifyHostFingerprint("K", "SHA256:abc", "AbC");
        FAIL();
    } catch (const CameraSourceError& e) {
        // The comparison is case-sensitive, and the mismatch error carries the normalised trusted
        // key first and the camera's key second.
        EXPECT_EQ(e, CameraSourceError::hostFingerprintMismatch("abc", "AbC"));
    }
    try {
        Source::verifyHostFingerprint("K", std::nullopt, "SHA256:xyz=");
        FAIL();
    } catch (const CameraSourceError& e) {
        // With no trusted key the result is untrustedHost, carrying the camera's key in normalised
        // form.
        EXPECT_EQ(e, CameraSourceError::untrustedHost("xyz"));
    }
}

TEST(FingerprintTest, EmptyFingerprintsNeverMatch) {
    // Blank on both sides normalises to equal texts, but trusts nothing.
    EXPECT_THROW(Source::verifyHostFingerprint("K", "SHA256:=", ""), CameraSourceError);
    try {
        Source::verifyHostFingerprint("K", "  ", "  ");
        FAIL();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e.caseOf(), CameraSourceError::Case::untrustedHost);
    }
    try {
        Source::verifyHostFingerprint("K", "abc", "SHA256:==");
        FAIL();
    } catch (const CameraSourceError& e) {
        // A non-empty trusted key against an empty camera key is a mismatch, not untrustedHost.
        EXPECT_EQ(e, CameraSourceError::hostFingerprintMismatch("abc", ""));
    }
}

// The whole ID must be a decimal number that fits in 32 bits. One leading '+' or '-' is allowed,
// so "-0" gives 0 but "-1" is refused, and 4294967296 overflows. Empty text, a lone sign, inner or
// leading spaces and trailing letters are all rejected.
TEST_F(LoggingTest, ContentHandles) {
    EXPECT_EQ(Source::contentHandle(asset("4294967295")), 4294967295u);
    EXPECT_EQ(Source::contentHandle(asset("+17")), 17u);
    EXPECT_EQ(Source::contentHandle(asset("-0")), 0u);
    for (const char* bad : {"4294967296", "", "1 2", "+", "-1", "12a", " 12"}) {
        try {
            Source::contentHandle(asset(bad));
            FAIL() << bad;
        } catch (const CameraSourceError& e) {
            EXPECT_EQ(e, CameraSourceError::invalidConfiguration("asset " + std::string(bad) + " is not a Vuva content handle"));
        }
    }
    // The log line starts with "Asset" and adds the filename in parentheses, unlike the error
    // text.
    EXPECT_TRUE(log_->contains("vuva", "Asset 1 2 (DSC00001.JPG) is not a Vuva content handle"));
}

TEST(BatteryTest, ReadingToBattery) {
    struct Row {
        std::int64_t percent;
        std::uint32_t level;
        CameraStatus::Battery expected;
    };
    using B = CameraStatus::Battery;
    // Percent is kept from 0 to 100 and -1 means none, while 101 empties the whole Battery. Level
    // 0 gives no bars, 1 to 5 give level-1 of 4, and 6 and 8 give 1 and 3 of 3. Level 9 empties
    // the Battery. Bit 0x10000 sets the fourth field while the low bits are still read, 0x10006
    // empties the Battery, and 0xFFFFFFFE sets only the fifth field.
    const Row rows[] = {
        {80, 0, B{80, std::nullopt, std::nullopt, false, false}},
        {101, 0, B{}},
        {-1, 1, B{std::nullopt, 0, 4, false, false}},
        {100, 5, B{100, 4, 4, false, false}},
        {0, 6, B{0, 1, 3, false, false}},
        {-1, 8, B{std::nullopt, 3, 3, false, false}},
        {-1, 9, B{}},
        {-1, 0x10000, B{std::nullopt, std::nullopt, std::nullopt, true, false}},
        {-1, 0x10001, B{std::nullopt, 0, 4, true, false}},
        {-1, 0x10005, B{std::nullopt, 4, 4, true, false}},
        {-1, 0x10006, B{}},
        {-1, 0xFFFFFFFE, B{std::nullopt, std::nullopt, std::nullopt, false, true}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Source::battery({row.percent, row.level}), row.expected) << row.percent << " " << row.level;
    }
}

TEST(FileSizeTest, PresentAndAbsent) {
    // The process ID in the name keeps parallel test processes from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("vuva-size-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        out << "12345";
    }
    EXPECT_EQ(Source::fileSize(file), 5);
    std::filesystem::remove(file);
    // A missing file gives nullopt rather than throwing.
    EXPECT_EQ(Source::fileSize(file), std::nullopt);
}

TEST(ModeNameTest, KnownAndOtherModes) {
    EXPECT_EQ(Source::modeName(0), "remote control");
    EXPECT_EQ(Source::modeName(1), "contents transfer");
    EXPECT_EQ(Source::modeName(2), "remote transfer");
    // Modes without a name are shown as "mode" followed by the number.
    EXPECT_EQ(Source::modeName(7), "mode 7");
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

class SavedPathTest : public testing::LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "vuva-stage-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in pattern's own buffer, so pattern then holds the unique
        // folder it created.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "stage");
        std::filesystem::create_directories(root_ / "elsewhere");
    }
    void TearDown() override {
        // Removes the whole tree, including the symlink one test makes inside stage.
        std::filesystem::remove_all(root_);
        LoggingTest::TearDown();
    }
    std::filesystem::path root_;
};

TEST_F(SavedPathTest, OnlyFilesInsideTheStagingFolderAreAccepted) {
    const auto stage = root_ / "stage";
    EXPECT_EQ(VuvaCameraRemoteSource::acceptedSavedPath((stage / "DSC1.JPG").string(), stage),
              std::filesystem::weakly_canonical(stage / "DSC1.JPG"));
    EXPECT_TRUE(VuvaCameraRemoteSource::acceptedSavedPath((stage / "sub" / "DSC1.JPG").string(), stage));

    std::filesystem::create_symlink(root_ / "elsewhere", stage / "link");
    // Rejected paths: a ".." escape, a sibling whose name merely starts with "stage", a symlink
    // that leads out, the staging folder itself, a relative name and an empty string.
    const std::string rejected[] = {
        (stage / ".." / "elsewhere" / "DSC1.JPG").string(),
        (root_ / "stage-other" / "DSC1.JPG").string(),
        (stage / "link" / "DSC1.JPG").string(),
        stage.string(),
        "DSC1.JPG",
        "",
    };
    for (const auto& path : rejected) EXPECT_EQ(VuvaCameraRemoteSource::acceptedSavedPath(path, stage), std::nullopt) << path;
    // Each rejected path logs exactly one line, and the accepted ones log none.
    EXPECT_EQ(log_->messages("vuva").size(), std::size(rejected));
}

}  // namespace
}  // namespace tavo
