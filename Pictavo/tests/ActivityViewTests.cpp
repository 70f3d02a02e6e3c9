// LogCapture first: Qt's `emit` macro would eat its members' names.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Views/ActivityView.hpp"
#include "Pictavo/Views/CountsGrid.hpp"
#include "Pictavo/Views/EmptyStateView.hpp"
#include "Pictavo/Views/ItemsList.hpp"
#include "Pictavo/Views/LivePhaseText.hpp"
#include "Pictavo/Views/LiveRow.hpp"
#include "Pictavo/Views/LiveRunDetail.hpp"
#include "Pictavo/Views/PastRunDetail.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::makeAsset;
using testing::makeDayGroup;
using testing::processEventsUntil;
using testing::saveScreenshot;

// Fixture shared by the view tests. Each test gets a fresh engine fixture holding one registered
// camera named "Studio", an ActivityModel over that engine, and a WindowOpener whose action
// records every opened window id in `opened`. `env` carries the model and the opener into each
// view, and tests add other models, such as settings, before they build a view.
class ActivityViewTest : public ::testing::Test {
protected:
    ActivityViewTest() {
        // The fake source is kept so it lives as long as the fixture; the store's front camera is
        // the one just registered, because the fixture starts with no other camera.
        source = fixture.registerCamera("Studio");
        camera = fixture.store->cameras().front();
        model = std::make_unique<ActivityModel>(*fixture.engine);
        // Rather than opening real windows, the opener's action appends each id, so a test checks
        // which windows were asked for, and in what order, by comparing `opened`.
        opener.setAction([this](const std::string& id) { opened.push_back(id); });
        env.activity = model.get();
        env.windowOpener = &opener;
    }

    // Builds a finished-looking run that ended (60 - finishedMinute) minutes before now and
    // started 75 seconds before that end. For example, finishedMinute 10 ends 50 minutes ago and
    // finishedMinute 40 ends 20 minutes ago, so a larger finishedMinute is a newer run. Bytes are
    // 24,000,000 per imported item, so 42 imported gives 1,008,000,000 bytes.
    RunRecord record(const std::string& runID, RunRecord::Kind kind, RunRecord::Outcome outcome, std::int64_t imported,
                     int finishedMinute) {
        const Date end = systemNow() - std::chrono::minutes(60 - finishedMinute);
        RunRecord run(runID, kind, camera.configuration.identity.ledgerKey(), "Studio", "test.destination|x",
                      "Test Destination", end - std::chrono::seconds(75), end, std::move(outcome));
        run.imported = imported;
        run.bytesTransferred = imported * 24'000'000;
        return run;
    }

    // Records four runs ending at minutes 10, 20, 30 and 40, so newest-first order is r4, r3, r2,
    // r1. Only r2 has items: one warning and one failure. Tests that select r2 wait for exactly
    // those two items to load.
    void seedHistory() {
        auto failed = record("r1", RunRecord::Kind::sync, RunRecord::Outcome::failed("The camera stopped answering."), 0, 10);
        fixture.history->record(failed, {});
        auto withProblems = record("r2", RunRecord::Kind::import, RunRecord::Outcome::finished(), 42, 20);
        withProblems.failures = 1;
        withProblems.warnings = 1;
        withProblems.alreadyPresent = 3;
        withProblems.cameraPowerOff = CameraPowerOff::turnedOff();
        // Item indexes 0 and 1 give the two items of r2 their order within the run.
        fixture.history->record(withProblems,
                                {RunItem{"r2", 0, RunItem::Kind::warning, "DSC01234.JPG",
                                         "Looks like a duplicate of an item already in Test Destination"},
                                 RunItem{"r2", 1, RunItem::Kind::failure, "DSC01240.ARW", "The camera stopped sending this file."}});
        auto revert = record("r3", RunRecord::Kind::revert, RunRecord::Outcome::finished(), 0, 30);
        revert.removed = 12;
        revert.kept = 30;
        fixture.history->record(revert, {});
        fixture.history->record(record("r4", RunRecord::Kind::sync, RunRecord::Outcome::finished(), 7, 40), {});
    }

