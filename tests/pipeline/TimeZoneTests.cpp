// The camera writes capture times without a time zone and they are read in the
// computer's current one. After travelling, the same card must import nothing
// twice, into either destination, and the ledger's older records keep being
// recognised.

#include "tests/pipeline/PipelineRoad.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tavo::testing {
namespace {

struct CameraFile {
    std::string name;
    int hour = 0;
    int minute = 0;
};

// The card as the camera source reads it in the current time zone: one day
// folder, each file taken at its local time on that day.
std::shared_ptr<FakeCameraSource> cardReadNow(const CameraConfiguration& configuration, const std::vector<CameraFile>& files) {
    const DayKey day{2024, 5, 1};
    auto source = std::make_shared<FakeCameraSource>(configuration);
    const AssetGroup group = makeDayGroup(day, static_cast<std::int64_t>(files.size()), Calendar::current());
    std::vector<CameraAsset> assets;
    for (const CameraFile& file : files) {
        const auto taken = Calendar::current().date({day.year, day.month, day.day, file.hour, file.minute, 0, 0});
        assets.push_back(makeAsset(file.name, group, 1000, taken));
    }
    source->addGroup(group, assets);
    source->connect(CameraEndpoint::network("192.0.2.10"), {});
    return source;
}

class TimeZoneChangeTest : public ::testing::TestWithParam<DestinationKind> {
protected:
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }
    TemporaryFolder temp;
    const CameraConfiguration camera = makeCameraConfiguration();
    const std::vector<CameraFile> card{{"DSC00001.ARW", 9, 0}, {"DSC00001.JPG", 9, 0}, {"DSC00002.JPG", 23, 30}};
};

TEST_P(TimeZoneChangeTest, TheSameCardAfterAChangeOfTimeZoneImportsOnlyWhatIsNew) {
    PipelineRoad road(GetParam(), temp.path());

    Calendar::setCurrentTimeZone("Europe/Berlin");
    const RunOutcome home = road.run(cardReadNow(camera, card), importEverything());
    ASSERT_FALSE(home.error);
    ASSERT_EQ(home.report->imported.size(), 3u);
    const std::size_t storedAtHome = road.storedFileCount();

    // Abroad, with one new shot in the same day folder (so the folder is
    // listed again), and then once more listing every folder in full.
    Calendar::setCurrentTimeZone("America/New_York");
    auto abroad = card;
    abroad.push_back({"DSC00003.JPG", 23, 45});
    const RunOutcome travelling = road.run(cardReadNow(camera, abroad), importEverything());
    ASSERT_FALSE(travelling.error);
    ASSERT_EQ(travelling.report->imported.size(), 1u);
    EXPECT_EQ(travelling.report->imported.front().filename, "DSC00003.JPG");
    EXPECT_EQ(road.storedFileCount(), storedAtHome + 1);

    ImportRunOptions deep = importEverything();
    deep.deepScan = true;
    const RunOutcome again = road.run(cardReadNow(camera, abroad), deep);
    ASSERT_FALSE(again.error);
    EXPECT_TRUE(again.report->imported.empty());
    EXPECT_EQ(again.report->alreadyRecorded, 4);
    EXPECT_EQ(road.storedFileCount(), storedAtHome + 1);

    // One ledger record per file: the records made at home still stand for
    // their files, and none was added for them abroad.
    std::multiset<std::string> names;
    for (const LedgerRecord& record : road.records(*cardReadNow(camera, abroad))) names.insert(record.fingerprint.filename);
    EXPECT_EQ(names, (std::multiset<std::string>{"DSC00001.ARW", "DSC00001.JPG", "DSC00002.JPG", "DSC00003.JPG"}));
}

INSTANTIATE_TEST_SUITE_P(Destinations, TimeZoneChangeTest,
                         ::testing::Values(DestinationKind::folder, DestinationKind::photoLibrary),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace tavo::testing
