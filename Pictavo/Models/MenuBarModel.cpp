/*
 * Keeps the menu-bar panel in step with the sync engine. A stream follower delivers each engine
 * event to handle on the main thread. handle updates the camera rows, the enabled flag, the
 * per-job progress tallies and the destination damage notice, and changed is emitted only when a
 * value really differs. The glyph, tint and status line are worked out from the rows on each call.
 * User actions call the blocking engine on tasks_ worker threads, and any answer that touches the
 * model is posted back to the main thread.
 */
#include "Pictavo/Models/MenuBarModel.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include "Pictavo/Models/MenuBarGlyph.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoService/EngineLogText.hpp"
#include "TavoService/PresenceSignal.hpp"
#include "TavoService/SyncEngine.hpp"
#include "TavoService/SyncEngineError.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace tavo {

namespace {

// Made once and never freed, so worker threads can keep logging through it for the life of the
// process.
const AppLogger& menuBarLog() {
    static const auto* l = new AppLogger("menubar");
    return *l;
}

std::string onOff(bool on) { return on ? "on" : "off"; }

bool anyRow(const std::vector<MenuBarModel::CameraRow>& rows, const std::function<bool(const MenuBarModel::CameraRow&)>& test) {
    return std::any_of(rows.begin(), rows.end(), test);
}

bool isReady(const MenuBarModel::CameraRow& row) { return row.presence.state == PresenceState::ready; }

}  // namespace

// A value outside the enumerators falls past the switch and gets an empty name.
std::string_view caseName(MenuBarModel::StatusGlyph glyph) {
    switch (glyph) {
        case MenuBarModel::StatusGlyph::off: return "off";
        case MenuBarModel::StatusGlyph::watching: return "watching";
        case MenuBarModel::StatusGlyph::ready: return "ready";
        case MenuBarModel::StatusGlyph::onNetwork: return "onNetwork";
        case MenuBarModel::StatusGlyph::syncing: return "syncing";
    }
    return {};
}

MenuBarModel::MenuBarModel(SyncEngine& engine, std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), engine_(engine), defaults_(std::move(defaults)) {
    // Rows and destination damage are read straight from the engine's stores first, so the panel
    // has content before any event arrives.
    rebuildRows();
    readDestinationDamage();
    // Subscribe before anything can happen, so no event is missed.
    eventFollower_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_.events(),
                                                                   [this](EngineEvent event) { handle(event); });
}

MenuBarModel::~MenuBarModel() = default;

// A linear search; the pointer stays valid only until rows_ is next replaced.
const MenuBarModel::CameraRow* MenuBarModel::row(const UUID& cameraID) const {
    for (const auto& r : rows_) {
        if (r.id == cameraID) return &r;
    }
    return nullptr;
}

void MenuBarModel::setLocalNetworkDenied(bool denied) {
    if (localNetworkDenied_ == denied) return;
    localNetworkDenied_ = denied;
    emit changed();
}

std::vector<DamagedFileNotice> MenuBarModel::damagedFiles() const {
    auto files = damagedFiles_;
    // The destination notice is kept apart and always goes last in the list.
    if (damagedDestination_) files.push_back(*damagedDestination_);
    return files;
}

void MenuBarModel::setDamagedFiles(std::vector<DamagedFileNotice> files) {
    // The destination's own notice belongs to readDestinationDamage, so callers cannot replace it:
    // passing a configuration notice and a destination notice stores only the first.
    std::erase_if(files, [](const DamagedFileNotice& f) { return f.file == DamagedFileNotice::File::destination; });
    if (files == damagedFiles_) return;
    damagedFiles_ = std::move(files);
    emit changed();
}

void MenuBarModel::readDestinationDamage() {
    const auto& store = engine_.destinationStore();
    std::optional<DamagedFileNotice> damage;
    // No damaged file clears the notice; changed is emitted only when the notice differs from the
    // one held.
    if (const auto file = store->damagedFile()) {
        damage = DamagedFileNotice{DamagedFileNotice::File::destination, *file, store->damageReason()};
    }
    if (damage == damagedDestination_) return;
    damagedDestination_ = std::move(damage);
    emit changed();
}

