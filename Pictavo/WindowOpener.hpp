#pragma once

// The one way for code outside the views (the application entry, the
// delegate's hooks, a model's seam) to open a window by its identifier. The
// shell registers the action that really builds and shows the windows when
// the tray icon is first shown; a request made before that opens nothing, is
// logged, and still brings the application forward. Main thread only.

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace tavo {

class WindowOpener : public QObject {
    Q_OBJECT
public:
    // Window identifiers. These are stored and logged as they stand.
    static constexpr std::string_view onboarding = "onboarding";
    static constexpr std::string_view activity = "activity";
    static constexpr std::string_view sync = "sync";
    // The Settings window; "settings/<pane>" opens it at one pane.
    static constexpr std::string_view settings = "settings";

    // Panes of the Settings window, for settingsPane().
    static constexpr std::string_view generalPane = "general";
    static constexpr std::string_view camerasPane = "cameras";
    static constexpr std::string_view destinationPane = "destination";
    static constexpr std::string_view loggingPane = "logging";
    static constexpr std::string_view accountPane = "account";

    // "settings/" + pane.
    static std::string settingsPane(std::string_view pane);

    // Opens the window with that identifier; the identifier is passed on unchecked.
    using Action = std::function<void(const std::string& identifier)>;
    // Brings the application to the front, even when another one is active.
    using Activator = std::function<void()>;

    explicit WindowOpener(Activator activate = {}, QObject* parent = nullptr);

    // Replaces any earlier registration: the last one wins. Never cleared.
    void setAction(Action action);
    bool hasAction() const { return static_cast<bool>(action_); }

    // Logs the request, calls the registered action when there is one, and in
    // every case brings the application forward.
    void open(std::string_view identifier);

    void openSettings() { open(settings); }
    void openSettings(std::string_view pane) { open(settingsPane(pane)); }

private:
    Action action_;
    Activator activate_;
};

}  // namespace tavo
