/*
 * Builds the sync window's Qt panes directly and checks them through child widgets found by object
 * name. Tests click with QTest and read texts, visibility, properties and sizes. For the day
 * chooser they watch how a DaySelection passed by reference is rewritten as rows, segments,
 * checkboxes and presets are used. The DayChooser fixture pins the time zone and uses a manual
 * clock so date presets are predictable, and two tests save screenshots of laid-out panes.
 */
#include "Pictavo/Models/FingerprintText.hpp"
#include "Pictavo/Views/DayChooser.hpp"
#include "Pictavo/Views/DayRow.hpp"
#include "Pictavo/Views/FailurePane.hpp"
#include "Pictavo/Views/StepStrip.hpp"
#include "Pictavo/Views/SummaryPane.hpp"
#include "Pictavo/Views/SyncProgressView.hpp"
#include "Pictavo/Views/TrustPane.hpp"
#include "Pictavo/Views/WorkingPane.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::saveScreenshot;

// Looks a child up by object name and records a non-fatal failure when it is missing; the null it
// then returns must be checked or asserted by the caller.
template <class T>
T* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// An absent label yields an empty string, so the comparison fails instead of crashing.
QString labelText(QWidget& parent, const char* name) {
    auto* l = child<QLabel>(parent, name);
    return l ? l->text() : QString();
}

// stateOf marks steps before current as done, the current one as current or failed, and later ones
// as upcoming. A current past the end makes every step done, even with the failed flag. Each step
// group exposes its state as the enum's integer in the stepState property, and three steps get two
// connectors.
TEST(StepStrip, StatesOfEachStep) {
    using S = StepStrip::StepState;
    const struct {
        std::size_t current;
        bool failed;
        std::vector<S> states;
    } cases[] = {
        {0, false, {S::current, S::upcoming, S::upcoming}},
        {1, false, {S::done, S::current, S::upcoming}},
        {2, true, {S::done, S::done, S::failed}},
        {3, false, {S::done, S::done, S::done}},  // past the end: every step done
        {7, true, {S::done, S::done, S::done}},
    };
    for (const auto& c : cases) {
        StepStrip strip({"Connect", "Choose", "Import"}, c.current, c.failed);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(StepStrip::stateOf(i, c.current, c.failed), c.states[i]) << c.current << " step " << i;
            auto* group = strip.findChild<QWidget*>(QStringLiteral("step%1").arg(i));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->property("stepState").toInt(), static_cast<int>(c.states[i]));
        }
        EXPECT_EQ(strip.findChildren<QWidget*>("stepConnector").size(), 2);
    }
    EXPECT_STREQ(StepStrip::symbolOf(S::failed), "xmark.circle.fill");
    EXPECT_STREQ(StepStrip::symbolOf(S::done), "checkmark.circle.fill");
}

// Connectors sit only between steps, so one step has none and an empty strip has neither
// connectors nor step groups.
TEST(StepStrip, ConnectorsBetweenStepsOnly) {
    EXPECT_TRUE(StepStrip({"Only"}, 0, false).findChildren<QWidget*>("stepConnector").isEmpty());
    StepStrip empty({}, 0, false);
    EXPECT_TRUE(empty.findChildren<QWidget*>("stepConnector").isEmpty());
    EXPECT_EQ(empty.findChild<QWidget*>("step0"), nullptr);
}

