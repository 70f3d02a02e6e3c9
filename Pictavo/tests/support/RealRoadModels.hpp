#pragma once

// The application's models on a real road's engine, made in the order the
// application makes them, with the view environment the windows read. Tests
// build the windows they look at (the menu-bar panel, Activity, the Sync
// window) on `env`. Nothing here reaches the network: the local-network
// check answers "granted" without probing.

#include "Pictavo/Views/ViewEnvironment.hpp"

#include <memory>

namespace tavo {
class ActivityModel;
class Clock;
class DestinationModel;
class MenuBarModel;
class PermissionsModel;
class SettingsModel;
class SyncEngine;
class SyncFlowModel;
class UserDefaults;
class WindowOpener;
}  // namespace tavo

namespace tavo::testing {

class RealRoadModels {
public:
    // `flowClock`, when given, is the clock the Sync window's model dates and
    // times its passes by, and Activity its live runs (the engine keeps the
    // system's).
    explicit RealRoadModels(SyncEngine& engine, std::shared_ptr<Clock> flowClock = nullptr);
    ~RealRoadModels();
    RealRoadModels(const RealRoadModels&) = delete;
    RealRoadModels& operator=(const RealRoadModels&) = delete;

    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<MenuBarModel> menuBar;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<ActivityModel> activity;
    std::unique_ptr<DestinationModel> destination;
    std::unique_ptr<SyncFlowModel> syncFlow;
    std::unique_ptr<PermissionsModel> permissions;
    std::unique_ptr<WindowOpener> opener;
    ViewEnvironment env;
};

}  // namespace tavo::testing
