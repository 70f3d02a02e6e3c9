// Names the camera supplies, drawn by the windows while a real import runs:
// a file name that carries a right-to-left override reads in the order of its
// characters everywhere, as the destination's copy is named, never reversed.
#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Views/ActivityView.hpp"
#include "Pictavo/Views/LiveRow.hpp"
#include "Pictavo/Views/LiveRunDetail.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/support/RealCameraRoad.hpp"
#include "Pictavo/tests/support/RealRoadModels.hpp"
#include "Pictavo/tests/support/RealRoadWindows.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "TavoService/SyncEngine.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

#include <atomic>
#include <set>
#include <thread>

namespace tavo::testing {
namespace {

// The video's name on the card: "VID", U+202E (right-to-left override), "gpj.MP4".
const std::string kOverridden = "VID\u202Egpj.MP4";
// As the characters stand, the override made visible.
const std::string kAsShown = "VID_gpj.MP4";
// What the override would make of it: an MP4 that reads as a JPEG.
const std::string kReversed = "VID4PM.jpg";

// Every text the live views draw, looked at after each change of what they
// show: the Activity window (live row and, with the live run selected, its
// detail) and the menu-bar panel. The first time a window shows the video's
// name, it is photographed.
class LiveTextWatch {
public:
    LiveTextWatch(RealRoadModels& models, RealRoadWindows& windows) : models_(models), windows_(windows) {
        QObject::connect(models.activity.get(), &ActivityModel::changed, &context_, [this] { look(); });
        QObject::connect(models.menuBar.get(), &MenuBarModel::changed, &context_, [this] { look(); });
    }

    // Texts seen that carry a bidirectional or control character, or read reversed.
    std::set<std::string> unsafe;
    bool activityShowed = false;
    bool detailShowed = false;
    bool panelShowed = false;

private:
    void look() {
        // A live run met for the first time: follow its phases and show its detail.
        for (const auto& run : models_.activity->liveRuns()) {
            if (!followed_.insert(run->id()).second) continue;
            QObject::connect(run.get(), &LiveRun::changed, &context_, [this] { look(); });
            models_.activity->setSelectedRunID(run->id());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget* window : {static_cast<QWidget*>(&windows_.activity()), static_cast<QWidget*>(&windows_.panel())}) {
            for (const auto& text : RealRoadWindows::visibleTexts(*window)) {
                if (text.find("\u202E") != std::string::npos || text.find(kReversed) != std::string::npos) unsafe.insert(text);
            }
        }
        for (auto* row : windows_.activity().findChildren<LiveRow*>()) {
            if (row->isVisible()) check(*row, windows_.activity(), activityShowed, "camera-text-road-activity-row");
        }
        for (auto* detail : windows_.activity().findChildren<LiveRunDetail*>()) {
            if (detail->isVisible()) check(*detail, windows_.activity(), detailShowed, "camera-text-road-activity-detail");
        }
        check(windows_.panel(), windows_.panel(), panelShowed, "camera-text-road-panel");
    }

    // The first time `part` of `window` shows the video's name, `window` is photographed.
    static void check(QWidget& part, QWidget& window, bool& showed, const char* screenshot) {
        if (showed || !RealRoadWindows::showsPart(part, kAsShown)) return;
        showed = true;
        saveScreenshot(window, QString::fromLatin1(screenshot));
    }

    RealRoadModels& models_;
    RealRoadWindows& windows_;
    QObject context_;
    std::set<std::string> followed_;
};

// Imports the whole card as the first import does, off the main thread as
// the engine's work runs in the program, so the windows follow it event by
// event; true once the run is recorded and Activity shows no live run.
bool importOffTheMainThread(RealCameraRoad& road, RealRoadModels& models) {
    SyncEngine& engine = road.engine();
    const UUID camera = road.cameraID();
    std::atomic<bool> finished{false};
    std::jthread importer([&] {
        engine.connect(camera);
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        auto stream = engine.runImport(camera, options, RunRecord::Kind::import);
        while (stream.next()) {
        }
        engine.disconnect(camera);
        finished = true;
    });
    return processEventsUntil(
        [&] { return finished.load() && models.activity->liveRuns().empty() && !models.activity->runs().empty(); },
        std::chrono::seconds(180));
}

TEST(CameraTextRoad, AFileNameWithABidiOverrideReadsAsItsCharactersStandInEveryLiveView) {
    RealCameraRoad road({"--generate", "2", "--file-size", "200000", "--hostile-names"}, "road-camera-text");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    LiveTextWatch watch(models, windows);

    ASSERT_TRUE(importOffTheMainThread(road, models));

    EXPECT_TRUE(watch.unsafe.empty()) << *watch.unsafe.begin();
    EXPECT_TRUE(watch.activityShowed) << "Activity never showed " << kAsShown;
    EXPECT_TRUE(watch.detailShowed) << "the live detail never showed " << kAsShown;
    EXPECT_TRUE(watch.panelShowed) << "the panel never showed " << kAsShown;

    // The destination named its copy the same way.
    bool copied = false;
    for (const auto& file : road.importedFiles()) copied = copied || file.filename().string().find(kAsShown) != std::string::npos;
    EXPECT_TRUE(copied);
    for (const auto& file : road.importedFiles()) EXPECT_EQ(file.string().find(kOverridden), std::string::npos) << file;
}

// A message about a file that names it (here the transfer's failure: the
// camera announces more bytes than it sends) carries the camera's name too:
// Activity's list of files worth a look draws it in the order of its
// characters, while the run goes and once it is recorded.
TEST(CameraTextRoad, AnItemMessageThatNamesTheFileReadsAsItsCharactersStand) {
    auto arguments = RealCameraRoad::manifestCard("overridden-item", {"2024-05-01/" + kOverridden + " 200000 20240501T100000"});
    arguments.push_back("--wrong-sizes");
    RealCameraRoad road(arguments, "road-camera-text-items");
    if (!road.ready()) GTEST_SKIP() << road.unavailable();
    RealRoadModels models(road.engine());
    RealRoadWindows windows(models);
    LiveTextWatch watch(models, windows);
    ASSERT_TRUE(importOffTheMainThread(road, models));

    // The recorded run is selected; its one item is the video's failure, whose
    // message names the video as the camera did.
    auto& activity = *models.activity;
    const RunRecord run = activity.runs().front();
    EXPECT_EQ(run.failures, 1);
    ASSERT_TRUE(processEventsUntil([&] { return activity.selectedRunID() == run.runID && activity.items().size() == 1; },
                                   std::chrono::seconds(30)));
    ASSERT_NE(activity.items().front().message.find(kOverridden), std::string::npos) << activity.items().front().message;

    // What Activity gives its list to draw.
    const auto lines = pastRunItemLines(activity.items());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().message.find(kAsShown), std::string::npos) << lines.front().message;
    EXPECT_EQ(replacingUnsafeNameCharacters(lines.front().message, "_"), lines.front().message);
    // ... and what the window draws.
    drainEvents();
    auto* detail = windows.activity().findChild<QScrollArea*>("pastRunScroll");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(RealRoadWindows::showsPart(*detail, lines.front().message)) << lines.front().message;
    for (const auto& text : RealRoadWindows::visibleTexts(windows.activity())) {
        EXPECT_EQ(replacingUnsafeNameCharacters(text, "_"), text);
    }
    // The live list showed the failure the same way while the run went.
    EXPECT_TRUE(watch.unsafe.empty()) << *watch.unsafe.begin();
    saveScreenshot(windows.activity(), "road-camera-text-items-activity");
}

}  // namespace
}  // namespace tavo::testing
