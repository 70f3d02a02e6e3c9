// The folder destination through the coordinator and the SQLite ledger: each
// delivered file keeps its import key, so after the ledger lost its rows each
// camera finds its own files again (not another camera's of the same name
// and size, and not missed after a change of time zone), while a file put
// there by other means is still recognised by its name, size and date.

#include "tests/pipeline/CameraCard.hpp"
#include "tests/pipeline/PipelineRoad.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace tavo::testing {
namespace {

CardFile fileOf(std::string name, const std::string& contents, Date listed = {}) {
    return CardFile{std::move(name), listed, std::nullopt,
                    [contents](const fs::path& f) { std::ofstream(f, std::ios::binary) << contents; }};
}

ImportRunOptions everythingWithVideos() {
    ImportRunOptions options = importEverything();
    options.includeVideos = true;
    return options;
}

// Every file below the folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(folder).string());
    }
    return found;
}

class FolderKeyTest : public ::testing::Test {
protected:
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }
    TemporaryFolder temp;
};

// Two bodies of one model whose clocks were never set: each records C0001.MP4
// and DSC00001.ARW of one size, and every undated file goes to one folder.
TEST_F(FolderKeyTest, TwoCamerasUndatedFilesOfOneNameAndSizeAreEachImportedOnce) {
    Calendar::setCurrentTimeZone("Europe/Berlin");
    const CameraConfiguration first = makeCameraConfiguration("First body", "00:11:22:33:44:01");
    const CameraConfiguration second = makeCameraConfiguration("Second body", "00:11:22:33:44:02");
    const auto cardOf = [&](const CameraConfiguration& camera, const std::string& body) {
        const fs::path made = temp.path() / body;
        fs::create_directories(made);
        return cameraWithCard(made, DayKey{2024, 5, 10}, {},
                              {fileOf("C0001.MP4", "clip of the " + body), fileOf("DSC00001.ARW", "raw of the " + body)}, camera);
    };

    PipelineRoad road(DestinationKind::folder, temp.path());
    for (const auto& [camera, body] : {std::pair{&first, "first"}, std::pair{&second, "other"}}) {
        SCOPED_TRACE(body);
        const RunOutcome run = road.run(cardOf(*camera, body), everythingWithVideos());
        ASSERT_FALSE(run.error);
        EXPECT_EQ(run.report->imported.size(), 2u);
        EXPECT_EQ(run.report->alreadyPresent, 0);
    }
    EXPECT_EQ(filesBelow(road.folderRoot), (std::set<std::string>{"Undated/C0001 (2).MP4", "Undated/C0001.MP4",
                                                                  "Undated/DSC00001 (2).ARW", "Undated/DSC00001.ARW"}));
    const auto recordsOfSecond = road.records(*cardOf(second, "other"));
    ASSERT_EQ(recordsOfSecond.size(), 2u);
    for (const LedgerRecord& record : recordsOfSecond) {
        ASSERT_EQ(road.filesOf(record).size(), 1u);
        EXPECT_EQ(contentsOf(road.filesOf(record)[0]), contentsOf(temp.path() / "other" / record.fingerprint.filename));
    }

    removeLedgerRows(temp.path() / "ledger.sqlite");
    for (const auto& [camera, body] : {std::pair{&first, "first"}, std::pair{&second, "other"}}) {
        SCOPED_TRACE(body);
        const auto card = cardOf(*camera, body);
        const RunOutcome again = road.run(card, everythingWithVideos());
        ASSERT_FALSE(again.error);
        EXPECT_TRUE(again.report->imported.empty());
        EXPECT_EQ(again.report->alreadyPresent, 2);
        for (const LedgerRecord& record : road.records(*card)) {
            ASSERT_EQ(road.filesOf(record).size(), 1u);
            EXPECT_EQ(contentsOf(road.filesOf(record)[0]), contentsOf(temp.path() / body / record.fingerprint.filename));
        }
    }
    EXPECT_EQ(filesBelow(road.folderRoot).size(), 4u);
}

