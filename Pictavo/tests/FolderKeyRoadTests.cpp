// The folder destination on the real road: the simulated camera through the
// SDK core and our plug-in, the engine and its SQLite ledger. Each delivered
// file keeps its import key, so a second body of the same model whose files
// share names and sizes with the first's still gets its own files imported,
// and a camera whose ledger was lost finds its files again, also after a
// change of time zone.
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/support/RealCameraRoad.hpp"

#include "TavoRuntime/Calendar.hpp"

#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* firstBody = "02:00:5E:10:00:48";
constexpr const char* secondBody = "02:00:5E:10:00:49";

// Every file below the folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(folder).string());
    }
    return found;
}

// One import of the camera's whole card into `folder`, on a road of its own
// (so with a fresh ledger): the run's record, or why no camera could be had.
struct RoadImport {
    std::optional<std::string> unavailable;
    std::optional<RunRecord> run;
};

RoadImport importInto(const fs::path& folder, const std::vector<std::string>& card, const std::string& name, const std::string& mac) {
    RealCameraRoad road(card, name, RealCameraRoad::Setup{mac, folder});
    if (!road.ready()) return RoadImport{road.unavailable(), std::nullopt};
    const auto runID = road.importEverything();
    return RoadImport{std::nullopt, runID ? road.ledger()->run(*runID) : std::nullopt};
}

class FolderKeyRoad : public ::testing::Test {
protected:
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }
    const fs::path pictures = camsim::testing::freshDir("folder-key-pictures");
};

// Clocks never set: the camera lists no capture time, and every undated file
// goes to one folder.
TEST_F(FolderKeyRoad, TwoBodiesUndatedFilesOfOneNameAndSizeAreEachImportedOnce) {
    Calendar::setCurrentTimeZone("Europe/Berlin");
    const auto card = RealCameraRoad::manifestCard(
        "folder-key-undated", {"2024-05-01/DSC00001.ARW 100000 -", "2024-05-01/DSC00002.ARW 120000 -"});

    const RoadImport first = importInto(pictures, card, "folder-key-first", firstBody);
    if (first.unavailable) GTEST_SKIP() << *first.unavailable;
    ASSERT_TRUE(first.run);
    EXPECT_EQ(first.run->imported, 2);
    const RoadImport second = importInto(pictures, card, "folder-key-second", secondBody);
    ASSERT_TRUE(second.run) << second.unavailable.value_or("");
    EXPECT_EQ(second.run->imported, 2);
    EXPECT_EQ(second.run->alreadyPresent, 0);
    const std::set<std::string> stored{"Undated/DSC00001 (2).ARW", "Undated/DSC00001.ARW", "Undated/DSC00002 (2).ARW",
                                       "Undated/DSC00002.ARW"};
    EXPECT_EQ(filesBelow(pictures), stored);

    // Each body with its ledger lost.
    for (const auto& [mac, name] : {std::pair{firstBody, "folder-key-first-again"}, std::pair{secondBody, "folder-key-second-again"}}) {
        SCOPED_TRACE(name);
        const RoadImport again = importInto(pictures, card, name, mac);
        ASSERT_TRUE(again.run) << again.unavailable.value_or("");
        EXPECT_EQ(again.run->imported, 0);
        EXPECT_EQ(again.run->alreadyPresent, 2);
    }
    EXPECT_EQ(filesBelow(pictures), stored);
}

// The camera lists its times without a zone and they are read in the
// computer's current one: after a change of zone each capture is another
// instant, hours from the date its file was given.
TEST_F(FolderKeyRoad, AfterAChangeOfTimeZoneALostLedgerImportsNothingAgain) {
    const auto card = RealCameraRoad::manifestCard(
        "folder-key-zones", {"2024-05-10/DSC00031.JPG 90000 20240510T001000", "2024-05-10/DSC00032.JPG 90000 20240510T090500",
                             "2024-05-10/DSC00033.ARW 150000 20240510T235000"});
    Calendar::setCurrentTimeZone("Europe/Berlin");
    const RoadImport atHome = importInto(pictures, card, "folder-key-home", firstBody);
    if (atHome.unavailable) GTEST_SKIP() << *atHome.unavailable;
    ASSERT_TRUE(atHome.run);
    EXPECT_EQ(atHome.run->imported, 3);
    const std::set<std::string> stored = filesBelow(pictures);
    EXPECT_EQ(stored.size(), 3u);

    Calendar::setCurrentTimeZone("America/New_York");
    const RoadImport abroad = importInto(pictures, card, "folder-key-abroad", firstBody);
    ASSERT_TRUE(abroad.run) << abroad.unavailable.value_or("");
    EXPECT_EQ(abroad.run->imported, 0);
    EXPECT_EQ(abroad.run->alreadyPresent, 3);
    EXPECT_EQ(filesBelow(pictures), stored);
}

}  // namespace
}  // namespace tavo::testing
