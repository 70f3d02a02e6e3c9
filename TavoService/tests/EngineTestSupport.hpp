/*
 * Shared scaffolding for the engine tests. EventRecorder subscribes to a SyncEngine's event stream
 * and copies each event into a locked vector, so a test can block until enough events of some kind
 * have arrived. EngineFixture wires a SyncEngine to in-memory stores, a ledger and run history,
 * fake camera and destination providers and a fresh temporary staging directory. In the shown
 * tests the fixture is built first and the recorder after it, from fixture.engine. registerCamera
 * adds a configuration to the store and gives the fake provider a scripted source under the same
 * id.
 */
#pragma once

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/SyncEngine.hpp"
#include "tests/support/FakeCameraLocator.hpp"
#include "tests/support/FakeCameraSource.hpp"
#include "tests/support/FakeCameraSourceProvider.hpp"
#include "tests/support/FakeDestinationProvider.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tests/support/TestValues.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing {

// Collects every engine event from the moment it is made, on a thread of its own.
class EventRecorder {
public:
    // Members are initialised in declaration order, so stream_, mutex_, changed_ and events_
    // already exist when reader_ starts its thread; declaring reader_ earlier would let the thread
    // touch members that are not built yet.
    explicit EventRecorder(SyncEngine& engine)
        : stream_(std::make_shared<AsyncStream<EngineEvent>>(engine.events())),
          reader_([this](std::stop_token stop) {
              // The loop runs until next returns an empty value; the stop token it waits on is the
              // one the destructor signals.
              while (auto event = stream_->next(stop)) {
                  {
                      std::lock_guard lock(mutex_);
                      events_.push_back(std::move(*event));
                  }
                  // Notifying after the lock is released lets a woken waiter take the mutex at
                  // once; each new event re-runs every waiter's predicate.
                  changed_.notify_all();
              }
          }) {}
    // Only requests the stop; reader_, declared last, is destroyed first and joins before the
    // vector and mutex it uses go away.
    ~EventRecorder() { reader_.request_stop(); }

    // Returns a copy taken under the lock, so callers can iterate while the reader thread keeps
    // appending.
    std::vector<EngineEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Waits (without a time limit of its own; ctest's time-out guards a hang)
    // until an event satisfies `predicate`; returns how many events came so far.
    std::size_t waitFor(const std::function<bool(const EngineEvent&)>& predicate, std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        std::size_t seen = 0;
        // Recounts all recorded events on every wake, so matches that arrived before the call
        // count too. Example: with count 3 and two matches already recorded, it returns as soon as
        // the third one arrives.
        changed_.wait(lock, [&] {
            seen = 0;
            for (const auto& event : events_) {
                if (predicate(event)) ++seen;
            }
            return seen >= count;
        });
        // Returns the total number of events, matching or not, read while the lock is still held.
        return events_.size();
    }

    std::size_t waitForCase(EngineEvent::Case c, std::size_t count = 1) {
        return waitFor([c](const EngineEvent& e) { return e.caseOf() == c; }, count);
    }

    // The case names of the events, leaving out those in `ignored`.
    std::vector<std::string> caseNames(const std::vector<EngineEvent::Case>& ignored = {}) const {
        std::vector<std::string> names;
        for (const auto& event : events()) {
            // Linear search; ignored lists are a few cases long.
            if (std::find(ignored.begin(), ignored.end(), event.caseOf()) != ignored.end()) continue;
            names.emplace_back(caseName(event.caseOf()));
        }
        return names;
    }

private:
    std::shared_ptr<AsyncStream<EngineEvent>> stream_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EngineEvent> events_;
    std::jthread reader_;
};

// An engine over an in-memory store, the in-memory ledger, the fake camera
// provider and a fake destination; cameras registered with register_().
struct EngineFixture {
    // A unique temporary directory per fixture that holds the staging area; the destructor removes
    // it.
    std::filesystem::path root;
    // The passwords behind `store`.
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<CameraStore> store;
    std::shared_ptr<DestinationStore> destinationStore;
    std::shared_ptr<ImportLedger> ledger;
    std::shared_ptr<RunHistory> history;
    std::shared_ptr<FakeCameraSourceProvider> provider = std::make_shared<FakeCameraSourceProvider>();
    std::shared_ptr<FakeImportDestination> destination = std::make_shared<FakeImportDestination>();
    // Always built around `destination`, even when a different provider is passed in; in that case
    // the engine gets the passed provider instead.
    std::shared_ptr<FakeDestinationProvider> destinationProvider;
    std::shared_ptr<FakeCameraLocator> locator = std::make_shared<FakeCameraLocator>();
    // Uses the same kind as the fake destination provider, so the engine can resolve the default
    // through it.
    DestinationConfiguration defaultDestination{ImportDestinationKind{"test.destination"}, "Test Destination", DestinationLocation::builtIn(), {}};
    std::unique_ptr<SyncEngine> engine;

