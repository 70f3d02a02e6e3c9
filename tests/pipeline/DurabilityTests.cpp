// An imported file is on the disk before the ledger records it: a power cut
// after the record must never leave an empty or short file that every later
// run takes for imported.

#include "tests/pipeline/PipelineRoad.hpp"
#include "tests/pipeline/SyncRecorder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::testing {
namespace {

// Runs once for each destination kind; TearDown stops SyncRecorder as well, so a failed assertion
// between start and stop leaves no recording running into the next test.
class DurableBeforeRecordedTest : public ::testing::TestWithParam<DestinationKind> {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("UTC"); }
    void TearDown() override {
        SyncRecorder::stop();
        Calendar::setCurrentTimeZone(std::nullopt);
    }
    TemporaryFolder temp;
};

TEST_P(DurableBeforeRecordedTest, EveryFileIsSyncedBeforeItsLedgerRecord) {
    // Marks each imported record into the same sequence that records syncs, so a file's sync and
    // its record can be ordered by position.
    PipelineRoad road(GetParam(), temp.path(), [](const LedgerRecord& record) {
        if (record.status == LedgerStatus::imported) SyncRecorder::mark("record " + record.fingerprint.filename);
    });
    auto source = std::make_shared<FakeCameraSource>(makeCameraConfiguration());
    // Four files, one RAW+JPEG pair sharing a stem among them, each expected to get its own record
    // and files.
    const CardFolder folder{DayKey{2024, 5, 1}, {"DSC00001.ARW", "DSC00001.JPG", "DSC00002.JPG", "DSC00003.JPG"}};
    source->addGroup(groupOf(folder), assetsOf(folder));
    source->connect(CameraEndpoint::network("192.0.2.10"), {});

    SyncRecorder::start();
    const RunOutcome outcome = road.run(source, importEverything());
    SyncRecorder::stop();
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.report->imported.size(), 4u);

    const std::vector<SyncEntry> entries = SyncRecorder::entries();
    // Returns entries.size() when the mark is missing, which the ASSERT_LT below rejects.
    const auto positionOf = [&](const std::string& mark) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind == SyncEntry::Kind::mark && entries[i].text == mark) return i;
        }
        return entries.size();
    };
    // Matching by inode ties a sync to the file whatever path it was synced under; a file never
    // synced gets entries.size(), which is never below recorded, so the check fails.
    const auto firstSyncOf = [&](ino_t inode) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind == SyncEntry::Kind::sync && entries[i].inode == inode) return i;
        }
        return entries.size();
    };
    const auto records = road.records(*source);
    ASSERT_EQ(records.size(), 4u);
    for (const LedgerRecord& record : records) {
        SCOPED_TRACE(record.fingerprint.filename);
        const std::size_t recorded = positionOf("record " + record.fingerprint.filename);
        ASSERT_LT(recorded, entries.size());
        const auto files = road.filesOf(record);
        ASSERT_FALSE(files.empty());
        for (const fs::path& file : files) {
            struct stat status {};
            ASSERT_EQ(::stat(file.c_str(), &status), 0) << file;
            EXPECT_LT(firstSyncOf(status.st_ino), recorded) << file << " was not synced before its record";
        }
    }
}

// kindName turns each DestinationKind into the readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Destinations, DurableBeforeRecordedTest,
                         ::testing::Values(DestinationKind::folder, DestinationKind::photoLibrary),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace tavo::testing
