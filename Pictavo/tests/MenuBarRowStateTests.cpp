/*
 * Unit tests pinning down how the menu bar's presentation models turn camera rows, sync summaries,
 * battery readings and panel flags into the text, colours, symbols and buttons shown. Shared
 * helpers build a row in a chosen presence state and a sync summary with chosen outcome fields.
 * Fixed wall-clock times and an English (United States) locale keep every formatted time
 * predictable. Most tests are tables: each case goes through the model's static make factory, each
 * output field is compared, and SCOPED_TRACE or a streamed message names the failing case.
 */
#include "Pictavo/Models/BatteryBadgeState.hpp"
#include "Pictavo/Models/CameraRowState.hpp"
#include "Pictavo/Models/MenuBarPanelState.hpp"
#include "Pictavo/Models/MomentText.hpp"

#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>
#include <string>

namespace tavo {
namespace {

using Row = MenuBarModel::CameraRow;
using A = CameraRowState::Action;
using L = CameraRowState::ButtonLook;
using S = PresenceState;

// Pinning the locale keeps strings such as "9:05 AM" and "Dec 12, 2026" the same on every machine
// that runs the tests.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

// QDateTime built from a QDate and QTime is in local time, so the three fixed moments keep their
// calendar days relative to each other in any time zone, and the expected strings hold everywhere.
Date localDate(int year, int month, int day, int hour, int minute) {
    const QDateTime moment(QDate(year, month, day), QTime(hour, minute));
    return Date(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

// kEarlierToday shares kNow's calendar day and kYesterday is on the day before, which picks
// between the two formats momentText chooses from.
const Date kNow = localDate(2026, 12, 13, 15, 30);
const Date kEarlierToday = localDate(2026, 12, 13, 9, 5);
const Date kYesterday = localDate(2026, 12, 12, 18, 45);

// Every row gets a fresh random id and the name "Studio", which the button test checks is passed
// through unchanged; only the presence state varies.
Row rowIn(S state) {
    Row row;
    row.id = UUID::random();
    row.name = "Studio";
    row.presence.state = state;
    return row;
}

// The summary is constructed with kEarlierToday before the outcome fields are set. A nullopt
// finishedAt models a sync with no recorded finish, which the detail line treats as having no time
// to show.
SyncSummary summary(std::optional<Date> finishedAt, std::int64_t imported, std::optional<std::string> error = std::nullopt,
                    bool cancelled = false) {
    SyncSummary s(kEarlierToday);
    s.finishedAt = finishedAt;
    s.imported = imported;
    s.error = std::move(error);
    s.wasCancelled = cancelled;
    return s;
}

// A moment on the same day as now shows the time alone, and any other day adds the abbreviated
// date; shortTimeText never shows the date.
TEST(MomentTextTests, TodayShowsTheTimeAloneOtherDaysTheAbbreviatedDateToo) {
    EXPECT_EQ(momentText(kEarlierToday, kNow, kLocale), "9:05 AM");
    EXPECT_EQ(momentText(kYesterday, kNow, kLocale), "Dec 12, 2026 6:45 PM");
    EXPECT_EQ(shortTimeText(kYesterday, kLocale), "6:45 PM");
    // Hours and minutes only, also where the locale's short style has seconds.
    EXPECT_EQ(shortTimeText(kYesterday, QLocale::c()), "18:45");
}

// ---- the button, status text, dot and progress ---------------------------------------

TEST(CameraRowStateTests, ButtonStatusAndDotFollowThePrecedence) {
    // pass is the second argument to make, marking a pass running in the Sync window; the rest are
    // the expected button, status text and dot colour.
    struct Case {
        std::string label;
        Row row;
        bool pass;
        CameraRowState::Button button;
        std::string status;
        MenuBarColor dot;
    };
    // This row has a tray sync, a window pass and phase text all at once, to show that syncing's
    // Cancel button and its phase text win.
    Row syncingWithPass = rowIn(S::ready);
    syncingWithPass.isSyncing = true;
    syncingWithPass.progress = "Looking at 2026-12-01 (1 of 3)\u2026";
    Row syncingNoText = rowIn(S::notSeen);
    syncingNoText.isSyncing = true;
    // This row has phase text but is neither syncing nor shown in a pass; it is reused with and
    // without a pass to show the text appears only during a pass.
    Row passWithText = rowIn(S::notSeen);
    passWithText.progress = "Checking 2026-12-01 (2 of ?)\u2026";
    // needsSetup true, false and left as rowIn's default all give the prominent Sync button; true
    // only changes the title to "Set Up Sync…" while the action stays sync.
    Row needsSetup = rowIn(S::ready);
    needsSetup.needsSetup = true;
    Row setUp = rowIn(S::ready);
    setUp.needsSetup = false;
    // Needing setup matters only when ready: on the network the button stays a standard Sync whose
    // trailing flag is false.
    Row onNetworkNeedsSetup = rowIn(S::onNetwork);
    onNetworkNeedsSetup.needsSetup = true;

    // Precedence in these cases: syncing (Cancel, blue) beats a window pass (Show Sync…), which
    // beats presence. Phase text replaces the status only while syncing or in a pass; otherwise
    // the presence text shows. The trailing button flag is true only for ready, syncing and pass
    // rows.
    const Case cases[] = {
        {"syncing wins over the window's pass", syncingWithPass, true, {"Cancel", A::cancel, L::standard, true},
         "Looking at 2026-12-01 (1 of 3)\u2026", MenuBarColor::blue},
        {"syncing without a phase", syncingNoText, false, {"Cancel", A::cancel, L::standard, true}, "Syncing\u2026",
         MenuBarColor::blue},
        {"window pass with a phase", passWithText, true, {"Show Sync\u2026", A::showSync, L::standard, true},
         "Checking 2026-12-01 (2 of ?)\u2026", MenuBarColor::tertiary},
        {"window pass without a phase tells the presence", rowIn(S::onNetwork), true,
         {"Show Sync\u2026", A::showSync, L::standard, true}, "On the network, PC Remote is off", MenuBarColor::yellow},
        {"phase text without a pass tells the presence", passWithText, false, {"Sync", A::sync, L::standard, false}, "Offline",
         MenuBarColor::tertiary},
        {"unknown", rowIn(S::unknown), false, {"Sync", A::sync, L::standard, false}, "Checking\u2026", MenuBarColor::quaternary},
        {"ready, setup unknown", rowIn(S::ready), false, {"Sync", A::sync, L::prominent, true}, "Ready", MenuBarColor::green},
        {"ready, set up", setUp, false, {"Sync", A::sync, L::prominent, true}, "Ready", MenuBarColor::green},
        {"ready, needs setup", needsSetup, false, {"Set Up Sync\u2026", A::sync, L::prominent, true},
         "Ready, first sync not set up yet", MenuBarColor::green},
        {"on the network, needs setup", onNetworkNeedsSetup, false, {"Sync", A::sync, L::standard, false},
         "On the network, PC Remote is off", MenuBarColor::yellow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto state = CameraRowState::make(c.row, c.pass, kNow, kLocale);
        EXPECT_EQ(state.button, c.button);
        EXPECT_EQ(state.statusText, c.status);
        EXPECT_EQ(state.dotColor, c.dot);
        EXPECT_EQ(state.name, "Studio");
    }
}

// A fraction of 0.4 becomes progress only when the row is syncing or a pass is running; once the
// fraction is reset, even a syncing row reports none.
TEST(CameraRowStateTests, ProgressBarOnlyWhileSyncingOrInAWindowPass) {
    Row row = rowIn(S::ready);
    row.fraction = 0.4;
    EXPECT_EQ(CameraRowState::make(row, false, kNow, kLocale).progress, std::nullopt);
    EXPECT_EQ(CameraRowState::make(row, true, kNow, kLocale).progress, 0.4);
    // Syncing alone, without a pass, is enough to show the stored fraction.
    row.isSyncing = true;
    EXPECT_EQ(CameraRowState::make(row, false, kNow, kLocale).progress, 0.4);
    row.fraction.reset();
    EXPECT_EQ(CameraRowState::make(row, false, kNow, kLocale).progress, std::nullopt);
}

// ---- the detail line -------------------------------------------------------------------

TEST(CameraRowStateTests, DetailLineFollowsThePrecedence) {
    using D = CameraRowState::Detail;
    // A nullopt detail means the row shows no detail line at all.
    struct Case {
        std::string label;
        Row row;
        bool pass;
        std::optional<D> detail;
    };
    // Takes the row by value, applies the change and returns the altered copy, so each case can be
    // built inline in the table.
    auto with = [](Row row, auto change) {
        change(row);
        return row;
    };
    const auto endpoint = CameraEndpoint::network("192.0.2.10", 22);
    // Precedence of the detail line: syncing, then a window pass (any counts are joined to the
    // source by a middle dot), then phase text, then a failed last sync (flagged by the second
    // Detail field), then a cancelled one. An unknown presence shows nothing. Otherwise the
    // presence decides: absent shows the last sync time and count, else the last-seen time, else a
    // hint; on the network shows the PC Remote hint; ready shows the endpoint plus any last sync,
    // and nothing without an endpoint.
    const Case cases[] = {
        {"syncing with counts", with(rowIn(S::ready), [](Row& r) { r.isSyncing = true; r.overall = "3 of 10 \u00B7 2 skipped"; }),
         true, D{"3 of 10 \u00B7 2 skipped \u00B7 Syncing from the system tray"}},
        {"syncing without counts", with(rowIn(S::ready), [](Row& r) { r.isSyncing = true; }), false,
         D{"Syncing from the system tray"}},
        {"window pass with counts", with(rowIn(S::ready), [](Row& r) { r.overall = "1 of 4"; }), true,
         D{"1 of 4 \u00B7 Syncing from the Sync window"}},
        {"window pass without counts", rowIn(S::notSeen), true, D{"Syncing from the Sync window"}},
        {"phase text alone", with(rowIn(S::ready), [](Row& r) { r.progress = "Preparing\u2026"; }), false, D{"Preparing\u2026"}},
        {"failed last sync beats the on-network hint",
         with(rowIn(S::onNetwork), [](Row& r) { r.lastSync = summary(kNow, 0, "The link dropped"); }), false,
         D{"Last sync failed: The link dropped", true}},
        {"cancelled last sync", with(rowIn(S::ready), [](Row& r) { r.lastSync = summary(kNow, 4, std::nullopt, true); }), false,
         D{"Last sync was cancelled"}},
        {"unknown", with(rowIn(S::unknown), [](Row& r) { r.lastSync = summary(kNow, 4); }), false, std::nullopt},
        {"absent after a sync today", with(rowIn(S::notSeen), [](Row& r) { r.lastSync = summary(kEarlierToday, 1500); }), false,
         D{"Last sync 9:05 AM: 1500 imported"}},
        {"absent, sync without a finish time, seen yesterday",
         with(rowIn(S::notSeen), [](Row& r) { r.lastSync = summary(std::nullopt, 2); r.presence.lastSeenAt = kYesterday; }),
         false, D{"Last seen Dec 12, 2026 6:45 PM"}},
        {"absent, never seen", rowIn(S::notSeen), false, D{"Turn the camera on with PC Remote enabled"}},
        {"on the network after a good sync", with(rowIn(S::onNetwork), [](Row& r) { r.lastSync = summary(kNow, 3); }), false,
         D{"Turn on PC Remote on the camera to sync"}},
        {"ready without an endpoint", with(rowIn(S::ready), [](Row& r) { r.lastSync = summary(kNow, 3); }), false, std::nullopt},
        {"ready at an address", with(rowIn(S::ready), [&](Row& r) { r.presence.endpoint = endpoint; }), false,
         D{"192.0.2.10:22"}},
        {"ready over USB", with(rowIn(S::ready), [](Row& r) { r.presence.endpoint = CameraEndpoint::usb("4711"); }), false,
         D{"usb:4711"}},
        {"ready after a sync yesterday",
         with(rowIn(S::ready), [&](Row& r) { r.presence.endpoint = endpoint; r.lastSync = summary(kYesterday, 12); }), false,
         D{"192.0.2.10:22 \u00B7 last sync Dec 12, 2026 6:45 PM, 12 imported"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CameraRowState::make(c.row, c.pass, kNow, kLocale).detail, c.detail);
    }
}

// The badge appears when the camera is ready, syncing or connected, whatever its presence state; a
// camera that is only not seen, on the network or unknown shows none.
TEST(CameraRowStateTests, BatteryShowsOnlyForASyncingConnectedOrReadyCamera) {
    CameraStatus status;
    // The fields are, in order, a 64 percent level, no bar count or total, not on external power,
    // and a false last flag.
    status.battery = CameraStatus::Battery{64, std::nullopt, std::nullopt, false, false};
    status.readAt = kEarlierToday;
    const struct {
        S state;
        bool syncing;
        bool connected;
        bool shown;
    } cases[] = {
        {S::notSeen, false, false, false}, {S::onNetwork, false, false, false}, {S::unknown, false, false, false},
        {S::ready, false, false, true},    {S::notSeen, true, false, true},     {S::onNetwork, false, true, true},
    };
    for (const auto& c : cases) {
        Row row = rowIn(c.state);
        row.isSyncing = c.syncing;
        row.isConnected = c.connected;
        row.status = status;
        // The presence state is streamed as an integer, followed by the two flags, so a failure
        // names its case.
        EXPECT_EQ(CameraRowState::make(row, false, kNow, kLocale).battery.has_value(), c.shown)
            << static_cast<int>(c.state) << c.syncing << c.connected;
    }
    // A status with no battery reading gives no badge, even for a ready camera.
    Row noReading = rowIn(S::ready);
    noReading.status = CameraStatus{};
    EXPECT_FALSE(CameraRowState::make(noReading, false, kNow, kLocale).battery.has_value());
}

// ---- the battery badge ------------------------------------------------------------------

CameraStatus::Battery percent(std::int64_t p, bool power = false) { return {p, std::nullopt, std::nullopt, power, false}; }

// Each bound is exclusive: a level must exceed 0.875, 0.625, 0.375 or 0.125 to reach the next
// symbol. So 88 percent shows full but 87 shows 75, and 13 shows 25 but 12 shows empty.
TEST(BatteryBadgeStateTests, SymbolBoundsAreExclusive) {
    const struct {
        std::int64_t percent;
        std::string symbol;
    } cases[] = {
        {100, "battery.100percent"}, {88, "battery.100percent"}, {87, "battery.75percent"}, {63, "battery.75percent"},
        {62, "battery.50percent"},   {38, "battery.50percent"},  {37, "battery.25percent"}, {13, "battery.25percent"},
        {12, "battery.0percent"},    {0, "battery.0percent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatteryBadgeState::make(percent(c.percent), kNow, kLocale).symbolName, c.symbol) << c.percent;
    }
    // Exactly on a bound, by bars: 7 of 8 is 0.875.
    EXPECT_EQ(BatteryBadgeState::make({std::nullopt, 7, 8, false, false}, kNow, kLocale).symbolName, "battery.75percent");
    // 1 of 8 bars is 0.125, exactly the lowest bound, so it falls through to the empty symbol.
    EXPECT_EQ(BatteryBadgeState::make({std::nullopt, 1, 8, false, false}, kNow, kLocale).symbolName, "battery.0percent");
}

// Tint thresholds: 50 percent and up is green, 20 to 49 is yellow, below 20 is red. A known level
// on external power is blue, while no level (including 0 of 0 bars) is secondary. A percentage is
// preferred over bars, so 90 with 1 of 4 bars reads "90%".
TEST(BatteryBadgeStateTests, ColourAndTextOfEachKindOfReading) {
    using B = CameraStatus::Battery;
    const struct {
        std::string label;
        B battery;
        std::string symbol;
        MenuBarColor tint;
        std::string text;
        std::string description;
    } cases[] = {
        {"50 % is green", percent(50), "battery.50percent", MenuBarColor::green, "50%", "50%"},
        {"49 % is yellow", percent(49), "battery.50percent", MenuBarColor::yellow, "49%", "49%"},
        {"20 % is yellow", percent(20), "battery.25percent", MenuBarColor::yellow, "20%", "20%"},
        {"19 % is red", percent(19), "battery.25percent", MenuBarColor::red, "19%", "19%"},
        {"bars", B{std::nullopt, 2, 4, false, false}, "battery.50percent", MenuBarColor::green, "2/4", "2 of 4 bars"},
        {"percent wins over bars", B{90, 1, 4, false, false}, "battery.100percent", MenuBarColor::green, "90%", "90%"},
        {"no total", B{std::nullopt, 0, 0, false, false}, "battery.0percent", MenuBarColor::secondary, "0/0", "0 of 0 bars"},
        {"on power at 30 %", percent(30, true), "battery.100percent.bolt", MenuBarColor::blue, "30%", "30%, on external power"},
        {"on power, no level", B{std::nullopt, std::nullopt, std::nullopt, true, false}, "battery.100percent.bolt",
         MenuBarColor::secondary, "power", "on external power"},
        {"no battery on power", B{std::nullopt, std::nullopt, std::nullopt, true, true}, "battery.100percent.bolt",
         MenuBarColor::secondary, "no battery", "no battery"},
        {"nothing known", B{}, "battery.0percent", MenuBarColor::secondary, "?", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The second argument is when the reading was taken; it feeds the help text's "read at"
        // time.
        const auto state = BatteryBadgeState::make(c.battery, kYesterday, kLocale);
        EXPECT_EQ(state.symbolName, c.symbol);
        EXPECT_EQ(state.tint, c.tint);
        EXPECT_EQ(state.shortText, c.text);
        EXPECT_EQ(state.accessibilityLabel, "Battery " + c.description);
        // A reading taken yesterday still shows only its time.
        EXPECT_EQ(state.helpText, "Battery " + c.description + ", read at 6:45 PM");
    }
}

// ---- the panel's body and the Check button ----------------------------------------------

TEST(MenuBarPanelStateTests, NoticesStandAloneAndCheckFollowsThem) {
    using P = MenuBarPanelState;
    // The off notice stands alone: with the app disabled, no rows, network notice or Check button
    // show.
    const std::string off = "Pictavo is off. Cameras aren't watched and nothing connects to them.";
    // enabled, hasRows and denied are make's inputs; the rest are the expected standalone message,
    // whether the local network notice shows, whether rows show, whether Check is enabled and
    // Check's help text.
    const struct {
        std::string label;
        bool enabled, hasRows, denied;
        std::optional<std::string> standalone;
        bool localNetwork, rows, check;
        std::string help;
    } cases[] = {
        {"off with cameras and the network refused", false, true, true, off, false, false, false,
         "Turn on Pictavo to check camera availability"},
        {"on, no camera, network refused", true, false, true, "No cameras set up yet.", false, false, false,
         "Add a camera in Settings to check its availability"},
        {"on, cameras, network refused", true, true, true, std::nullopt, true, true, true,
         "Check whether your configured cameras are available now"},
        {"on, cameras", true, true, false, std::nullopt, false, true, true,
         "Check whether your configured cameras are available now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Disabled beats having no cameras, which beats the rows. The local network notice appears
        // only beside shown rows when access was denied, and Check is enabled exactly when rows
        // show.
        const auto state = P::make(c.enabled, c.hasRows, c.denied);
        // standaloneNotice is optional, so its message is compared when present and nullopt
        // otherwise.
        EXPECT_EQ(state.standaloneNotice ? std::optional(state.standaloneNotice->message) : std::nullopt, c.standalone);
        EXPECT_EQ(state.localNetworkNotice.has_value(), c.localNetwork);
        EXPECT_EQ(state.showsRows, c.rows);
        EXPECT_EQ(state.checkEnabled, c.check);
        EXPECT_EQ(state.checkHelp, c.help);
    }
    // Only the no-cameras notice carries a button, addCamera; the off notice and the local network
    // notice have none, and title gives the button's label.
    EXPECT_EQ(P::make(true, false, false).standaloneNotice->button, P::NoticeButton::addCamera);
    EXPECT_EQ(P::make(false, false, false).standaloneNotice->button, std::nullopt);
    EXPECT_EQ(P::make(true, true, true).localNetworkNotice->button, std::nullopt);
    EXPECT_EQ(P::title(P::NoticeButton::addCamera), "Add a Camera\u2026");
}

}  // namespace
}  // namespace tavo
