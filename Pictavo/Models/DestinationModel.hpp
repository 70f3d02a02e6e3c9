#pragma once

// The model behind every place where the user sees or changes the import
// destination: the destination chooser, the Settings window's Destination
// pane, and the destination steps of the Welcome and Sync windows.
//
// It keeps no file of its own: the choice lives in the engine's destination
// store, and the destinations are reached through the engine. Main thread
// only; blocking destination calls run on the model's worker threads.

#include "Pictavo/Models/MainThread.hpp"

#include "TavoCore/AuthorizationState.hpp"
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/DestinationSetup.hpp"
#include "TavoCore/ImportDestinationKind.hpp"
#include "TavoService/EngineEvent.hpp"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

class SyncEngine;

class DestinationModel : public QObject {
    Q_OBJECT

public:
    // One destination kind of this build, as the chooser offers it.
    struct Choice {
        ImportDestinationKind kind;
        std::string displayName;
        DestinationSetup setup = DestinationSetup::none;

        friend bool operator==(const Choice&, const Choice&) = default;
    };

    // Whether the destination in force can receive imports.
    class Readiness {
    public:
        enum class Case : std::uint8_t { ready, unavailable, unknown, checking, notYetAllowed, denied };

        // The note is "Limited access" for a photo library with limited access.
        static Readiness ready(std::optional<std::string> note = std::nullopt) { return Readiness(Case::ready, std::move(note)); }
        static Readiness unavailable(std::string reason) { return Readiness(Case::unavailable, std::move(reason)); }
        static Readiness unknown() { return Readiness(Case::unknown, std::nullopt); }
        static Readiness checking() { return Readiness(Case::checking, std::nullopt); }
        static Readiness notYetAllowed() { return Readiness(Case::notYetAllowed, std::nullopt); }
        static Readiness denied() { return Readiness(Case::denied, std::nullopt); }

        // A destination's access state in the chooser's terms.
        static Readiness from(const AuthorizationState& state);

        Case caseOf() const { return case_; }
        // The note of `ready`, the reason of `unavailable`; none otherwise.
        const std::optional<std::string>& text() const { return text_; }

        friend bool operator==(const Readiness&, const Readiness&) = default;

    private:
        Readiness(Case c, std::optional<std::string> text) : case_(c), text_(std::move(text)) {}

        Case case_;
        std::optional<std::string> text_;
    };

    // What the folder panel shows. It always offers folders only, one at a
    // time, and lets the user create new folders.
    struct FolderPanelRequest {
        std::string prompt;
        std::string message;
        // The folder in force, where the panel starts; none for the default.
        std::optional<std::filesystem::path> startingFolder;

        friend bool operator==(const FolderPanelRequest&, const FolderPanelRequest&) = default;
    };
    // Called once with the chosen folder, or none when the panel was cancelled.
    using FolderPanelAnswer = std::function<void(std::optional<std::filesystem::path>)>;
    // Shows a free-standing (not modal) folder panel and returns at once.
    using FolderPanel = std::function<void(const FolderPanelRequest&, FolderPanelAnswer)>;

    // The platform services the model uses; the application fills them (see
    // Views/DestinationSeams.hpp), tests inject their own.
    struct Seams {
        FolderPanel folderPanel;
        // Allows the application into the photo library: the user's own
        // switch, standing in for the system's privacy setting. Runs on a
        // worker thread; throws when the library cannot record it.
        std::function<void()> allowPhotosAccess;
        // Shows the folder in the file manager, selected. Main thread.
        std::function<void(const std::filesystem::path&)> revealFolder;
    };

    static constexpr std::string_view limitedAccessNote = "Limited access";

    // Reads the configuration in force and the kinds on offer, and starts
    // following the engine's events. Does not check readiness.
    explicit DestinationModel(SyncEngine& engine, Seams seams = {}, QObject* parent = nullptr);
    ~DestinationModel() override;

    const std::vector<Choice>& choices() const { return choices_; }
    const DestinationConfiguration& current() const { return current_; }
    bool hasChosen() const { return hasChosen_; }
    const ImportDestinationKind& selectedKind() const { return selectedKind_; }
    const Readiness& readiness() const { return readiness_; }
    const std::optional<std::string>& error() const { return error_; }
    bool isChoosingFolder() const { return isChoosingFolder_; }
    int authorizationGeneration() const { return authorizationGeneration_; }
    std::optional<int> accessRequestGeneration() const { return accessRequestGeneration_; }

    // The first choice of this kind, if this build offers it.
    std::optional<Choice> choice(const ImportDestinationKind& kind) const;

    // Re-reads the configuration in force; true when it or the chosen flag changed.
    bool readConfiguration();

    // Re-reads the configuration and asks its destination for the access
    // state. `done` runs on the main thread once the answer was applied or
    // dropped (at once when an access request is in flight).
    void refresh(std::function<void()> done = {});

    // The user picked a kind in the chooser.
    void select(const ImportDestinationKind& kind);

    // Saves a configuration as the destination.
    void apply(const DestinationConfiguration& configuration);

    // Shows the folder panel and applies the chosen folder. `done` gets true
    // when a folder was applied and saved.
    void chooseFolder(std::function<void(bool)> done = {});

    // Asks the destination in force for access (the photo library asks the user).
    void requestAccess(std::function<void()> done = {});

    // Allows the application into the photo library (see Seams), then refreshes.
    void openSystemSettings(std::function<void()> done = {});

    // Shows the destination folder in the file manager; nothing for a built-in location.
    void revealInFinder();

signals:
    void changed();

private:
    class ChangeBatch;

    void handle(const EngineEvent& event);
    bool applyConfiguration(const DestinationConfiguration& configuration);
    void finishChoosingFolder(const std::optional<std::filesystem::path>& folder, std::function<void(bool)> done);
    void startRefreshLater();

    void setCurrent(const DestinationConfiguration& value);
    void setHasChosen(bool value);
    void setSelectedKind(const ImportDestinationKind& value);
    void setReadiness(const Readiness& value);
    void setError(const std::optional<std::string>& value);
    void setIsChoosingFolder(bool value);
    void setAccessRequestGeneration(std::optional<int> value);
    void noteChange();

    SyncEngine& engine_;
    Seams seams_;

    std::vector<Choice> choices_;
    DestinationConfiguration current_;
    bool hasChosen_ = false;
    ImportDestinationKind selectedKind_;
    Readiness readiness_ = Readiness::unknown();
    std::optional<std::string> error_;
    bool isChoosingFolder_ = false;
    int authorizationGeneration_ = 0;
    std::optional<int> accessRequestGeneration_;

    // changed() is sent once per operation, after all of its writes.
    int batchDepth_ = 0;
    bool pendingChange_ = false;

    BackgroundTasks tasks_;
    std::unique_ptr<StreamFollower<EngineEvent>> eventTask_;
};

// "ready", "unavailable(\"…\")", … for tests and log lines.
std::string describe(const DestinationModel::Readiness& readiness);

}  // namespace tavo