// ---- rows ------------------------------------------------------------------------

void MenuBarModel::rebuildRows() {
    // Live state (presence, progress, last sync, setup flag) of cameras still configured is
    // carried over by id. New cameras start from a default row, and cameras no longer configured
    // are dropped.
    std::unordered_map<UUID, CameraRow> existing;
    for (const auto& r : rows_) existing.emplace(r.id, r);

    std::vector<CameraRow> rebuilt;
    for (const auto& camera : engine_.store()->cameras()) {
        const auto& configuration = camera.configuration;
        CameraRow next;
        if (auto found = existing.find(configuration.id); found != existing.end()) {
            next = found->second;
        } else {
            next.id = configuration.id;
        }
        // The name is always taken fresh from the configuration, so a rename shows even for a
        // carried-over row.
        next.name = configuration.displayName;
        rebuilt.push_back(std::move(next));
    }
    setRows(std::move(rebuilt));
}

void MenuBarModel::setRows(std::vector<CameraRow> rows) {
    if (rows == rows_) return;
    rows_ = std::move(rows);
    emit changed();
}

// The change is applied to a copy, so changed is emitted only when the row really differs; an
// unknown camera id is ignored.
void MenuBarModel::updateRow(const UUID& cameraID, const std::function<void(CameraRow&)>& change) {
    auto found = std::find_if(rows_.begin(), rows_.end(), [&](const CameraRow& r) { return r.id == cameraID; });
    if (found == rows_.end()) return;
    CameraRow copy = *found;
    change(copy);
    if (copy == *found) return;
    *found = std::move(copy);
    emit changed();
}

void MenuBarModel::setNotice(std::optional<std::string> notice) {
    if (notice_ == notice) return;
    notice_ = std::move(notice);
    emit changed();
}

void MenuBarModel::setIsEnabled(bool on) {
    if (isEnabled_ == on) return;
    isEnabled_ = on;
    emit changed();
}

std::string MenuBarModel::nameOf(const UUID& cameraID) const {
    const CameraRow* r = row(cameraID);
    // A camera not in the rows, for example one just removed, is named by its UUID string.
    return r != nullptr ? r->name : cameraID.uuidString();
}

// ---- engine events -----------------------------------------------------------------

void MenuBarModel::handle(const EngineEvent& event) {
    std::visit(
        [this](const auto& payload) {
            using E = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<E, EngineEvent::Session>) {
                // Every connection state other than connected counts as disconnected.
                const bool connected = payload.state == ConnectionState::connected;
                updateRow(payload.cameraID, [&](CameraRow& r) { r.isConnected = connected; });
            } else if constexpr (std::is_same_v<E, EngineEvent::JobProgress>) {
                handleJobProgress(payload);
            } else if constexpr (std::is_same_v<E, EngineEvent::JobFinished>) {
                handleJobFinished(payload);
            } else if constexpr (std::is_same_v<E, EngineEvent::Presence>) {
                updateRow(payload.cameraID, [&](CameraRow& r) { r.presence = payload.presence; });
            } else if constexpr (std::is_same_v<E, EngineEvent::EnabledChanged>) {
                handleEnabledChanged(payload.isEnabled);
            } else if constexpr (std::is_same_v<E, EngineEvent::SyncStarted>) {
                updateRow(payload.cameraID, [](CameraRow& r) {
                    r.isSyncing = true;
                    r.progress = "Connecting\u2026";
                });
            } else if constexpr (std::is_same_v<E, EngineEvent::SyncFinished>) {
                handleSyncFinished(payload);
            } else if constexpr (std::is_same_v<E, EngineEvent::CameraStatusRead>) {
                updateRow(payload.cameraID, [&](CameraRow& r) { r.status = payload.status; });
                TAVO_LOG_DEBUG(menuBarLog(), "handle(_:)", nameOf(payload.cameraID) + ": " + payload.status.description());
            } else if constexpr (std::is_same_v<E, EngineEvent::CamerasChanged>) {
                rebuildRows();
                TAVO_LOG_DEBUG(menuBarLog(), "handle(_:)", fmt::format("Camera list changed: {} rows", rows_.size()));
            } else if constexpr (std::is_same_v<E, EngineEvent::DestinationChanged>) {
                readDestinationDamage();
                // Each setup answer was given for the old destination, so all of them go back to
                // unknown before refreshSetupStates asks again.
                auto cleared = rows_;
                for (auto& r : cleared) r.needsSetup.reset();
                setRows(std::move(cleared));
                TAVO_LOG_DEBUG(menuBarLog(), "handle(_:)", "Destination changed; re-checking which cameras need setup");
                refreshSetupStates();
            }
            // jobQueued, jobStarted and runRecorded change nothing here.
        },
        event.value());
}