    // Showing the view is what starts the model's history read, so this waits for loading to end
    // and then drains queued events so that list and detail reflect the loaded state.
    void show(ActivityView& view) {
        view.resize(ActivityView::defaultSize);
        view.show();
        ASSERT_TRUE(processEventsUntil([&] { return !model->isLoading(); }));
        testing::drainEvents();
    }

    // Header rows carry no item flags and come back bracketed by their text, for example "[Now]".
    // Run rows come back as the run id stored under Qt::UserRole + 1, so expected vectors mix both
    // forms.
    std::vector<QString> listTexts(ActivityView& view) {
        std::vector<QString> texts;
        auto* list = view.findChild<QListWidget*>("activityList");
        for (int i = 0; i < list->count(); ++i) {
            auto* item = list->item(i);
            texts.push_back(item->flags() == Qt::NoItemFlags ? "[" + item->text() + "]"
                                                              : item->data(Qt::UserRole + 1).toString());
        }
        return texts;
    }

    // The current page's object name tells which detail is showing, for example "noRunSelected",
    // "pastRunScroll", "pastRunDetail" or a live detail.
    QWidget* currentDetail(ActivityView& view) {
        return view.findChild<QStackedWidget*>("detailPane")->currentWidget();
    }

    testing::EngineFixture fixture;
    std::shared_ptr<testing::FakeCameraSource> source;
    // This starting value is replaced in the constructor by the camera the store holds.
    ConfiguredCamera camera{testing::makeCameraConfiguration(), SyncSettings{}, Date{}};
    std::unique_ptr<ActivityModel> model;
    WindowOpener opener;
    std::vector<std::string> opened;
    ViewEnvironment env;
};

// With no history at all, the placeholder is visible, the list is hidden and the detail pane shows
// its no-selection page. The size checks pin the smallest window the layout allows.
TEST_F(ActivityViewTest, EmptyWindowShowsNothingYetOrTheLoadError) {
    ActivityView view(env);
    show(view);
    auto* placeholder = view.findChild<EmptyStateView*>("nothingYet");
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->description(), ActivityView::nothingYetDescription);
    EXPECT_FALSE(view.findChild<QListWidget*>("activityList")->isVisible());
    EXPECT_EQ(currentDetail(view)->objectName(), "noRunSelected");
    saveScreenshot(view, "activity-empty");
    EXPECT_GE(view.minimumWidth(), 720);
    EXPECT_GE(view.minimumHeight(), 440);
}

// With history only, no section headers appear, and the newest run is selected automatically,
// which puts the past-run page into the detail pane.
TEST_F(ActivityViewTest, HistoryOnlyIsAFlatListNewestFirst) {
    seedHistory();
    ActivityView view(env);
    show(view);
    EXPECT_EQ(listTexts(view), (std::vector<QString>{"r4", "r3", "r2", "r1"}));
    EXPECT_EQ(model->selectedRunID(), "r4");
    EXPECT_EQ(currentDetail(view)->objectName(), "pastRunScroll");
}

// The later run goes straight into the history store, not through a model event, so it can only
// show up if the second show reads the history again.
TEST_F(ActivityViewTest, EachShowingReadsTheHistoryAgain) {
    ActivityView view(env);
    show(view);
    EXPECT_TRUE(view.findChild<EmptyStateView*>("nothingYet")->isVisible());
    view.hide();
    fixture.history->record(record("later", RunRecord::Kind::import, RunRecord::Outcome::finished(), 2, 30), {});
    show(view);
    EXPECT_EQ(listTexts(view), (std::vector<QString>{"later"}));
    EXPECT_EQ(model->selectedRunID(), "later");
}

