/*
 * Checks the text helpers that turn run records, live runs, moments, durations and byte counts
 * into the words, symbols, colours and rows the windows show. The `run` helper builds every record
 * with the same removed and kept counts and a 30-second span, so each case changes only kind,
 * outcome and three counts. The time test sets the process-wide default QLocale once per case and
 * puts the earlier one back at the end. The live-run test applies events to one LiveRun in order,
 * so each check there depends on the events applied before it.
 */
#include "Pictavo/Models/LoggingTexts.hpp"
#include "Pictavo/Models/MomentText.hpp"
#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Models/RunFormatting.hpp"
#include "Pictavo/Views/SyncWindowFormat.hpp"

#include "tests/support/TestValues.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>

namespace tavo {
namespace {

using K = RunRecord::Kind;
using O = RunRecord::Outcome;

// Removed is always 5 and kept always 20, which become the revert summary "5 removed, 20 kept" and
// its Kept and Removed rows; the span from Date{} to Date{30 s} is what pastRunTimeLine later
// shows as "took 30 s".
RunRecord run(K kind, O outcome, std::int64_t imported = 0, std::int64_t failures = 0, std::int64_t warnings = 0) {
    RunRecord r("run-1", kind, "key", "Studio", "dest|1", "Photos", Date{}, Date{std::chrono::seconds(30)}, std::move(outcome));
    r.imported = imported;
    r.failures = failures;
    r.warnings = warnings;
    r.removed = 5;
    r.kept = 20;
    return r;
}

// The panel, Activity and the Logging pane tell the same moment in one style:
// the user's locale's short time, without seconds.
TEST(RunFormattingTest, EveryWindowTellsATimeInTheOneShortStyleOfTheLocale) {
    const QLocale previous;
    const Calendar local = Calendar::current();
    const Date now = systemNow();
    const Date moment = *local.date([&] {
        auto today = local.components(now);
        today.hour = 20;
        today.minute = 24;
        today.second = 51;
        today.microsecond = 0;
        return today;
    }());
    const struct {
        QLocale locale;
        const char* digits;
        const char* ending;
    } cases[] = {{QLocale::c(), "20:24", ""},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "8:24", "PM"},
                 {QLocale(QLocale::German, QLocale::Germany), "20:24", ""}};
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        const std::string label = c.locale.name().toStdString();
        const std::string time = shortTimeText(moment, local);
        // Some locales put a narrow space before "PM"; the digits and the ending are what matter.
        EXPECT_THAT(time, ::testing::StartsWith(c.digits)) << label;
        // When a case has no ending, the time must end with its digits, so a 24-hour locale may
        // show nothing after the minutes.
        EXPECT_THAT(time, ::testing::EndsWith(std::string(c.ending).empty() ? c.digits : c.ending)) << label;
        EXPECT_EQ(time.find("20:24:51"), std::string::npos) << label << ": no seconds";
        // Each window's helper, whether given the calendar, the default QLocale or only moments,
        // must produce the very same string as shortTimeText.
        EXPECT_EQ(shortTimeText(moment, QLocale()), time) << "the panel, " << label;
        EXPECT_EQ(momentText(moment, moment), time) << "the panel's last sync, " << label;
        EXPECT_EQ(relativeDateText(moment, true, moment, local), "Today at " + time) << "Activity, " << label;
        EXPECT_EQ(LoggingTexts::relativeDate(moment, moment, false), "today at " + time) << "Logging, " << label;
        EXPECT_THAT(LoggingTexts::usageLine(true, moment, 1, 2048, moment),
                    ::testing::StartsWith("Logging since today at " + time + " "))
            << label;
    }
    QLocale::setDefault(previous);
}

TEST(RunFormattingTest, Durations) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.4, "under a second"}, {1.0, "1 s"}, {89.6, "89 s"}, {90.0, "1.5 min"}, {3600.0, "60.0 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(std::chrono::duration<double>(seconds)), text) << seconds;
}

