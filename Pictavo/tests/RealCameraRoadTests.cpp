// The real road itself: the simulated camera, the SDK core with our plug-in,
// the engine, the SQLite history and the folder destination work together, so
// the tests built on it start from a program that imports.
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/support/RealCameraRoad.hpp"
#include "Pictavo/tests/support/RealRoadModels.hpp"
#include "Pictavo/tests/support/RealRoadWindows.hpp"
#include "Pictavo/Views/ActivityView.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

TEST(RealCameraRoad, AFirstImportDeliversTheCardIntoTheFolderAndIsRecorded) {
    RealCameraRoad road({"--generate", "3", "--file-size", "200000"}, "road-first-import");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();

    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    const auto runID = road.importEverything();
    ASSERT_TRUE(runID.has_value());
    EXPECT_EQ(road.importedFiles().size(), 3u);
    const auto run = road.ledger()->run(*runID);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome.caseOf(), RunRecord::Outcome::Case::finished);
    EXPECT_EQ(run->imported, 3);
    EXPECT_EQ(run->bytesTransferred, 600000);
    EXPECT_EQ(run->cameraName, RealCameraRoad::cameraName);
    // The application's models hear of it.
    EXPECT_TRUE(processEventsUntil([&] { return !models.activity->runs().empty(); }));
    EXPECT_EQ(models.activity->runs().front().runID, *runID);
    EXPECT_TRUE(processEventsUntil([&] { return RealRoadWindows::shows(windows.activity(), "Import"); }));
    saveScreenshot(windows.activity(), "road-first-import-activity");
}

}  // namespace
}  // namespace tavo::testing
