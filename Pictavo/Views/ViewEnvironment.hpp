#pragma once

// What the views read from their surroundings: the application's models and
// the two shell objects that views talk to. The application entry fills one
// ViewEnvironment after it has built the models and hands it to every window
// and to the menu-bar panel; a view keeps the pointers and never owns them
// (the entry owns the models for the whole run). Tests fill only what the
// view under test reads.

namespace tavo {

class MenuBarModel;
class SettingsModel;
class ActivityModel;
class SyncNotifier;
class LoggingModel;
class DestinationModel;
class SyncFlowModel;
class UpdateModel;
class PermissionsModel;
class AppDelegate;
class WindowOpener;

struct ViewEnvironment {
    MenuBarModel* menuBar = nullptr;
    SettingsModel* settings = nullptr;
    ActivityModel* activity = nullptr;
    SyncNotifier* notifier = nullptr;
    LoggingModel* logging = nullptr;
    DestinationModel* destination = nullptr;
    SyncFlowModel* syncFlow = nullptr;
    UpdateModel* updates = nullptr;
    PermissionsModel* permissions = nullptr;
    AppDelegate* appDelegate = nullptr;
    WindowOpener* windowOpener = nullptr;
};

}  // namespace tavo