TEST_F(ActivityViewTest, LiveRunsComeUnderNowAboveEarlier) {
    // A sync start seen before the view exists gives the model a live run, so the first show
    // already has a "Now" section.
    model->handle(EngineEvent::syncStarted(camera.id()));
    ActivityView view(env);
    show(view);
    const std::string liveID = model->liveRuns().front()->id();
    EXPECT_EQ(listTexts(view), (std::vector<QString>{"[Now]", QString::fromStdString(liveID)}));

    // A run recorded while a live run is still going adds an "Earlier" header below the live rows,
    // with the recorded run under it.
    model->handle(EngineEvent::runRecorded(record("r9", RunRecord::Kind::import, RunRecord::Outcome::finished(), 1, 50)));
    testing::drainEvents();
    EXPECT_EQ(listTexts(view), (std::vector<QString>{"[Now]", QString::fromStdString(liveID), "[Earlier]", "r9"}));
}

TEST_F(ActivityViewTest, ChoosingARowSelectsItAndShowsItsDetail) {
    seedHistory();
    ActivityView view(env);
    show(view);
    auto* list = view.findChild<QListWidget*>("activityList");
    // Row 2 is r2 because there are no headers and the order is r4, r3, r2, r1.
    list->setCurrentRow(2);  // r2
    ASSERT_EQ(model->selectedRunID(), "r2");
    // Items for a past run load asynchronously after selection, so the test waits until both items
    // of r2 have arrived before it inspects the items list.
    ASSERT_TRUE(processEventsUntil([&] { return model->items().size() == 2; }));
    testing::drainEvents();
    auto* detail = view.findChild<PastRunDetail*>("pastRunDetail");
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(detail->findChild<ItemsList*>("itemsList"), nullptr);
    EXPECT_EQ(detail->findChild<ItemsList*>("itemsList")->items().size(), 2u);
    saveScreenshot(view, "activity-history");

    // Clearing the list selection also clears the model's selected id, and the detail falls back
    // to the placeholder.
    list->clearSelection();
    EXPECT_FALSE(model->selectedRunID());
    EXPECT_EQ(currentDetail(view)->objectName(), "noRunSelected");

    // A selection that names no row shows the placeholder and stays as it is.
    model->setSelectedRunID("gone");
    EXPECT_EQ(currentDetail(view)->objectName(), "noRunSelected");
    EXPECT_EQ(model->selectedRunID(), "gone");
}