    // Every argument is optional; a null pointer or nullopt means the fixture builds its own.
    EngineFixture(std::shared_ptr<ImportLedger> ledgerToUse = nullptr, std::shared_ptr<RunHistory> historyToUse = nullptr,
                  std::shared_ptr<ImportDestinationProvider> destinationProviderToUse = nullptr,
                  std::optional<DestinationConfiguration> defaultDestinationToUse = std::nullopt,
                  SyncEngine::Tuning tuning = {}, std::shared_ptr<DestinationStore> destinationStoreToUse = nullptr,
                  std::vector<std::shared_ptr<CameraSourceProvider>> moreProviders = {}) {
        auto memory = std::make_shared<InMemoryImportLedger>();
        ledger = ledgerToUse ? ledgerToUse : memory;
        // When neither is passed, ledger and history are the same InMemoryImportLedger object.
        history = historyToUse ? historyToUse : memory;
        store = std::make_shared<CameraStore>(std::nullopt, credentials);
        destinationStore = destinationStoreToUse ? destinationStoreToUse : std::make_shared<DestinationStore>(std::nullopt);
        destinationProvider = std::make_shared<FakeDestinationProvider>(ImportDestinationKind{"test.destination"},
                                                                        "Test Destinations", DestinationSetup::none,
                                                                        destination);
        if (defaultDestinationToUse) defaultDestination = *defaultDestinationToUse;
        std::shared_ptr<ImportDestinationProvider> destinations =
            destinationProviderToUse ? destinationProviderToUse : std::static_pointer_cast<ImportDestinationProvider>(destinationProvider);
        // A random UUID keeps fixtures that run side by side from sharing a directory.
        root = std::filesystem::temp_directory_path() / ("tavo-engine-" + UUID::random().uuidString());
        // The fake provider comes first, followed by any extra providers in the order given.
        std::vector<std::shared_ptr<CameraSourceProvider>> providers{provider};
        providers.insert(providers.end(), moreProviders.begin(), moreProviders.end());
        engine = std::make_unique<SyncEngine>(store, ledger, history, StagingArea(root / "Staging"),
                                              CameraSourceRegistry(providers), ImportDestinationRegistry({destinations}),
                                              destinationStore, defaultDestination, locator, PresencePolicy{},
                                              std::move(tuning));
    }

    ~EngineFixture() {
        // The engine is destroyed before its staging directory is deleted; the error_code overload
        // stops a failed removal from throwing inside a destructor.
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Registers a camera with a scripted source of its own.
    std::shared_ptr<FakeCameraSource> registerCamera(const std::string& name, SyncSettings settings = {},
                                                     CameraSourceCapabilities capabilities = CameraSourceCapabilities(0x7D)) {
        // The source is registered under the configuration's id, which is how the engine finds it
        // through the provider.
        auto configuration = makeCameraConfiguration(name);
        store->add(ConfiguredCamera{configuration, settings, Date{}});
        auto source = std::make_shared<FakeCameraSource>(configuration, capabilities);
        provider->provide(configuration.id, source);
        return source;
    }
};

}  // namespace tavo::testing