void MenuBarModel::handleJobProgress(const EngineEvent::JobProgress& progress) {
    RunProgress tally;
    // The tally is copied and stored back only when apply reports a change; a job seen for the
    // first time starts from a default tally.
    if (auto found = tallies_.find(progress.job.id); found != tallies_.end()) tally = found->second;
    if (tally.apply(progress.event)) tallies_[progress.job.id] = tally;

    const auto phase = phaseText(progress.event);
    // The tally is still kept for a job whose camera has no row, but no row is touched.
    if (row(progress.job.cameraID) == nullptr) return;
    const auto fraction = tally.overallFraction();
    const auto overall = tally.overallText();
    updateRow(progress.job.cameraID, [&](CameraRow& r) {
        // Events without phase text keep the previous line, so the last phase stays visible until
        // another replaces it.
        if (phase) r.progress = phase;
        r.fraction = fraction;
        r.overall = overall;
    });
}

void MenuBarModel::handleJobFinished(const EngineEvent::JobFinished& finished) {
    // The job's tally is dropped, so a later job with the same id starts counting afresh.
    tallies_.erase(finished.job.id);
    updateRow(finished.job.cameraID, [](CameraRow& r) {
        // While the camera is still syncing, its progress line stays, so the end of one job does
        // not blank the sync's text.
        if (!r.isSyncing) r.progress.reset();
        r.fraction.reset();
        r.overall.reset();
    });
}

void MenuBarModel::handleEnabledChanged(bool on) {
    setIsEnabled(on);
    // Saved under engineEnabledKey, which savedPreference reads when the app next starts.
    defaults_->set(engineEnabledKey, on);
    TAVO_LOG_NOTICE(menuBarLog(), "handle(_:)", "Engine is now " + onOff(on) + "; preference saved");
    if (on) {
        refreshSetupStates();
        return;
    }
    // Switching off clears live state but keeps each row's id, name, last sync and setup answer.
    auto quiet = rows_;
    for (auto& r : quiet) {
        r.presence = CameraPresence{};
        r.isConnected = false;
        r.isSyncing = false;
        r.progress.reset();
        r.fraction.reset();
        r.overall.reset();
        r.status.reset();
    }
    setRows(std::move(quiet));
    tallies_.clear();
}

void MenuBarModel::handleSyncFinished(const EngineEvent::SyncFinished& finished) {
    const auto& summary = finished.summary;
    updateRow(finished.cameraID, [&](CameraRow& r) {
        r.isSyncing = false;
        r.progress.reset();
        r.fraction.reset();
        r.overall.reset();
        r.lastSync = summary;
        // Only a clean finish (no error, not cancelled) marks the camera as set up; otherwise the
        // earlier answer stays.
        if (!summary.error && !summary.wasCancelled) r.needsSetup = false;
    });
    const std::string name = nameOf(finished.cameraID);
    if (summary.error) {
        TAVO_LOG_ERROR(menuBarLog(), "handle(_:)", "Sync of " + name + " failed: " + *summary.error);
    } else if (summary.wasCancelled) {
        TAVO_LOG_NOTICE(menuBarLog(), "handle(_:)", fmt::format("Sync of {} was cancelled after {} imported", name, summary.imported));
    } else {
        TAVO_LOG_NOTICE(menuBarLog(), "handle(_:)",
                        fmt::format("Sync of {} finished: {} imported, {} already present, {} warnings, {} failures, {} bytes",
                                    name, summary.imported, summary.alreadyPresent, summary.warnings, summary.failures,
                                    summary.bytesTransferred));
    }
}