// With no fraction the bar's maximum is 0, the busy indicator. The detail label holds a single
// space, and the counts row and hint stay hidden.
TEST(WorkingPane, BarSpinnerDetailCountsAndHint) {
    WorkingPane pane(WorkingPane::Values{"Connecting\u2026", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    auto* bar = child<QProgressBar>(pane, "progressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 0);  // no fraction: the busy indicator
    EXPECT_EQ(labelText(pane, "progressDetail"), " ");  // the line keeps its place
    EXPECT_TRUE(child<QWidget>(pane, "countsRow")->isHidden());
    EXPECT_TRUE(child<QLabel>(pane, "hint")->isHidden());

    // A fraction of 0 gives a determinate bar, and an empty list of cells still shows the counts
    // row, just with no cells in it.
    pane.setValues(WorkingPane::Values{"IMG_0001.ARW", 0.0, "0 of 40", std::vector<CountCell>{}, "You can close this window."});
    EXPECT_GT(bar->maximum(), 0);  // a fraction of 0 still draws the (empty) bar
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(labelText(pane, "progressDetail"), "0 of 40");
    EXPECT_FALSE(child<QWidget>(pane, "countsRow")->isHidden());  // present but empty: an empty row
    EXPECT_EQ(pane.findChildren<QLabel*>("countValue").size(), 0);
    EXPECT_FALSE(child<QLabel>(pane, "hint")->isHidden());

    pane.setValues(WorkingPane::Values{"IMG_0001.ARW", 0.5, "20 of 40",
                                       std::vector<CountCell>{{"Added", "20"}, {"Skipped", "0"}, {"Transferred", "1 MB"}},
                                       std::nullopt});
    // The fraction is scaled to the bar's maximum, so 0.5 sets half of it.
    EXPECT_EQ(bar->value(), bar->maximum() / 2);
    const auto labels = pane.findChildren<QLabel*>("countLabel");
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "Added");
    EXPECT_EQ(labels[2]->text(), "Transferred");
    EXPECT_TRUE(child<QLabel>(pane, "hint")->isHidden());

    // A long hint is never cut: the label is as tall as its wrapped text.
    std::string longHint;
    // Twelve repeats of the sentence make the hint wrap onto more than four lines at 460 points.
    for (int i = 0; i < 12; ++i) longHint += "You can close this window and the import carries on. ";
    pane.setValues(WorkingPane::Values{"x", std::nullopt, std::nullopt, std::nullopt, longHint});
    auto* hint = child<QLabel>(pane, "hint");
    EXPECT_GE(hint->minimumHeight(), hint->heightForWidth(460));
    EXPECT_GT(hint->minimumHeight(), QFontMetrics(hint->font()).height() * 4);
}

// twoLines leaves text that fits unchanged; sixty words at 200 points are cut to exactly two
// lines, ending in an ellipsis.
TEST(WorkingPane, PhaseTextIsCutAtTwoLines) {
    const QFont font;
    const QString shortText = "Looking at 2026-03-01 (1 of 4)\u2026";
    EXPECT_EQ(SyncProgressView::twoLines(shortText, font, 460), shortText);
    QString longText;
    for (int i = 0; i < 60; ++i) longText += "word ";
    const QString cut = SyncProgressView::twoLines(longText, font, 200);
    EXPECT_EQ(cut.count('\n'), 1);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

// Without an action no button exists; the title is fixed, and the message can be selected with the
// mouse.
TEST(FailurePane, ActionButtonOnlyWhenGiven) {
    FailurePane plain("The camera did not answer.", std::nullopt);
    EXPECT_EQ(plain.findChild<QPushButton*>(), nullptr);
    EXPECT_EQ(labelText(plain, "failureTitle"), "That did not work");
    auto* message = child<QLabel>(plain, "failureMessage");
    EXPECT_EQ(message->text(), "The camera did not answer.");
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A message of several sentences wraps within 460 points and keeps its full height.
    FailurePane wordy("The camera stopped answering while a file was copied. Check that it is switched on and on the same "
                      "network, then try again. Files copied so far stay where they are.",
                      std::nullopt);
    auto* long_ = child<QLabel>(wordy, "failureMessage");
    EXPECT_LE(long_->width(), 460);
    EXPECT_GE(long_->minimumHeight(), long_->heightForWidth(460));
    EXPECT_GT(long_->heightForWidth(460), QFontMetrics(long_->font()).height() * 2);

    // The action's callback runs once per click.
    int runs = 0;
    FailurePane withAction("Credentials are missing.", FailurePane::Action{"Open Camera Settings\u2026", [&] { ++runs; }});
    auto* button = child<QPushButton>(withAction, "failureAction");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open Camera Settings\u2026");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

// The fingerprint text is shown unaltered, including the dash, mixed case and double space, and
// can be selected for copying.
TEST(TrustPane, ShowsTheFingerprintCharacterForCharacter) {
    const std::string fingerprint = "SHA256:aB3+/xYz09 \u2014 mixed CASE  spaces";
    TrustPane pane("Camera", fingerprint);
    EXPECT_EQ(labelText(pane, "paneTitle"), "Verify Camera");
    EXPECT_EQ(labelText(pane, "fingerprint").toStdString(), fingerprint);
    EXPECT_TRUE(child<QLabel>(pane, "fingerprint")->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// fingerprintAsShownOnCamera adds the "SHA256:" label when absent and leaves an already labelled
// value or an empty string as it is. TrustPane shows the same result.
TEST(TrustPane, PutsBackTheLabelTheCameraShowsBeforeTheDigest) {
    const struct {
        const char* presented;
        const char* shown;
    } cases[] = {
        {"Zq9+presented/Key", "SHA256:Zq9+presented/Key"},  // what the camera link reports
        {"SHA256:Zq9+presented/Key", "SHA256:Zq9+presented/Key"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fingerprintAsShownOnCamera(c.presented), c.shown) << c.presented;
        TrustPane pane("Camera", c.presented);
        EXPECT_EQ(labelText(pane, "fingerprint").toStdString(), c.shown) << c.presented;
    }
}

// Pins the time zone to UTC for each test and clears it afterwards; the manual clock stands still,
// so presets resolve to fixed dates.
class DayChooserTest : public ::testing::Test {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("UTC"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(dateFromSecondsSince1970(1'773'000'000));

    // Five days, from 5 down to 1 February 2026. Day d has d items, d million bytes and one file
    // name, so day 4 has 4 items and 4,000,000 bytes.
    static DayChooser::Content fiveDays() {
        DayChooser::Content content;
        for (int d = 5; d >= 1; --d) {
            content.days.push_back(DaySummary{DayKey{2026, 2, d}, d, d * 1'000'000, {"IMG_" + std::to_string(d) + ".JPG"}});
        }
        content.destinationName = "Archive";
        return content;
    }
    // Reads each row's included state in findChildren order.
    static std::vector<bool> included(DayChooser& chooser) {
        std::vector<bool> states;
        for (auto* row : chooser.findChildren<DayRow*>()) states.push_back(row->included());
        return states;
    }
    // Segment 0 is everything, 1 is from a date and 2 is chosen days, as the tests below use them.
    static void clickSegment(DayChooser& chooser, int index) {
        QTest::mouseClick(chooser.findChild<QPushButton*>(QStringLiteral("modeSegment%1").arg(index)), Qt::LeftButton);
    }
};

// Building the chooser replaces the chosen days with every listed day, overriding the earlier
// single choice, while the mode is kept.
TEST_F(DayChooserTest, ShowingThePaneChoosesEveryListedDay) {
    DaySelection selection;
    selection.mode = DaySelection::Mode::days;
    selection.chosenDays = {DayKey{2026, 2, 1}};
    DayChooser chooser(fiveDays(), selection, clock);
    EXPECT_EQ(selection.chosenDays.size(), 5u);
    EXPECT_EQ(selection.mode, DaySelection::Mode::days);  // mode and date stay
    EXPECT_EQ(chooser.findChild<QLabel*>("chosenCount")->text(), "5 of 5 chosen");
}

// In the default everything mode a row click changes nothing and emits no selectionChanged.
TEST_F(DayChooserTest, RowsToggleOnlyInChosenDaysMode) {
    DaySelection selection;
    DayChooser chooser(fiveDays(), selection, clock);
    chooser.resize(560, 400);
    int changes = 0;
    QObject::connect(&chooser, &DayChooser::selectionChanged, [&] { ++changes; });

    auto rows = chooser.findChildren<DayRow*>();
    ASSERT_EQ(rows.size(), 5);
    QTest::mouseClick(rows[1], Qt::LeftButton);  // mode everything: nothing happens
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selection.chosenDays.size(), 5u);

    clickSegment(chooser, 2);
    EXPECT_EQ(selection.mode, DaySelection::Mode::days);
    // Rows are looked up again after the mode switch; clicking the second row then drops day 4.
    rows = chooser.findChildren<DayRow*>();
    QTest::mouseClick(rows[1], Qt::LeftButton);
    testing::drainEvents();
    EXPECT_EQ(selection.chosenDays.size(), 4u);
    EXPECT_FALSE(selection.chosenDays.contains(DayKey{2026, 2, 4}));
    EXPECT_EQ(included(chooser), (std::vector<bool>{true, false, true, true, true}));

    // The row's checkbox does the same.
    QTest::mouseClick(rows[1]->findChild<QCheckBox*>("dayCheck"), Qt::LeftButton);
    EXPECT_EQ(selection.chosenDays.size(), 5u);
}

// The allDays checkbox is checked while every day is chosen, and its tooltip names what a click
// would do; unchecking it empties the choice.
TEST_F(DayChooserTest, AllDaysCheckboxAndCount) {
    DaySelection selection;
    selection.mode = DaySelection::Mode::days;
    DayChooser chooser(fiveDays(), selection, clock);
    auto* all = chooser.findChild<QCheckBox*>("allDays");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(all->toolTip(), "Turn every day off");

    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(selection.chosenDays.empty());
    auto rows = chooser.findChildren<DayRow*>();
    // Picking rows 0 and 3 chooses days 5 and 2, so the count reads 2 of 5.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[3], Qt::LeftButton);
    EXPECT_EQ(chooser.findChild<QLabel*>("chosenCount")->text(), "2 of 5 chosen");
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(all->toolTip(), "Turn every day on");

    // Away to everything and back keeps the choice.
    clickSegment(chooser, 0);
    EXPECT_EQ(included(chooser), (std::vector<bool>(5, true)));
    clickSegment(chooser, 2);
    EXPECT_EQ(included(chooser), (std::vector<bool>{true, false, false, true, false}));
}

// After the choice is cleared and the start date moved, new content with four days chooses all
// four again, keeping mode and fromDate.
TEST_F(DayChooserTest, NewDaysChooseAllAgainButKeepModeAndDate) {
    DaySelection selection;
    selection.mode = DaySelection::Mode::days;
    DayChooser chooser(fiveDays(), selection, clock);
    daychooser::chooseNone(selection);
    selection.fromDate = dateFromSecondsSince1970(0);
    auto next = fiveDays();
    next.days.pop_back();
    chooser.setContent(next);
    EXPECT_EQ(selection.chosenDays.size(), 4u);
    EXPECT_EQ(selection.mode, DaySelection::Mode::days);
    EXPECT_EQ(selection.fromDate, dateFromSecondsSince1970(0));
}

// In everything mode the date and chosen-days rows are hidden, and the from-a-date segment reveals
// the date row. Today sets fromDate to the clock's now, and last 7 goes back six days, so today
// counts as one of the seven. A preset leaves the mode at fromDate.
TEST_F(DayChooserTest, PresetsAndDateRowOnlyFromADate) {
    DaySelection selection;
    DayChooser chooser(fiveDays(), selection, clock);
    EXPECT_TRUE(chooser.findChild<QWidget*>("dateRow")->isHidden());
    EXPECT_TRUE(chooser.findChild<QWidget*>("chosenDaysRow")->isHidden());
    clickSegment(chooser, 1);
    EXPECT_FALSE(chooser.findChild<QWidget*>("dateRow")->isHidden());
    QTest::mouseClick(chooser.findChild<QPushButton*>("presetToday"), Qt::LeftButton);
    EXPECT_EQ(selection.fromDate, clock->now());
    QTest::mouseClick(chooser.findChild<QPushButton*>("presetLast7"), Qt::LeftButton);
    EXPECT_EQ(selection.fromDate, clock->now() - std::chrono::hours(24 * 6));
    EXPECT_EQ(selection.mode, DaySelection::Mode::fromDate);
}

// The darkest pixel a label shows, as the row draws it.
int darkestInk(DayRow& row, const char* name) {
    // Grabs just the label's rectangle from the row's rendering and returns the lowest gray level
    // in it, or -1 when the label is missing.
    auto* label = row.findChild<QLabel*>(name);
    if (label == nullptr) return -1;
    const QImage image = row.grab(QRect(label->mapTo(&row, QPoint(0, 0)), label->size())).toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

// Showing the chooser and draining events lets every row paint. Each row's file names and byte
// size must reach within 12 gray levels of the first row's darkest ink, before a screenshot is
// saved.
TEST_F(DayChooserTest, EveryRowDrawsItsFileNamesAndSizeAlike) {
    DaySelection selection;
    DayChooser chooser(fiveDays(), selection, clock);
    chooser.resize(564, 400);
    chooser.show();
    testing::drainEvents();
    const auto rows = chooser.findChildren<DayRow*>();
    ASSERT_EQ(rows.size(), 5);
    for (const char* name : {"dayFilenames", "dayBytes"}) {
        const int first = darkestInk(*rows[0], name);
        ASSERT_GE(first, 0) << name;
        for (int i = 1; i < rows.size(); ++i) EXPECT_NEAR(darkestInk(*rows[i], name), first, 12) << name << " row " << i;
    }
    saveScreenshot(chooser, "day-chooser-with-files");
}

// The note stays hidden without note text. Given one, it shows that text, and in a review the
// first segment reads Keep everything.
TEST_F(DayChooserTest, NoteOnlyWhenGiven) {
    DaySelection selection;
    auto content = fiveDays();
    DayChooser without(content, selection, clock);
    EXPECT_TRUE(without.findChild<QWidget*>("note")->isHidden());
    content.purpose = SyncFlowPurpose::review("run-1");
    content.note = "The removal was cancelled in Archive. Nothing was changed.";
    DayChooser with(content, selection, clock);
    EXPECT_FALSE(with.findChild<QWidget*>("note")->isHidden());
    EXPECT_EQ(with.findChild<QLabel*>("noteText")->text().toStdString(), *content.note);
    EXPECT_EQ(with.findChild<QPushButton*>("modeSegment0")->text(), "Keep everything");
}

// saveScreenshot returns the written file's path, which must exist.
TEST(SyncWindowPanes, Screenshots) {
    SyncFlowSummary summary;
    summary.imported = 42;
    summary.bytesTransferred = 612'000'000;
    summary.alreadyPresent = 3;
    summary.warnings = 1;
    summary.elapsed = std::chrono::seconds(95);
    SummaryPane pane(SyncFlowPurpose::sync(), summary, "Archive", "Kitchen");
    pane.resize(564, 440);
    EXPECT_TRUE(std::filesystem::exists(saveScreenshot(pane, "sync-summary-pane")));
}

}  // namespace
}  // namespace tavo
