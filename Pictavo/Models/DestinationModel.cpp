/*
 * Keeps the destination settings as the chooser shows them and carries out the user's choices
 * against the engine. readConfiguration copies from the engine and its store the configuration in
 * force, whether one was chosen, and the selected kind. Setters write only on a real change, and a
 * ChangeBatch folds all the writes of one operation into a single changed(). Access checks and
 * requests run through tasks_, each stamped with authorizationGeneration_. An answer is applied
 * only if no later check started and the engine's configuration is unchanged. Engine
 * destinationChanged events and successful saves re-read the configuration, then hand a refresh to
 * postToMain.
 */
#include "Pictavo/Models/DestinationModel.hpp"

#include "TavoCore/ImportDestination.hpp"
#include "TavoCore/ImportDestinationRegistry.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <exception>

namespace tavo {
namespace {

const AppLogger& destinationLog() {
    // The logger is allocated once and never freed, so it stays usable no matter how late it is
    // called.
    static const auto* instance = new AppLogger("destination");
    return *instance;
}

#define DEST_LOG(level, function, message) TAVO_LOG(destinationLog(), (level), (function), (message))

std::string kindLabel(const std::string& displayName, const ImportDestinationKind& kind) {
    // For log lines: display name N and raw kind value K give "N [K]".
    return displayName + " [" + kind.rawValue + "]";
}

// Must be called with a non-null failure. It gives the what() of a std::exception, or a fixed
// sentence for anything else.
std::string errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

std::optional<std::filesystem::path> folderOf(const DestinationConfiguration& configuration) {
    if (const auto* directory = configuration.location.getIf<DestinationLocation::Directory>()) {
        return std::filesystem::path(directory->path);
    }
    return std::nullopt;
}

// What a worker learned from a destination.
struct AccessAnswer {
    AuthorizationState state = AuthorizationState::notRequired();
    std::string displayName;
};

// The first function given to tasks_ runs this. request chooses between asking the user and only
// reading the current state. A throw from either becomes an unavailable state with the error text.
AccessAnswer ask(const std::shared_ptr<ImportDestination>& destination, bool request) {
    AccessAnswer answer;
    try {
        answer.displayName = destination->displayName();
        answer.state = request ? destination->requestAuthorization() : destination->authorizationState();
    } catch (...) {
        // The contract says these never fail; a destination that does anyway
        // cannot be used, and the user is told why.
        answer.state = AuthorizationState::unavailable(errorText(std::current_exception()));
    }
    return answer;
}

}  // namespace

// ---- Readiness ---------------------------------------------------------------

DestinationModel::Readiness DestinationModel::Readiness::from(const AuthorizationState& state) {
    switch (state.caseOf()) {
        case AuthorizationState::Case::unavailable:
            // The reason becomes the readiness text, which the chooser shows in red.
            return unavailable(state.reason());
        case AuthorizationState::Case::notDetermined:
            return notYetAllowed();
        case AuthorizationState::Case::authorized:
        case AuthorizationState::Case::notRequired:
            return ready();
        case AuthorizationState::Case::limited:
            // Limited access still counts as ready, but it carries the fixed note.
            return ready(std::string(limitedAccessNote));
        case AuthorizationState::Case::denied:
            return denied();
    }
    // A state outside the listed cases is treated as denied.
    return denied();
}

// Log text for a readiness that quotes any text it carries: ready with note N reads ready("N").
std::string describe(const DestinationModel::Readiness& readiness) {
    using Case = DestinationModel::Readiness::Case;
    switch (readiness.caseOf()) {
        case Case::ready:
            return readiness.text() ? "ready(\"" + *readiness.text() + "\")" : "ready";
        case Case::unavailable:
            return "unavailable(\"" + readiness.text().value_or("") + "\")";
        case Case::unknown:
            return "unknown";
        case Case::checking:
            return "checking";
        case Case::notYetAllowed:
            return "notYetAllowed";
        case Case::denied:
            return "denied";
    }
    return "unknown";
}

// ---- change batching -----------------------------------------------------------

// Held by each operation: the writes it makes are announced with one changed()
// when the outermost batch ends.
class DestinationModel::ChangeBatch {
public:
    // Batches nest through batchDepth_. Only the outermost batch emits, when the depth drops back
    // to zero, and only if a setter noted a change in between.
    explicit ChangeBatch(DestinationModel& model) : model_(model) { ++model_.batchDepth_; }
    ~ChangeBatch() {
        if (--model_.batchDepth_ == 0 && model_.pendingChange_) {
            model_.pendingChange_ = false;
            emit model_.changed();
        }
    }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

private:
    DestinationModel& model_;
};

void DestinationModel::noteChange() {
    // Inside a batch a change is only recorded; outside any batch it is announced at once.
    if (batchDepth_ > 0) {
        pendingChange_ = true;
        return;
    }
    emit changed();
}

void DestinationModel::setCurrent(const DestinationConfiguration& value) {
    // The equality guard keeps changed() from firing for a write that changes nothing; every
    // setter below does the same.
    if (current_ == value) return;
    current_ = value;
    noteChange();
}

void DestinationModel::setHasChosen(bool value) {
    if (hasChosen_ == value) return;
    hasChosen_ = value;
    noteChange();
}

void DestinationModel::setSelectedKind(const ImportDestinationKind& value) {
    if (selectedKind_ == value) return;
    selectedKind_ = value;
    noteChange();
}

void DestinationModel::setReadiness(const Readiness& value) {
    if (readiness_ == value) return;
    readiness_ = value;
    noteChange();
}

void DestinationModel::setError(const std::optional<std::string>& value) {
    if (error_ == value) return;
    error_ = value;
    noteChange();
}

void DestinationModel::setIsChoosingFolder(bool value) {
    if (isChoosingFolder_ == value) return;
    isChoosingFolder_ = value;
    noteChange();
}

void DestinationModel::setAccessRequestGeneration(std::optional<int> value) {
    // Not shown anywhere, so no change is announced.
    accessRequestGeneration_ = value;
}

// ---- life ------------------------------------------------------------------------

DestinationModel::DestinationModel(SyncEngine& engine, Seams seams, QObject* parent)
    : QObject(parent), engine_(engine), seams_(std::move(seams)) {
    // The constructor assigns fields directly, not through the setters, because nothing can be
    // connected to changed() yet.
    current_ = engine_.currentDestinationConfiguration();
    selectedKind_ = current_.kind;
    hasChosen_ = engine_.destinationStore()->destination().has_value();
    for (const auto& provider : engine_.destinationRegistry().providers()) {
        choices_.push_back(Choice{provider->kind(), provider->displayName(), provider->setup()});
    }

    std::string listed;
    for (const auto& choice : choices_) {
        if (!listed.empty()) listed += ", ";
        listed += kindLabel(choice.displayName, choice.kind);
    }
    DEST_LOG(LogLevel::info, "init(engine:)",
             "Destination choices: " + listed + "; in force: " + kindLabel(current_.displayName, current_.kind) +
                 (hasChosen_ ? "" : " (default)"));

    // The event follower is created last, so the choices and state are already set before it
    // starts.
    eventTask_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_.events(),
                                                                [this](EngineEvent event) { handle(event); });
}