// Returns nothing for events that have no phase of their own, so handleJobProgress keeps the
// current line. A GroupsFound count of 1 gives "Counting 1 day…" and 3 gives "Counting 3 days…". A
// CheckingItem without a total shows "?", as in "Checking <group> (4 of ?)…".
std::optional<std::string> MenuBarModel::phaseText(const ImportEvent& event) {
    using R = std::optional<std::string>;
    return std::visit(
        [](const auto& payload) -> R {
            using E = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<E, ImportEvent::ListingGroups>) {
                if (payload.progress.template getIf<ListingProgress::Started>()) return "Reading the camera's folders\u2026";
                if (const auto* found = payload.progress.template getIf<ListingProgress::GroupsFound>()) {
                    return fmt::format("Counting {} day{}\u2026", found->count, found->count == 1 ? "" : "s");
                }
                const auto* counted = payload.progress.template getIf<ListingProgress::GroupCounted>();
                return fmt::format("Counting {} ({} of {})\u2026", cameraTextAsShown(counted->name), counted->index, counted->total);
            } else if constexpr (std::is_same_v<E, ImportEvent::ScanningGroup>) {
                return fmt::format("Looking at {} ({} of {})\u2026", cameraTextAsShown(payload.group.name), payload.index, payload.total);
            } else if constexpr (std::is_same_v<E, ImportEvent::CheckingItem>) {
                const std::string total = payload.total ? std::to_string(*payload.total) : "?";
                return fmt::format("Checking {} ({} of {})\u2026", cameraTextAsShown(payload.group.name), payload.index, total);
            } else if constexpr (std::is_same_v<E, ImportEvent::Downloading> || std::is_same_v<E, ImportEvent::Delivered>) {
                return cameraTextAsShown(payload.asset.filename);
            } else if constexpr (std::is_same_v<E, ImportEvent::PreparingDestination>) {
                return "Preparing\u2026";
            } else if constexpr (std::is_same_v<E, ImportEvent::PoweringOffCamera>) {
                return "Turning off the camera\u2026";
            } else {
                return std::nullopt;
            }
        },
        event.value());
}

// ---- derived values ----------------------------------------------------------------

MenuBarColor MenuBarModel::statusTint() const {
    switch (statusGlyph()) {
        case StatusGlyph::off: return MenuBarColor::secondary;
        case StatusGlyph::syncing: return MenuBarColor::blue;
        case StatusGlyph::ready: return MenuBarColor::green;
        case StatusGlyph::onNetwork: return MenuBarColor::orange;
        case StatusGlyph::watching: return MenuBarColor::primary;
    }
    return MenuBarColor::primary;
}

MenuBarModel::StatusGlyph MenuBarModel::statusGlyph() const {
    // Checks are ordered by priority: with one camera syncing and another ready, the glyph is
    // syncing. When enabled with no rows, or with nothing present, it is watching.
    if (!isEnabled_) return StatusGlyph::off;
    if (anyRow(rows_, [](const CameraRow& r) { return r.isSyncing; })) return StatusGlyph::syncing;
    if (anyRow(rows_, isReady)) return StatusGlyph::ready;
    if (anyRow(rows_, [](const CameraRow& r) { return r.presence.state == PresenceState::onNetwork; })) {
        return StatusGlyph::onNetwork;
    }
    return StatusGlyph::watching;
}