// One run, one duration: Activity's "took", the Sync window's summary and the
// log report round a span the same way (fractions dropped), whatever the span.
TEST(RunFormattingTest, EveryWindowRoundsARunsDurationAlike) {
    // All spans are under 90 s, so durationText stays in whole seconds. The else branch hard-codes
    // "1 min" because every value is under 120: 61.7 gives 61, which is "1 min 1 s", and 89.6
    // gives "1 min 29 s".
    for (const double seconds : {1.0, 40.2, 40.5, 40.9, 59.99, 61.7, 89.6}) {
        const std::chrono::duration<double> span(seconds);
        const std::string whole = std::to_string(wholeSeconds(span));
        EXPECT_EQ(durationText(span), whole + " s") << seconds;
        EXPECT_EQ(LoggingTexts::durationText(seconds), whole + " s") << seconds;
        const std::string took = tookText(span);
        if (wholeSeconds(span) < 60) EXPECT_EQ(took, whole + " s") << seconds;
        else EXPECT_EQ(took, "1 min " + std::to_string(wholeSeconds(span) - 60) + " s") << seconds;
    }
}

TEST(RunFormattingTest, TitleSummarySymbolAndColourOfARun) {
    struct Case {
        RunRecord run;
        std::string title, summary, symbol;
        RunColor colour;
    };
    // Failures alone turn an import orange with an exclamation mark; warnings alone leave it
    // green. A cancelled run is secondary, and a failed run is red, with its message as the
    // summary.
    const std::vector<Case> cases = {
        {run(K::sync, O::finished()), "Sync", "Nothing new", "checkmark.circle.fill", RunColor::green},
        {run(K::import, O::finished(), 12, 2, 3), "Import", "12 imported, 2 failed, 3 to check", "exclamationmark.circle.fill",
         RunColor::orange},
        {run(K::import, O::finished(), 12, 0, 3), "Import", "12 imported, 3 to check", "checkmark.circle.fill", RunColor::green},
        {run(K::revert, O::finished()), "Review", "5 removed, 20 kept", "arrow.uturn.backward.circle.fill", RunColor::green},
        {run(K::import, O::cancelled(), 4), "Import cancelled", "4 imported before it stopped", "minus.circle.fill",
         RunColor::secondary},
        {run(K::sync, O::cancelled()), "Sync cancelled", "Nothing was changed", "minus.circle.fill", RunColor::secondary},
        {run(K::sync, O::failed("The camera went away.")), "Sync failed", "The camera went away.", "xmark.circle.fill",
         RunColor::red},
        {run(K::revert, O::failed("No.")), "Review failed", "No.", "xmark.circle.fill", RunColor::red},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runTitle(c.run), c.title);
        EXPECT_EQ(runSummary(c.run), c.summary) << c.title;
        EXPECT_EQ(outcomeSymbol(c.run), c.symbol) << c.title;
        EXPECT_EQ(outcomeColor(c.run), c.colour) << c.title;
    }
}

TEST(RunFormattingTest, RelativeDates) {
    const Calendar utc = Calendar::utc();
    // The fixed UTC moments put thisMorning (00:05) and lastNight (23:59) six minutes apart, on
    // either side of midnight. twoDaysAgo is too old for a relative word and falls back to the
    // abbreviated date and time.
    const Date now = *utc.date(DateComponents{2025, 3, 7, 15, 30, 0, 0});
    const Date thisMorning = *utc.date(DateComponents{2025, 3, 7, 0, 5, 0, 0});
    const Date lastNight = *utc.date(DateComponents{2025, 3, 6, 23, 59, 0, 0});
    const Date twoDaysAgo = *utc.date(DateComponents{2025, 3, 5, 12, 0, 0, 0});
    EXPECT_EQ(relativeDateText(thisMorning, true, now, utc), "Today at " + shortTimeText(thisMorning, utc));
    EXPECT_EQ(relativeDateText(thisMorning, false, now, utc), "today at " + shortTimeText(thisMorning, utc));
    EXPECT_EQ(relativeDateText(lastNight, true, now, utc), "Yesterday at " + shortTimeText(lastNight, utc));
    EXPECT_EQ(relativeDateText(lastNight, false, now, utc), "yesterday at " + shortTimeText(lastNight, utc));
    EXPECT_EQ(relativeDateText(twoDaysAgo, true, now, utc), abbreviatedDateTimeText(twoDaysAgo, utc));
    EXPECT_EQ(abbreviatedDateTimeText(twoDaysAgo, utc).find("Today"), std::string::npos);
    EXPECT_FALSE(shortTimeText(thisMorning, utc).empty());
    // The zone decides the day: at 15:30 UTC it is already the 8th in Tokyo,
    // so this morning (UTC) was yesterday there, at a Tokyo time.
    const Calendar tokyo("Asia/Tokyo");
    // Tokyo is UTC+9, so thisMorning's 00:05 UTC is 09:05 on the 7th there, while now is already
    // 00:30 on the 8th.
    EXPECT_EQ(relativeDateText(thisMorning, true, now, tokyo), "Yesterday at " + shortTimeText(thisMorning, tokyo));
    // The two zones show the same instant as 09:05 and 00:05.
    EXPECT_NE(shortTimeText(thisMorning, tokyo), shortTimeText(thisMorning, utc));
}