TEST_F(ActivityViewTest, CameraSettingsOpensTheSettingsWindow) {
    seedHistory();
    SettingsModel settings(*fixture.engine);
    // The selected camera is cleared first, so the expected camera id below can only come from the
    // button click.
    settings.setSelectedCameraID(std::nullopt);
    // Settings must be in the environment before the view is built for the camera settings button
    // to be wired to it.
    env.settings = &settings;
    ActivityView view(env);
    show(view);
    auto* button = view.findChild<QPushButton*>("cameraSettingsButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"settings"}));
    // At the camera's own form, not wherever Settings was left.
    EXPECT_EQ(settings.requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(settings.selectedCameraID(), camera.id());
    // The selected run is r4, a sync with 7 imported items, so its detail also offers review;
    // clicking it asks for the "sync" window.
    auto* review = view.findChild<QPushButton*>("reviewButton");
    ASSERT_NE(review, nullptr);
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(opened.back(), "sync");
}

// Cancel Sync on the selected live run: the sync's end comes before its
// import job's record. The detail follows that run into the history ("Sync
// cancelled", its one import) and never shows the run before it. A file name
// from the camera that holds a right-to-left override reads in the order of
// its characters, the override shown as "_" as in the destination folder.
TEST_F(ActivityViewTest, AfterCancelSyncTheDetailShowsTheCancelledRun) {
    seedHistory();
    ActivityView view(env);
    show(view);
    // The live run appears after the view is already showing, and selecting it by id makes the
    // live detail the current page.
    model->handle(EngineEvent::syncStarted(camera.id()));
    const auto run = model->liveRuns().front();
    model->setSelectedRunID(run->id());
    const auto job = SyncJob::make(camera.id(), SyncJob::Kind::sync, Date{});
    model->handle(EngineEvent::jobQueued(job));
    model->handle(EngineEvent::jobStarted(job));
    testing::drainEvents();
    ASSERT_NE(view.findChild<LiveRunDetail*>("liveRunDetail"), nullptr);

    // The summary's start lies 41 seconds before now, and wasCancelled marks how the sync ended.
    SyncSummary summary(systemNow() - std::chrono::seconds(41));
    summary.wasCancelled = true;
    summary.finishedAt = systemNow();
    model->handle(EngineEvent::syncFinished(camera.id(), summary));
    auto cancelled = record("cancelled", RunRecord::Kind::sync, RunRecord::Outcome::cancelled(), 1, 59);
    cancelled.failures = 1;
    const RunItem bidiName{"cancelled", 0, RunItem::Kind::failure, "rlo\u202eGPJ.exe", "The sync stopped before this file."};
    // The history store gets the record and its item before the model hears runRecorded, so the
    // item load triggered by the new selection finds the item.
    fixture.history->record(cancelled, {bidiName});
    model->handle(EngineEvent::runRecorded(cancelled));
    model->handle(EngineEvent::jobFinished(job, JobOutcome::cancelled()));
    // The wait on items shows that the detail has switched to the recorded run and loaded its one
    // item.
    ASSERT_TRUE(processEventsUntil([&] { return !model->items().empty(); }));
    testing::drainEvents();

    EXPECT_EQ(model->selectedRunID(), "cancelled");
    ASSERT_EQ(currentDetail(view)->objectName(), "pastRunDetail");
    auto* detail = view.findChild<QWidget*>("pastRunDetail");
    EXPECT_EQ(detail->findChild<QLabel*>("title")->text(), "Sync cancelled");
    QStringList shownTexts;
    for (auto* label : detail->findChildren<QLabel*>()) shownTexts << label->text();
    EXPECT_TRUE(shownTexts.contains("rlo_GPJ.exe")) << shownTexts.join(" | ").toStdString();
    // No shown label keeps the override character itself; the check prints the offending text when
    // it fails.
    for (const auto& text : shownTexts) EXPECT_FALSE(text.contains(QChar(0x202E))) << text.toStdString();
    saveScreenshot(view, "activity-after-cancel-sync");
}

TEST_F(ActivityViewTest, LiveDetailFollowsTheRunAndCancels) {
    // A day group of 10 assets supplies the assets that the progress events name.
    const auto day = makeDayGroup(DayKey{2025, 3, 7}, 10);
    model->handle(EngineEvent::syncStarted(camera.id()));
    const auto run = model->liveRuns().front();
    const auto job = SyncJob::make(camera.id(), SyncJob::Kind::sync, Date{});
    model->handle(EngineEvent::jobQueued(job));
    model->handle(EngineEvent::jobStarted(job));
    model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(3, 10, 1)));
    // Three delivered files make the "Imported" count 3. The warning and the download of a fourth
    // file add no import.
    for (const auto* name : {"DSC01001.JPG", "DSC01002.JPG", "DSC01003.JPG"}) {
        model->handle(EngineEvent::jobProgress(
            job, ImportEvent::delivered(makeAsset(name, day, 12'000'000), DeliveryReceipt{})));
    }
    model->handle(EngineEvent::jobProgress(
        job, ImportEvent::warning(ImportWarning{UUID::random(), makeAsset("DSC01002.JPG", day), "Looks like a duplicate"})));
    model->handle(EngineEvent::jobProgress(
        job, ImportEvent::downloading(makeAsset("DSC01004.ARW", day, 30'000'000), TransferProgress{15'000'000, 30'000'000})));
    // History is seeded after the live events, yet the live run is still the one selected when the
    // view shows.
    seedHistory();

    ActivityView view(env);
    show(view);
    ASSERT_EQ(model->selectedRunID(), run->id());
    auto* detail = view.findChild<LiveRunDetail*>("liveRunDetail");
    ASSERT_NE(detail, nullptr);
    auto* cancel = detail->findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel Sync");
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(detail->findChild<CountsGrid*>("countsGrid")->shownRows()[0], (CountRow{"Imported", "3"}));
    saveScreenshot(view, "activity-live-run");

    // The engine is switched on before the click so the cancel request goes through the running
    // engine.
    fixture.engine->setEnabled(true);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(run->isCancelling());
    // Once a cancel is requested the button is disabled, so a second click sends nothing.
    EXPECT_FALSE(cancel->isEnabled());

    // The tally goes on while the phase stays "Stopping…".
    model->handle(EngineEvent::jobProgress(job, ImportEvent::delivered(makeAsset("DSC01004.ARW", day, 1), DeliveryReceipt{})));
    EXPECT_EQ(detail->findChild<CountsGrid*>("countsGrid")->shownRows()[0], (CountRow{"Imported", "4"}));
}