QIcon MenuBarModel::glyph() const {
    switch (statusGlyph()) {
        case StatusGlyph::off:
        // Off and watching share the neutral mask glyph; the tint still tells them apart.
        case StatusGlyph::watching: return menuBarTemplateGlyph();
        case StatusGlyph::ready: return menuBarColouredGlyph(menuBarGreen());
        case StatusGlyph::onNetwork: return menuBarColouredGlyph(menuBarOrange());
        case StatusGlyph::syncing: return menuBarColouredGlyph(menuBarBlue());
    }
    return menuBarTemplateGlyph();
}

std::string MenuBarModel::statusLine() const {
    // The order of checks decides the text: denied local network access hides even a running sync,
    // and the first syncing row in list order is the one named.
    if (!isEnabled_) return "Off";
    if (rows_.empty()) return "No cameras set up";
    if (localNetworkDenied_) return "Local network access is off";
    for (const auto& r : rows_) {
        if (r.isSyncing) return "Syncing " + r.name + "\u2026";
    }
    // With three rows and none ready the line is "Watching for 3 cameras"; with two ready it is "2
    // cameras ready".
    const auto ready = std::count_if(rows_.begin(), rows_.end(), isReady);
    if (ready == 0) {
        if (rows_.size() == 1) return "Watching for " + rows_.front().name;
        return fmt::format("Watching for {} cameras", rows_.size());
    }
    if (ready == 1) {
        const auto& only = *std::find_if(rows_.begin(), rows_.end(), isReady);
        return only.name + " is ready";
    }
    return fmt::format("{} cameras ready", ready);
}

bool MenuBarModel::savedPreference(const UserDefaults& defaults) {
    // A missing key counts as on, so a first launch switches the engine on.
    if (!defaults.contains(engineEnabledKey)) return true;
    return defaults.boolForKey(engineEnabledKey);
}

// ---- actions -------------------------------------------------------------------------

void MenuBarModel::setEnabled(bool on) {
    TAVO_LOG_INFO(menuBarLog(), "setEnabled(_:)", "User switched Pictavo " + onOff(on));
    setNotice(std::nullopt);
    // isEnabled_ is not set here; it changes only when the engine's EnabledChanged event arrives,
    // and a failure is only logged.
    tasks_.start([&engine = engine_, on](std::stop_token) {
        try {
            engine.setEnabled(on);
        } catch (const std::exception& error) {
            TAVO_LOG_ERROR(menuBarLog(), "setEnabled(_:)", "Switching Pictavo " + onOff(on) + " failed: " + error.what());
        }
    });
}

void MenuBarModel::applyPreference() {
    // The saved preference can only switch the engine on; an "off" preference leaves it as it is.
    if (!savedPreference(*defaults_)) {
        TAVO_LOG_INFO(menuBarLog(), "applyPreference()", "Not switching on: the saved preference is off");
        return;
    }
    TAVO_LOG_INFO(menuBarLog(), "applyPreference()", "Applying the saved preference: switching on");
    tasks_.start([&engine = engine_](std::stop_token) {
        try {
            engine.setEnabled(true);
        } catch (const std::exception& error) {
            TAVO_LOG_ERROR(menuBarLog(), "applyPreference()", std::string("Switching Pictavo on failed: ") + error.what());
        }
    });
}

