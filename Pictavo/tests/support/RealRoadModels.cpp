#include "Pictavo/tests/support/RealRoadModels.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UserDefaults.hpp"
#include "TavoService/ContinuousClock.hpp"
#include "TavoService/SyncEngine.hpp"

namespace tavo::testing {

RealRoadModels::RealRoadModels(SyncEngine& engine, std::shared_ptr<Clock> flowClock)
    : defaults(std::make_shared<UserDefaults>(testHome() / ("road-defaults-" + UUID::random().uuidString() + ".json"))) {
    menuBar = std::make_unique<MenuBarModel>(engine, defaults);
    settings = std::make_unique<SettingsModel>(engine);
    activity = flowClock ? std::make_unique<ActivityModel>(engine, nullptr, flowClock) : std::make_unique<ActivityModel>(engine);
    destination = std::make_unique<DestinationModel>(engine);
    syncFlow = flowClock ? std::make_unique<SyncFlowModel>(engine, flowClock, ContinuousClock::shared())
                         : std::make_unique<SyncFlowModel>(engine);
    PermissionsModel::Options options;
    options.defaults = defaults;
    options.gateway = [] { return std::optional<std::string>(); };
    options.check = [](const std::optional<std::string>&, std::uint16_t, auto, auto) {
        return LocalNetworkAccessState::granted();
    };
    permissions = std::make_unique<PermissionsModel>([] { return std::optional<std::string>(); }, options);
    opener = std::make_unique<WindowOpener>();
    env.menuBar = menuBar.get();
    env.settings = settings.get();
    env.activity = activity.get();
    env.destination = destination.get();
    env.syncFlow = syncFlow.get();
    env.permissions = permissions.get();
    env.windowOpener = opener.get();
    // The road switched the engine on before the menu bar listened: tell it,
    // as the switch-on event at launch would have.
    if (engine.isEnabled()) menuBar->handle(EngineEvent::enabledChanged(true));
}

RealRoadModels::~RealRoadModels() {
    // Views made on env are the test's and are gone by now; models go in the
    // reverse order of their making, and what they posted is handled first.
    drainEvents();
    opener.reset();
    permissions.reset();
    syncFlow.reset();
    destination.reset();
    activity.reset();
    settings.reset();
    menuBar.reset();
    drainEvents();
}

}  // namespace tavo::testing
