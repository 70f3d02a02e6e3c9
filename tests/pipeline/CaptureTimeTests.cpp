// A card of the kinds a camera makes (EXIF JPEGs, an MP4, a HEIF and a RAW
// file that records no date) imported into our photo library: every asset is
// dated to its shot, never to the import. So when the ledger loses its rows
// (the process died after the library's save and before the record), the next
// sync finds every file in the library, records it as already present and
// imports nothing again.

#include "tests/pipeline/CameraCard.hpp"
#include "tests/pipeline/PipelineRoad.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace tavo::testing {
namespace {

class CaptureTimeTest : public ::testing::Test {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("UTC"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }
    TemporaryFolder temp;
};

TEST_F(CaptureTimeTest, EveryAssetIsDatedToItsShotAndALostLedgerImportsNothingTwice) {
    const auto at = [](int hour, int minute, int second = 0) { return *Calendar::utc().date({2024, 5, 1, hour, minute, second, 0}); };
    // The files' own clocks read a few seconds after the listing, so the test
    // tells which of the two dated each asset.
    const std::vector<CardFile> card{
        {"DSC00001.JPG", at(9, 0), at(9, 0, 5),
         [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:01 09:00:05"); }},
        {"DSC00002.JPG", at(9, 10), at(9, 10, 5),
         [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:01 11:10:05", "+02:00"); }},
        {"C0003.MP4", at(9, 20), at(9, 20, 5), [&](const fs::path& f) { writeMovie(f, "isom", at(9, 20, 5)); }},
        {"DSC00004.HIF", at(9, 30), at(9, 30, 5),
         [](const fs::path& f) { writeHeif(f, 640, 480, "2024:05:01 09:30:05"); }},
        {"DSC00005.ARW", at(9, 40), std::nullopt,
         [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "sensor data without a date"; }},
    };

    const fs::path made = temp.path() / "made";
    fs::create_directories(made);
    ImportRunOptions options = importEverything();
    options.includeVideos = true;

    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    const auto first = cameraWithCard(made, DayKey{2024, 5, 1}, card);
    const RunOutcome imported = road.run(first, options);
    ASSERT_FALSE(imported.error);
    ASSERT_EQ(imported.report->imported.size(), card.size());

    std::map<std::string, std::string> identifierOf;
    for (const LedgerRecord& record : road.records(*first)) {
        ASSERT_TRUE(record.externalIdentifier) << record.fingerprint.filename;
        identifierOf[record.fingerprint.filename] = *record.externalIdentifier;
    }
    for (const CardFile& file : card) {
        SCOPED_TRACE(file.name);
        const auto assets = road.library->fetchAssetsWithLocalIdentifiers({identifierOf.at(file.name)});
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].creationDate, file.recorded.value_or(file.listed));
    }
    const std::size_t stored = road.storedFileCount();

    removeLedgerRows(temp.path() / "ledger.sqlite");
    const auto second = cameraWithCard(made, DayKey{2024, 5, 1}, card);
    const RunOutcome again = road.run(second, options);
    ASSERT_FALSE(again.error);
    EXPECT_TRUE(again.report->imported.empty());
    EXPECT_EQ(again.report->alreadyPresent, static_cast<std::int64_t>(card.size()));
    EXPECT_EQ(road.storedFileCount(), stored);
    for (const LedgerRecord& record : road.records(*second)) {
        EXPECT_EQ(record.status, LedgerStatus::alreadyPresent) << record.fingerprint.filename;
        EXPECT_EQ(record.externalIdentifier, identifierOf.at(record.fingerprint.filename)) << record.fingerprint.filename;
    }
    EXPECT_EQ(road.records(*second).size(), card.size());
}

// The library dates an asset by the file's own date, which may lie days from
// the camera's (a camera clock set wrong, a file edited on the card), and
// dates a file without any date at the import moment. What Pictavo put in is
// still found again after the ledger lost its rows, twice over: nothing is
// imported a second or third time.
TEST_F(CaptureTimeTest, FilesDatedFarFromTheCameraOrNotAtAllAreFoundAgainAfterTheLedgerIsLost) {
    using namespace std::chrono_literals;
    const auto at = [](int day, int hour, int minute) { return *Calendar::utc().date({2024, 5, day, hour, minute, 0, 0}); };
    const std::vector<CardFile> card{
        {"DSC00011.JPG", at(10, 9, 0), at(13, 9, 0),
         [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:13 09:00:00"); }},
        {"DSC00011.ARW", at(10, 9, 0), std::nullopt,  // one item with its JPEG
         [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "sensor data of the pair"; }},
        {"DSC00012.HIF", at(10, 9, 10), at(7, 9, 10),
         [](const fs::path& f) { writeHeif(f, 640, 480, "2024:05:07 09:10:00"); }},
        {"C0013.MP4", at(10, 9, 20), at(13, 9, 20), [&](const fs::path& f) { writeMovie(f, "isom", at(13, 9, 20)); }},
    };
    // Neither the camera nor the file dates these.
    const std::vector<CardFile> undated{
        {"DSC00021.JPG", {}, std::nullopt, [](const fs::path& f) { writeGreyJpeg(f, 32, 24); }},
        {"C0022.MP4", {}, std::nullopt, [](const fs::path& f) { writeMovie(f, "isom", std::nullopt); }},
        {"DSC00023.ARW", {}, std::nullopt, [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "no date"; }},
    };
    const std::size_t files = card.size() + undated.size();

    const fs::path made = temp.path() / "made";
    fs::create_directories(made);
    ImportRunOptions options = importEverything();
    options.includeVideos = true;

    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    const auto first = cameraWithCard(made, DayKey{2024, 5, 10}, card, undated);
    const RunOutcome imported = road.run(first, options);
    ASSERT_FALSE(imported.error);
    ASSERT_EQ(imported.report->imported.size(), files);
    std::map<std::string, std::string> identifierOf;
    for (const LedgerRecord& record : road.records(*first)) {
        ASSERT_TRUE(record.externalIdentifier) << record.fingerprint.filename;
        identifierOf[record.fingerprint.filename] = *record.externalIdentifier;
    }
    // Dated as the library dates them: by the file, days from the camera's date.
    for (const CardFile& file : card) {
        if (!file.recorded) continue;
        SCOPED_TRACE(file.name);
        const auto assets = road.library->fetchAssetsWithLocalIdentifiers({identifierOf.at(file.name)});
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].creationDate, file.recorded);
    }
    const std::size_t stored = road.storedFileCount();
    const std::size_t assetCount = road.library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size();

    for (int loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE("ledger lost " + std::to_string(loss) + " time(s)");
        removeLedgerRows(temp.path() / "ledger.sqlite");
        const auto again = cameraWithCard(made, DayKey{2024, 5, 10}, card, undated);
        const RunOutcome outcome = road.run(again, options);
        ASSERT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.report->imported.empty());
        EXPECT_EQ(outcome.report->alreadyPresent, static_cast<std::int64_t>(files));
        EXPECT_EQ(road.storedFileCount(), stored);
        EXPECT_EQ(road.library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size(), assetCount);
        const auto records = road.records(*again);
        EXPECT_EQ(records.size(), files);
        for (const LedgerRecord& record : records) {
            EXPECT_EQ(record.status, LedgerStatus::alreadyPresent) << record.fingerprint.filename;
            EXPECT_EQ(record.externalIdentifier, identifierOf.at(record.fingerprint.filename)) << record.fingerprint.filename;
        }
    }
}

// Two bodies of one model whose clocks were never set, shooting RAW files of
// one fixed size: each camera's DSC00001.ARW is a file of its own. The second
// camera's is imported beside the first camera's, never taken for it; and
// each camera still finds its own file again once the ledger is lost.
TEST_F(CaptureTimeTest, AnotherCamerasFileOfTheSameNameAndSizeIsImportedBesideIt) {
    const CameraConfiguration first = makeCameraConfiguration("First body", "00:11:22:33:44:01");
    const CameraConfiguration second = makeCameraConfiguration("Second body", "00:11:22:33:44:02");
    const auto raw = [](const std::string& contents) {
        return CardFile{"DSC00001.ARW", {}, std::nullopt,
                        [contents](const fs::path& f) { std::ofstream(f, std::ios::binary) << contents; }};
    };
    const fs::path madeFirst = temp.path() / "first";
    const fs::path madeSecond = temp.path() / "second";
    fs::create_directories(madeFirst);
    fs::create_directories(madeSecond);
    const auto cardOf = [&](const CameraConfiguration& camera) {
        return &camera == &first ? cameraWithCard(madeFirst, DayKey{2024, 5, 10}, {}, {raw("sensor data, first body")}, first)
                                 : cameraWithCard(madeSecond, DayKey{2024, 5, 10}, {}, {raw("sensor data, other body")}, second);
    };

    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    const RunOutcome fromFirst = road.run(cardOf(first), importEverything());
    ASSERT_FALSE(fromFirst.error);
    ASSERT_EQ(fromFirst.report->imported.size(), 1u);

    const RunOutcome fromSecond = road.run(cardOf(second), importEverything());
    ASSERT_FALSE(fromSecond.error);
    EXPECT_EQ(fromSecond.report->imported.size(), 1u);
    EXPECT_EQ(fromSecond.report->alreadyPresent, 0);
    ASSERT_EQ(road.library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size(), 2u);
    const auto recordsOfSecond = road.records(*cardOf(second));
    ASSERT_EQ(recordsOfSecond.size(), 1u);
    ASSERT_TRUE(recordsOfSecond[0].externalIdentifier);
    const auto files = road.library->resourceFiles(*recordsOfSecond[0].externalIdentifier);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(contentsOf(files[0]), contentsOf(madeSecond / "DSC00001.ARW"));

    removeLedgerRows(temp.path() / "ledger.sqlite");
    for (const CameraConfiguration* camera : {&first, &second}) {
        SCOPED_TRACE(camera->displayName);
        const auto card = cardOf(*camera);
        const RunOutcome again = road.run(card, importEverything());
        ASSERT_FALSE(again.error);
        EXPECT_TRUE(again.report->imported.empty());
        EXPECT_EQ(again.report->alreadyPresent, 1);
        const auto records = road.records(*card);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].externalIdentifier, (camera == &first ? road.records(*cardOf(first)) : recordsOfSecond)[0].externalIdentifier);
    }
    EXPECT_EQ(road.library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size(), 2u);
}