void MenuBarModel::requestSync(const UUID& cameraID, std::function<void(SyncRequestOutcome)> completion) {
    setNotice(std::nullopt);
    TAVO_LOG_INFO(menuBarLog(), "requestSync(_:)", "User asked to sync " + nameOf(cameraID) + " from the menu bar");

    struct Answer {
        bool started = false;
        bool setupRequired = false;
        std::string text;
    };
    // The engine answers on a worker thread; the outcome is decided and reported on the main
    // thread.
    tasks_.run<Answer>(
        this,
        [&engine = engine_, cameraID](std::stop_token) {
            try {
                engine.startSync(cameraID);
                return Answer{true, false, {}};
            } catch (const SyncEngineError& error) {
                return Answer{false, error.caseOf() == SyncEngineError::Case::setupRequired, error.errorDescription()};
            } catch (...) {
                return Answer{false, false, errorDescription(std::current_exception())};
            }
        },
        [this, cameraID, completion = std::move(completion)](Answer answer) {
            const std::string name = nameOf(cameraID);
            auto outcome = SyncRequestOutcome::started();
            // Needing a first import is no error: it sets no notice and reports needsFirstImport.
            if (answer.setupRequired) {
                TAVO_LOG_INFO(menuBarLog(), "requestSync(_:)", "Sync of " + name + " needs its first import set up in the window");
                outcome = SyncRequestOutcome::needsFirstImport();
            } else if (!answer.started) {
                TAVO_LOG_ERROR(menuBarLog(), "requestSync(_:)", "Sync of " + name + " could not start: " + answer.text);
                setNotice(answer.text);
                outcome = SyncRequestOutcome::failed(answer.text);
            }
            // Every answer, including a failure, reaches completion, and only when the model still
            // exists.
            if (completion) completion(outcome);
        });
}

void MenuBarModel::cancelSync(const UUID& cameraID) {
    TAVO_LOG_INFO(menuBarLog(), "cancelSync(_:)", "User cancelled the sync of " + nameOf(cameraID) + " from the menu bar");
    tasks_.start([&engine = engine_, cameraID](std::stop_token) {
        try {
            engine.cancelSync(cameraID);
        } catch (const std::exception& error) {
            TAVO_LOG_ERROR(menuBarLog(), "cancelSync(_:)", std::string("Cancelling the sync failed: ") + error.what());
        }
    });
}

void MenuBarModel::checkNow() {
    // Ignored while the engine is off.
    if (!isEnabled_) return;
    TAVO_LOG_DEBUG(menuBarLog(), "checkNow()", "Menu opened: asking presence to check every camera now");
    // run is used only so that refreshSetupStates follows the presence signal on the main thread.
    tasks_.run<bool>(
        this,
        [&engine = engine_](std::stop_token) {
            engine.presence().signal(PresenceSignal::userLooking);
            return true;
        },
        [this](bool) { refreshSetupStates(); });
}

void MenuBarModel::refreshSetupStates(std::function<void()> done) {
    // With no rows, done runs at once and no worker is started.
    if (rows_.empty()) {
        if (done) done();
        return;
    }
    struct Entry {
        UUID id;
        std::string name;
    };
    // Ids and names are copied on the main thread, so the worker never reads rows_.
    std::vector<Entry> snapshot;
    for (const auto& r : rows_) snapshot.push_back(Entry{r.id, r.name});

    // One camera at a time, each answer applied on the main thread as it comes.
    QPointer<MenuBarModel> self(this);
    tasks_.start([self, &engine = engine_, snapshot = std::move(snapshot), done = std::move(done)](std::stop_token stop) {
        for (const auto& entry : snapshot) {
            if (stop.stop_requested()) return;
            std::optional<bool> needsSetup;
            std::string failure;
            try {
                // A camera with no scan state still needs its first import set up.
                needsSetup = !engine.scanState(entry.id).has_value();
            } catch (...) {
                failure = errorDescription(std::current_exception());
            }
            postToMain(self.data(), [self, entry, needsSetup, failure] {
                // After a failed read the row keeps its previous answer and only a warning is
                // logged.
                if (!needsSetup) {
                    TAVO_LOG_WARNING(menuBarLog(), "refreshSetupStates()",
                                     "Could not read the scan state of " + entry.name + ": " + failure);
                    return;
                }
                self->updateRow(entry.id, [&](CameraRow& r) { r.needsSetup = *needsSetup; });
                TAVO_LOG_DEBUG(menuBarLog(), "refreshSetupStates()",
                               entry.name + ": first import " + (*needsSetup ? "not yet set up" : "set up"));
            });
        }
        // Posted after every per-camera answer from this thread, so done runs after all of them
        // have been applied.
        if (done) postToMain(self.data(), done);
    });
}

}  // namespace tavo