TEST(RunFormattingTest, ByteCountsInTheFileStyle) {
    // Units are decimal, so 1000 bytes is "1 KB". Zero reads "Zero KB", but 1 reads "1 byte".
    // 999'499 stays at 999 KB, while 999'999 rounds up to "1 MB". Gigabytes keep two decimals.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "Zero KB"},         {1, "1 byte"},          {512, "512 bytes"},    {999, "999 bytes"},
        {1000, "1 KB"},         {12'345, "12 KB"},      {999'499, "999 KB"},   {999'999, "1 MB"},
        {1'500'000, "1.5 MB"},  {2'250'000'000, "2.25 GB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

TEST(RunDetailContentTest, CountRowsOfAPastRun) {
    // The counts 3, 1 and 2 are imported, failures and warnings. In the expected rows, Warnings
    // comes before Failures, and a sync has no "Left alone" row.
    auto sync = run(K::sync, O::finished(), 3, 1, 2);
    sync.alreadyPresent = 4;
    sync.alreadyRecorded = 5;
    sync.excluded = 6;
    sync.bytesTransferred = 1'500'000;
    EXPECT_EQ(pastRunCountRows(sync, 0), (std::vector<CountRow>{{"Imported", "3"},
                                                                {"Transferred", "1.5 MB"},
                                                                {"Already in Photos", "4"},
                                                                {"Previously recorded", "5"},
                                                                {"Excluded by your selection", "6"},
                                                                {"Warnings", "2"},
                                                                {"Failures", "1"}}));
    auto revert = run(K::revert, O::finished());
    revert.alreadyRecorded = 1;
    // Kept and Removed come from run(), and alreadyRecorded shows as "Already removed by you". The
    // second argument of pastRunCountRows fills the last row, so it reads 0 here and 2 below.
    EXPECT_EQ(pastRunCountRows(revert, 0), (std::vector<CountRow>{
                                               {"Kept", "20"}, {"Removed", "5"}, {"Already removed by you", "1"}, {"Left alone", "0"}}));
    EXPECT_EQ(pastRunCountRows(revert, 2).back(), (CountRow{"Left alone", "2"}));
}

TEST(RunDetailContentTest, ExtraRowsOfTheGrid) {
    const std::vector<CountRow> rows = {{"Imported", "1"}};
    // With no early stop and no power-off result, the rows come back unchanged. An early stop
    // appends one row, and a power-off result appends a Camera row after it.
    EXPECT_EQ(countsGridRows(rows, false, std::nullopt), rows);
    EXPECT_EQ(countsGridRows(rows, true, CameraPowerOff::turnedOff()),
              (std::vector<CountRow>{
                  {"Imported", "1"}, {"Stopped early", "everything older was already known"}, {"Camera", "turned off"}}));
    EXPECT_EQ(countsGridRows(rows, false, CameraPowerOff::failed("busy")).back(), (CountRow{"Camera", "still on: busy"}));
}

TEST(RunDetailContentTest, ActionsOfAPastRun) {
    const ConfiguredCamera camera{testing::makeCameraConfiguration("Studio"), SyncSettings{}, Date{}};
    struct Case {
        RunRecord run;
        bool cameraKnown;
        bool review;
        bool settings;
    };
    // Review appears only for an import or a sync that imported something while its camera is
    // known; a revert never shows it. With an unknown camera, both Review and Camera Settings are
    // hidden.
    const std::vector<Case> cases = {
        {run(K::import, O::finished(), 3), true, true, true},
        {run(K::import, O::finished(), 0), true, false, true},
        {run(K::sync, O::finished(), 2), true, true, true},
        {run(K::revert, O::finished(), 2), true, false, true},
        {run(K::import, O::finished(), 3), false, false, false},
    };
    for (const auto& c : cases) {
        const auto actions = pastRunActions(c.run, c.cameraKnown ? std::optional(camera) : std::nullopt);
        EXPECT_EQ(actions.showsReview, c.review) << rawValue(c.run.kind) << c.run.imported;
        EXPECT_EQ(actions.showsCameraSettings, c.settings);
    }
    EXPECT_EQ(pastRunActions(run(K::import, O::finished(), 3), camera).reviewHelp,
              "Choose which days of this import to keep; the rest are removed from Photos.");
    // The last 12 bytes are the two-byte separator plus " took 30 s", with the 30 s taken from the
    // span run() sets.
    EXPECT_EQ(pastRunTimeLine(run(K::import, O::finished())).substr(pastRunTimeLine(run(K::import, O::finished())).size() - 12),
              "\xC2\xB7 took 30 s");
}

TEST(RunDetailContentTest, LiveRunContent) {
    const ConfiguredCamera camera{testing::makeCameraConfiguration("Studio"), SyncSettings{}, Date{}};
    const auto day = testing::makeDayGroup(DayKey{2025, 3, 7}, 10);
    LiveRun live(camera, "Photos", K::import, Date{});

    // Nothing counted yet: all eight rows, zeros, zero bytes.
    const auto rows = liveCountRows(live);
    // Rows are indexed by position: 1 is Transferred, 3 is Already in Photos and 6 is Warnings.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], (CountRow{"Transferred", "Zero KB"}));
    EXPECT_EQ(rows[3], (CountRow{"Already in Photos", "0"}));
    EXPECT_TRUE(liveItemLines(live).empty());
    EXPECT_EQ(livePhaseLine(live).fraction, std::nullopt);

    // Unknown number to check: the download's percent fills the bar, no detail.
    live.apply(ImportEvent::downloading(testing::makeAsset("A.JPG", day, 100), TransferProgress{40, 100}));
    EXPECT_EQ(livePhaseLine(live), (LivePhaseLineContent{"A.JPG", 0.4, std::nullopt}));
    // A download event without progress clears the fraction rather than keeping the previous 0.4.
    live.apply(ImportEvent::downloading(testing::makeAsset("B.JPG", day, 100), std::nullopt));
    EXPECT_EQ(livePhaseLine(live).fraction, std::nullopt);

    // 3 of 10 finished and half the current file: 0.35.
    live.apply(ImportEvent::overallProgress(3, 10, 0));
    live.apply(ImportEvent::downloading(testing::makeAsset("C.JPG", day, 100), TransferProgress{50, 100}));
    const auto line = livePhaseLine(live);
    ASSERT_TRUE(line.fraction);
    EXPECT_DOUBLE_EQ(*line.fraction, 0.35);
    // The detail counts only finished files; the half-done C.JPG is not in it.
    EXPECT_EQ(line.detail, "3 of 10");

    // Each warning becomes one item line, whose id is the live run's id plus "#" and the warning's
    // zero-based index.
    for (int i = 0; i < 3; ++i) {
        live.apply(ImportEvent::warning(ImportWarning{UUID::random(), testing::makeAsset("W.JPG", day), "odd"}));
    }
    const auto lines = liveItemLines(live);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].id, live.id() + "#0");
    EXPECT_EQ(lines[2].id, live.id() + "#2");
    EXPECT_EQ(liveCountRows(live)[6], (CountRow{"Warnings", "3"}));

    // Button titles, titles and symbols depend only on the kind.
    EXPECT_EQ(cancelButtonTitle(K::import), "Cancel Import");
    EXPECT_EQ(cancelButtonTitle(K::sync), "Cancel Sync");
    EXPECT_EQ(liveKindTitle(K::revert), "Review in progress");
    EXPECT_EQ(liveRunSymbol(K::revert), "arrow.uturn.backward.circle.fill");
    EXPECT_EQ(liveRunSymbol(K::sync), "arrow.triangle.2.circlepath.circle.fill");
}

}  // namespace
}  // namespace tavo