DestinationModel::~DestinationModel() {
    // Stop following first, then let the workers finish: their answers are
    // posted against this object and dropped once it is gone.
    eventTask_.reset();
}

void DestinationModel::handle(const EngineEvent& event) {
    if (event.caseOf() != EngineEvent::Case::destinationChanged) return;
    // Only a real change to the configuration or to the chosen flag leads to a refresh, and the
    // refresh is handed to postToMain rather than run inside this handler.
    if (readConfiguration()) startRefreshLater();
}

void DestinationModel::startRefreshLater() {
    // The refresh goes through postToMain rather than running here, outside the caller's batch.
    postToMain(this, [this] { refresh(); });
}

std::optional<DestinationModel::Choice> DestinationModel::choice(const ImportDestinationKind& kind) const {
    // A linear search over the choices. It returns a copy, or none when the kind is not offered.
    const auto found = std::find_if(choices_.begin(), choices_.end(), [&](const Choice& c) { return c.kind == kind; });
    if (found == choices_.end()) return std::nullopt;
    return *found;
}

// ---- configuration -----------------------------------------------------------------

bool DestinationModel::readConfiguration() {
    // The batch holds back changed() until the end, and the early false return leaves the model
    // untouched.
    ChangeBatch batch(*this);
    const DestinationConfiguration configuration = engine_.currentDestinationConfiguration();
    const bool chosen = engine_.destinationStore()->destination().has_value();
    // The result says whether anything differed; callers use it to decide on a refresh.
    if (configuration == current_ && chosen == hasChosen_) return false;

    // Only a new configuration makes the old access state stale. Bumping the generation drops any
    // answers still pending, and clearing the request claim lets a new request start.
    if (!(configuration == current_)) {
        ++authorizationGeneration_;
        setAccessRequestGeneration(std::nullopt);
        setReadiness(Readiness::unknown());
        setError(std::nullopt);
    }
    setCurrent(configuration);
    setHasChosen(chosen);
    // The selected radio snaps back to the kind in force.
    setSelectedKind(current_.kind);
    DEST_LOG(LogLevel::info, "readConfiguration()",
             "Destination in force is now " + kindLabel(current_.displayName, current_.kind));
    return true;
}