TEST_F(ActivityViewTest, CancelStaysInSightAtTheDefaultSizeHoweverManyFilesAreListed) {
    // Forty assets in the day and fifteen duplicate warnings named DSC01100.JPG to DSC01114.JPG
    // make a long file list in the live detail.
    const auto day = makeDayGroup(DayKey{2025, 3, 7}, 40);
    model->handle(EngineEvent::syncStarted(camera.id()));
    const auto job = SyncJob::make(camera.id(), SyncJob::Kind::sync, Date{});
    model->handle(EngineEvent::jobQueued(job));
    model->handle(EngineEvent::jobStarted(job));
    model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(3, 40, 0)));
    for (int i = 0; i < 15; ++i) {
        const auto name = "DSC0" + std::to_string(1100 + i) + ".JPG";
        model->handle(EngineEvent::jobProgress(
            job, ImportEvent::warning(ImportWarning{UUID::random(), makeAsset(name, day), "Looks like a duplicate"})));
    }
    ActivityView view(env);
    show(view);
    ASSERT_EQ(view.size(), ActivityView::defaultSize);
    auto* cancel = view.findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisibleTo(&view));
    // The button's rectangle, mapped into view coordinates, must lie wholly inside the view at the
    // default size, not merely be visible somewhere in a scroll area.
    const QRect inView(cancel->mapTo(&view, QPoint(0, 0)), cancel->size());
    EXPECT_TRUE(view.rect().contains(inView)) << inView.y() << "+" << inView.height() << " of " << view.height();
    saveScreenshot(view, "activity-live-run-many-files");
}

TEST_F(ActivityViewTest, ReviewInProgressShowsOnlyItsPhaseLine) {
    // Queuing a revert job alone is enough to create a live run of kind revert. The detail is
    // built directly from that run and the model, without a view.
    model->handle(EngineEvent::jobQueued(SyncJob::make(camera.id(), SyncJob::Kind::revert, Date{})));
    LiveRunDetail detail(model->liveRuns().front(), model.get());
    EXPECT_EQ(detail.findChild<QLabel*>("title")->text(), "Review in progress");
    EXPECT_EQ(detail.findChild<QPushButton*>("cancelButton"), nullptr);
    EXPECT_EQ(detail.findChild<CountsGrid*>("countsGrid"), nullptr);
    EXPECT_NE(detail.findChild<QWidget*>("livePhaseLine"), nullptr);
}