// The camera lists its times without a zone and they are read in the
// computer's current one. Files whose own dates lie days from the camera's,
// imported at home, are found again abroad after the ledger lost its rows:
// nothing is imported twice.
TEST_F(CaptureTimeTest, AfterAChangeOfTimeZoneALostLedgerStillImportsNothingTwice) {
    // The card as the camera lists it, read in the current zone.
    const auto cardNow = [] {
        const auto listed = [](int hour, int minute) { return *Calendar::current().date({2024, 5, 10, hour, minute, 0, 0}); };
        return std::vector<CardFile>{
            {"DSC00031.JPG", listed(9, 0), std::nullopt, [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:13 09:00:00"); }},
            {"DSC00032.JPG", listed(9, 5), std::nullopt, [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:13 09:05:00"); }},
            {"DSC00033.JPG", listed(23, 50), std::nullopt, [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:07 23:50:00"); }},
            {"DSC00034.HIF", listed(9, 10), std::nullopt, [](const fs::path& f) { writeHeif(f, 640, 480, "2024:05:07 09:10:00"); }},
            {"C0035.MP4", listed(9, 20), std::nullopt,
             [](const fs::path& f) { writeMovie(f, "isom", *Calendar::utc().date({2024, 5, 13, 9, 20, 0, 0})); }},
            // A name that is not valid UTF-8 is found by its key like any other.
            {"DSC\xff" "0038.JPG", listed(9, 45), std::nullopt,
             [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:13 09:45:00"); }},
            // These two are dated as the camera dates them: found by the window too.
            {"DSC00036.JPG", listed(9, 30), std::nullopt, [](const fs::path& f) { writeCameraJpeg(f, 64, 48, "2024:05:10 09:30:00"); }},
            {"DSC00037.ARW", listed(9, 40), std::nullopt,
             [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "sensor data without a date"; }},
        };
    };
    const fs::path made = temp.path() / "made";
    fs::create_directories(made);
    ImportRunOptions options = importEverything();
    options.includeVideos = true;
    const CameraConfiguration camera = makeCameraConfiguration();

    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    Calendar::setCurrentTimeZone("Europe/Berlin");
    const std::vector<CardFile> atHome = cardNow();
    const RunOutcome imported = road.run(cameraWithCard(made, DayKey{2024, 5, 10}, atHome, {}, camera), options);
    ASSERT_FALSE(imported.error);
    ASSERT_EQ(imported.report->imported.size(), atHome.size());
    const std::size_t stored = road.storedFileCount();

    removeLedgerRows(temp.path() / "ledger.sqlite");
    Calendar::setCurrentTimeZone("America/New_York");
    const auto abroad = cameraWithCard(made, DayKey{2024, 5, 10}, cardNow(), {}, camera);
    const RunOutcome again = road.run(abroad, options);
    ASSERT_FALSE(again.error);
    EXPECT_TRUE(again.report->imported.empty());
    EXPECT_EQ(again.report->alreadyPresent, static_cast<std::int64_t>(atHome.size()));
    EXPECT_EQ(road.storedFileCount(), stored);
}

}  // namespace
}  // namespace tavo::testing