void DestinationModel::refresh(std::function<void()> done) {
    ChangeBatch batch(*this);
    readConfiguration();
    // With the settings file damaged, readiness becomes unavailable with the path, and no worker
    // starts.
    if (const auto damaged = engine_.destinationStore()->damagedFile()) {
        // No destination is in force, so there is no access to ask about.
        setReadiness(Readiness::unavailable("The destination settings file " + damaged->string() +
                                            " is damaged. Choose the destination again; nothing is imported until then."));
        if (done) done();
        return;
    }
    // A request is in flight. A plain check here would take a newer generation and make the
    // request's answer be dropped, so the check is skipped; done still runs.
    if (accessRequestGeneration_) {
        if (done) done();
        return;
    }
    // Each check takes a new generation. If check 5 is pending and a new one takes 6, the answer
    // of 5 is ignored when it arrives.
    const int generation = ++authorizationGeneration_;
    // The configuration is copied so the answer can be matched against the engine's configuration
    // at the time it arrives.
    const DestinationConfiguration configuration = current_;
    auto destination = engine_.destination(configuration);

    tasks_.run<AccessAnswer>(
        this, [destination](std::stop_token) { return ask(destination, /*request=*/false); },
        [this, generation, configuration, done = std::move(done)](AccessAnswer answer) {
            ChangeBatch batch(*this);
            // done runs whether or not the answer was applied.
            if (generation == authorizationGeneration_ && engine_.currentDestinationConfiguration() == configuration) {
                setReadiness(Readiness::from(answer.state));
                DEST_LOG(LogLevel::info, "refresh()", "Destination " + answer.displayName + ": " + answer.state.description());
            }
            if (done) done();
        });
}

// ---- choosing ------------------------------------------------------------------------

void DestinationModel::select(const ImportDestinationKind& kind) {
    ChangeBatch batch(*this);
    const auto picked = choice(kind);
    // An unknown kind is ignored, and neither the selection nor the error changes.
    if (!picked) return;
    setSelectedKind(kind);
    setError(std::nullopt);

    // A folder kind is never applied directly. The user must pick a folder first, unless that kind
    // is already in force.
    if (picked->setup == DestinationSetup::chooseDirectory) {
        if (current_.kind == kind) {
            DEST_LOG(LogLevel::debug, "select(_:)", picked->displayName + " is already in force; nothing to change");
            return;
        }
        // chooseFolder goes through postToMain rather than being called inside this batch.
        postToMain(this, [this] { chooseFolder(); });
        return;
    }

    const auto provider = engine_.destinationRegistry().provider(kind);
    const auto configuration = provider ? provider->defaultConfiguration() : std::nullopt;
    if (provider && configuration) {
        apply(*configuration);
        return;
    }
    // A kind that needs no setup but gives no default configuration shows an error, and the radio
    // goes back to the kind in force.
    DEST_LOG(LogLevel::error, "select(_:)", picked->displayName + " needs no setup but has no built-in configuration");
    setError(picked->displayName + " is not available in this build.");
    setSelectedKind(current_.kind);
}