// The camera lists its times without a zone; they are read in the computer's
// current one, so after a change of zone each capture is another instant,
// hours from the date its file was given. The key holds the camera's reading.
TEST_F(FolderKeyTest, AfterAChangeOfTimeZoneALostLedgerImportsNothingAgain) {
    for (const auto& [home, abroad] : {std::pair{"Europe/Berlin", "America/New_York"}, std::pair{"America/New_York", "Europe/Berlin"}}) {
        SCOPED_TRACE(std::string(home) + " then " + abroad);
        const fs::path directory = temp.path() / home;
        const fs::path made = directory / "made";
        fs::create_directories(made);
        const auto card = [&] {
            const auto listed = [](int hour, int minute) { return *Calendar::current().date({2024, 5, 10, hour, minute, 0, 0}); };
            return std::vector<CardFile>{
                fileOf("DSC00031.JPG", "jpeg 31", listed(0, 10)),  // another day in UTC from either zone
                fileOf("DSC00032.JPG", "jpeg 32", listed(9, 5)),
                fileOf("DSC00033.ARW", "raw 33", listed(23, 50)),
                fileOf("C0034.MP4", "clip 34", listed(12, 0)),
            };
        };
        PipelineRoad road(DestinationKind::folder, directory);
        Calendar::setCurrentTimeZone(home);
        const RunOutcome imported = road.run(cameraWithCard(made, DayKey{2024, 5, 10}, card()), everythingWithVideos());
        ASSERT_FALSE(imported.error);
        ASSERT_EQ(imported.report->imported.size(), 4u);
        const std::set<std::string> stored = filesBelow(road.folderRoot);
        EXPECT_EQ(stored, (std::set<std::string>{"2024-05-10/C0034.MP4", "2024-05-10/DSC00031.JPG", "2024-05-10/DSC00032.JPG",
                                                 "2024-05-10/DSC00033.ARW"}));

        removeLedgerRows(directory / "ledger.sqlite");
        Calendar::setCurrentTimeZone(abroad);
        const RunOutcome again = road.run(cameraWithCard(made, DayKey{2024, 5, 10}, card()), everythingWithVideos());
        ASSERT_FALSE(again.error);
        EXPECT_TRUE(again.report->imported.empty());
        EXPECT_EQ(again.report->alreadyPresent, 4);
        EXPECT_EQ(filesBelow(road.folderRoot), stored);
    }
}

// Files copied into the folder by hand carry no key: the one of the camera's
// size dated to the capture is this shot; the one of another size is only
// probably this shot, so the camera's file is imported beside it.
TEST_F(FolderKeyTest, AFilePutThereByOtherMeansIsStillRecognisedByNameSizeAndTime) {
    Calendar::setCurrentTimeZone("Europe/Berlin");
    const Date morning = *Calendar::current().date({2024, 5, 10, 9, 0, 0, 0});
    const fs::path made = temp.path() / "made";
    fs::create_directories(made);
    const std::vector<CardFile> card{fileOf("DSC00041.JPG", "jpeg 41", morning), fileOf("DSC00042.JPG", "jpeg 42", morning)};

    PipelineRoad road(DestinationKind::folder, temp.path());
    const fs::path day = road.folderRoot / "2024-05-10";
    fs::create_directories(day);
    std::ofstream(day / "DSC00041.JPG", std::ios::binary) << "jpeg 41";
    fs::last_write_time(day / "DSC00041.JPG",
                        fs::file_time_type::clock::from_sys(std::chrono::sys_time<std::chrono::microseconds>(
                            std::chrono::microseconds(morning.time_since_epoch().count()))));
    std::ofstream(day / "DSC00042.JPG", std::ios::binary) << "an edited copy";

    const RunOutcome run = road.run(cameraWithCard(made, DayKey{2024, 5, 10}, card), importEverything());
    ASSERT_FALSE(run.error);
    EXPECT_EQ(run.report->alreadyPresent, 1);
    ASSERT_EQ(run.report->imported.size(), 1u);
    EXPECT_EQ(run.report->imported[0].filename, "DSC00042.JPG");
    for (const LedgerRecord& record : road.records(*cameraWithCard(made, DayKey{2024, 5, 10}, card))) {
        EXPECT_EQ(record.flagged, record.fingerprint.filename == "DSC00042.JPG") << record.fingerprint.filename;
    }
    EXPECT_EQ(filesBelow(road.folderRoot),
              (std::set<std::string>{"2024-05-10/DSC00041.JPG", "2024-05-10/DSC00042 (2).JPG", "2024-05-10/DSC00042.JPG"}));
}

}  // namespace
}  // namespace tavo::testing