TEST_F(ActivityViewTest, PastRunDetailOffersWhatTheRunAllows) {
    // Each case says whether the camera is known and which of the review button, settings button
    // and "camera gone" note must appear.
    struct Case {
        RunRecord run;
        bool cameraKnown;
        bool review, settings, note;
    };
    auto revert = record("v", RunRecord::Kind::revert, RunRecord::Outcome::finished(), 0, 1);
    // An import with items imported offers review, an import with none does not, and a revert
    // never does. A run whose camera is unknown offers neither button and shows the note instead.
    const std::vector<Case> cases = {
        {record("a", RunRecord::Kind::import, RunRecord::Outcome::finished(), 3, 1), true, true, true, false},
        {record("b", RunRecord::Kind::import, RunRecord::Outcome::finished(), 0, 1), true, false, true, false},
        {revert, true, false, true, false},
        {record("c", RunRecord::Kind::sync, RunRecord::Outcome::finished(), 3, 1), false, false, false, true},
    };
    for (const auto& c : cases) {
        std::optional<std::pair<UUID, std::string>> reviewed;
        std::optional<UUID> settingsFor;
        // The two actions record what they were called with, so the clicks below can be checked
        // against the camera's id and the run id.
        PastRunDetail::Actions actions{[&](const UUID& id, const std::string& runID) { reviewed = {id, runID}; },
                                       [&](const UUID& id) { settingsFor = id; }};
        // No items are passed, so no case shows an items list; the camera goes in only when the
        // case marks it as known.
        PastRunDetail detail(c.run, {}, c.cameraKnown ? std::optional(camera) : std::nullopt, actions);
        auto* review = detail.findChild<QPushButton*>("reviewButton");
        auto* settings = detail.findChild<QPushButton*>("cameraSettingsButton");
        EXPECT_EQ(review != nullptr, c.review) << c.run.runID;
        EXPECT_EQ(settings != nullptr, c.settings) << c.run.runID;
        EXPECT_EQ(detail.findChild<QLabel*>("cameraGoneNote") != nullptr, c.note) << c.run.runID;
        EXPECT_EQ(detail.findChild<ItemsList*>("itemsList"), nullptr);
        if (review) {
            EXPECT_EQ(review->text().toStdString(), "Review This Import\xE2\x80\xA6");
            EXPECT_EQ(review->toolTip().toStdString(),
                      "Choose which days of this import to keep; the rest are removed from Test Destination.");
            QTest::mouseClick(review, Qt::LeftButton);
            EXPECT_EQ(reviewed, (std::pair<UUID, std::string>{camera.id(), c.run.runID}));
        }
        if (settings) {
            QTest::mouseClick(settings, Qt::LeftButton);
            EXPECT_EQ(settingsFor, camera.id());
        }
    }

    const auto failed = record("f", RunRecord::Kind::sync, RunRecord::Outcome::failed("The card was removed."), 0, 1);
    // A failed run with empty actions still shows its title and failure message. The message can
    // be selected with the mouse, and the third counts row names the destination.
    PastRunDetail detail(failed, {}, camera, {});
    EXPECT_EQ(detail.findChild<QLabel*>("title")->text(), "Sync failed");
    EXPECT_EQ(detail.findChild<QLabel*>("failureMessage")->text(), "The card was removed.");
    EXPECT_TRUE(detail.findChild<QLabel*>("failureMessage")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(detail.findChild<CountsGrid*>("countsGrid")->shownRows()[2].label, "Already in Test Destination");
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The phase text keeps a fixed 160 by 32 size. It starts with the waiting message and, after a
// long delivered name, keeps the whole name in fullText while showing at most two lines.
TEST(LivePhaseTextTest, KeepsItsHeightAndCutsLongTextsAfterTwoLines) {
    const ConfiguredCamera camera{testing::makeCameraConfiguration("Studio"), SyncSettings{}, Date{}};
    auto run = std::make_shared<LiveRun>(camera, "Photos", RunRecord::Kind::import, Date{});
    LivePhaseText text(run);
    text.resize(160, 32);
    EXPECT_EQ(text.height(), 32);
    EXPECT_EQ(text.text().toStdString(), "Waiting for another job to finish\xE2\x80\xA6");

    // A 120-character name plus ".JPG" is far wider than 160 pixels, so the shown text is cut, and
    // its second line ends with QChar 0x2026.
    const std::string longName(120, 'X');
    run->apply(ImportEvent::delivered(testing::makeAsset(longName + ".JPG", testing::makeDayGroup(DayKey{2025, 3, 7})),
                                      DeliveryReceipt{}));
    EXPECT_EQ(text.fullText().toStdString(), longName + ".JPG");
    const QStringList lines = text.text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The height stays at 32 after the longer text, so the widget does not grow with the file
    // name.
    EXPECT_EQ(text.height(), 32);
}

}  // namespace
}  // namespace tavo