void DestinationModel::apply(const DestinationConfiguration& configuration) { applyConfiguration(configuration); }

// Saves to the store first and returns whether the save worked. On a save failure the
// configuration in force stays as it was, the error is shown and the radio goes back.
bool DestinationModel::applyConfiguration(const DestinationConfiguration& configuration) {
    ChangeBatch batch(*this);
    try {
        engine_.destinationStore()->set(configuration);
    } catch (...) {
        const std::string reason = errorText(std::current_exception());
        DEST_LOG(LogLevel::error, "apply(_:)", "Could not save the destination " + configuration.displayName + ": " + reason);
        setError("Could not save the destination: " + reason);
        setSelectedKind(current_.kind);
        return false;
    }
    // After a save, the state is re-read from the engine rather than copied from the argument, so
    // the model shows what the engine now reports.
    if (readConfiguration()) startRefreshLater();
    const auto folder = folderOf(configuration);
    DEST_LOG(LogLevel::notice, "apply(_:)",
             "Destination set to " + kindLabel(configuration.displayName, configuration.kind) +
                 (folder ? " at " + folder->string() : std::string()));
    return true;
}

void DestinationModel::chooseFolder(std::function<void(bool)> done) {
    ChangeBatch batch(*this);
    // Only one panel at a time: a second call answers false at once.
    if (isChoosingFolder_) {
        if (done) done(false);
        return;
    }
    // The first choice whose setup takes a directory is the folder kind used; the same lookup is
    // done again when the answer comes.
    const auto folderChoice = std::find_if(choices_.begin(), choices_.end(),
                                           [](const Choice& c) { return c.setup == DestinationSetup::chooseDirectory; });
    const auto provider =
        folderChoice == choices_.end() ? nullptr : engine_.destinationRegistry().provider(folderChoice->kind);
    if (!provider) {
        DEST_LOG(LogLevel::error, "chooseFolder()", "No destination kind in this build takes a folder");
        setError("This build cannot save to a folder.");
        if (done) done(false);
        return;
    }

    setIsChoosingFolder(true);
    // The current folder, when one is set, goes to the panel request.
    const FolderPanelRequest request{"Choose", "Choose the folder Pictavo saves photos into.", folderOf(current_)};
    DEST_LOG(LogLevel::info, "chooseFolder()", "Asking the user for a folder");

    // The panel answers once; a second answer (a misbehaving panel) is ignored.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The QPointer makes an answer that comes after the model is gone do nothing. The atomic flag
    // lets only the first answer through, even when answers come from other threads.
    FolderPanelAnswer answer = [self = QPointer<DestinationModel>(this), answered,
                                done = std::move(done)](std::optional<std::filesystem::path> folder) {
        if (answered->exchange(true)) return;
        postToMain(self.data(), [self, folder = std::move(folder), done] {
            if (self) self->finishChoosingFolder(folder, done);
        });
    };
    if (seams_.folderPanel) {
        seams_.folderPanel(request, std::move(answer));
    } else {
        // Without a folder panel seam the choice counts as cancelled, so the choosing flag is
        // cleared again.
        answer(std::nullopt);
    }
}

// Every path clears the choosing flag and puts the radio back on the kind in force. done gets true
// only when a configuration was built and saved.
void DestinationModel::finishChoosingFolder(const std::optional<std::filesystem::path>& folder,
                                            std::function<void(bool)> done) {
    ChangeBatch batch(*this);
    bool applied = false;
    if (folder) {
        const auto folderChoice = std::find_if(choices_.begin(), choices_.end(),
                                               [](const Choice& c) { return c.setup == DestinationSetup::chooseDirectory; });
        const auto provider =
            folderChoice == choices_.end() ? nullptr : engine_.destinationRegistry().provider(folderChoice->kind);
        std::optional<DestinationConfiguration> configuration;
        try {
            // A missing provider gives no configuration and no error; only a throw sets an error.
            if (provider) configuration = provider->configuration(*folder);
        } catch (...) {
            const std::string reason = errorText(std::current_exception());
            DEST_LOG(LogLevel::error, "chooseFolder()",
                     "The chosen folder " + folder->string() + " could not be set up: " + reason);
            setError(reason);
        }
        if (configuration) {
            DEST_LOG(LogLevel::notice, "chooseFolder()", "User chose the folder " + folder->string());
            applied = applyConfiguration(*configuration);
        }
    } else {
        DEST_LOG(LogLevel::info, "chooseFolder()", "Folder panel cancelled; " + current_.displayName + " stays in force");
    }
    setIsChoosingFolder(false);
    setSelectedKind(current_.kind);
    if (done) done(applied);
}

// ---- access ----------------------------------------------------------------------------

void DestinationModel::requestAccess(std::function<void()> done) {
    ChangeBatch batch(*this);
    // The same guards as refresh: re-read the settings, stop on a damaged file, and allow one
    // request at a time.
    readConfiguration();
    if (const auto damaged = engine_.destinationStore()->damagedFile()) {
        // No destination is in force, so there is no access to ask about.
        setReadiness(Readiness::unavailable("The destination settings file " + damaged->string() +
                                            " is damaged. Choose the destination again; nothing is imported until then."));
        if (done) done();
        return;
    }
    if (accessRequestGeneration_) {
        if (done) done();
        return;
    }
    // The request claims this generation and shows checking until its answer arrives.
    const int generation = ++authorizationGeneration_;
    setAccessRequestGeneration(generation);
    setReadiness(Readiness::checking());

    const DestinationConfiguration configuration = current_;
    auto destination = engine_.destination(configuration);
    DEST_LOG(LogLevel::info, "requestAccess()", "Requesting access to " + destination->displayName());

    tasks_.run<AccessAnswer>(
        this, [destination](std::stop_token) { return ask(destination, /*request=*/true); },
        [this, generation, configuration, done = std::move(done)](AccessAnswer answer) {
            ChangeBatch batch(*this);
            const bool current =
                generation == authorizationGeneration_ && engine_.currentDestinationConfiguration() == configuration;
            if (current) {
                setReadiness(Readiness::from(answer.state));
                DEST_LOG(LogLevel::notice, "requestAccess()", answer.displayName + " access: " + answer.state.description());
            }
            // The request's claim is released even when its answer is ignored, but not if a newer
            // request has replaced it.
            if (accessRequestGeneration_ == generation) setAccessRequestGeneration(std::nullopt);
            if (done) done();
        });
}

void DestinationModel::openSystemSettings(std::function<void()> done) {
    DEST_LOG(LogLevel::info, "openSystemSettings()",
             "Allowing Photos access in Pictavo's Settings for " + current_.displayName);
    // Without the seam, nothing is done beyond the log line, and done runs at once.
    if (!seams_.allowPhotosAccess) {
        if (done) done();
        return;
    }
    tasks_.run<std::optional<std::string>>(
        this,
        [allow = seams_.allowPhotosAccess](std::stop_token) -> std::optional<std::string> {
            try {
                allow();
                return std::nullopt;
            } catch (...) {
                return errorText(std::current_exception());
            }
        },
        [this, done = std::move(done)](std::optional<std::string> failure) {
            if (failure) {
                DEST_LOG(LogLevel::error, "openSystemSettings()", "Could not allow Photos access: " + *failure);
                if (done) done();
                return;
            }
            // Once access is allowed, the state is read again through refresh, which passes done
            // along.
            refresh(done);
        });
}

void DestinationModel::revealInFinder() {
    const auto folder = folderOf(current_);
    // Only a folder destination has something to reveal; for any other kind nothing happens.
    if (!folder) return;
    DEST_LOG(LogLevel::info, "revealInFinder()", "Revealing " + folder->string() + " in the file manager");
    if (seams_.revealFolder) seams_.revealFolder(*folder);
}

}  // namespace tavo
