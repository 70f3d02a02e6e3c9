/*
 * Tests the camera store under concurrency. The first test checks that a thread reading the change
 * stream can call back into the store while another thread keeps adding and removing. The second
 * checks that four threads adding and updating distinct cameras leave a store that reloads from
 * disk unchanged.
 */
#include "TavoService/CameraStore.hpp"

#include "TavoService/tests/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tavo {
namespace {

using namespace tavo::testing;

constexpr const char* kA = "0C4E6A58-1D2B-4C3A-9F8E-7D6C5B4A3921";

class CameraStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<CameraStore> makeStore() {
        return std::make_unique<CameraStore>(folder_.file("cameras.json"), credentials_);
    }

    LogCapture logs_;
    StoreFolder folder_;
    std::shared_ptr<ScriptedCredentialStore> credentials_ = std::make_shared<ScriptedCredentialStore>();
};

TEST_F(CameraStoreTest, ASubscriberReadingTheStoreFromItsHandlerDoesNotDeadlock) {
    auto store = makeStore();
    auto changes = store->changes();
    std::vector<std::size_t> seen;
    std::thread subscriber([&] {
        for (int i = 0; i < 20; ++i) {
            if (!changes.next()) return;
            seen.push_back(store->cameras().size());
            (void)store->camera(uuid(kA));
            (void)store->isEmpty();
        }
    });
    for (int i = 0; i < 10; ++i) {
        store->add(makeCamera(kA, "Studio", "S1"));
        store->remove(uuid(kA));
    }
    subscriber.join();
    // Ten add/remove pairs give twenty changes, and the subscriber must have read every one.
    ASSERT_EQ(seen.size(), 20u);
    // Each read happens with only the one camera added or removed, so any size above one is wrong.
    for (std::size_t size : seen) EXPECT_LE(size, 1u);
}

TEST_F(CameraStoreTest, ConcurrentChangesAreAppliedOneAtATime) {
    auto store = makeStore();
    const char* ids[] = {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
                         "00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000004"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto camera = makeCamera(ids[t], "Camera " + std::to_string(t), "S" + std::to_string(t));
            store->add(camera);
            for (int i = 0; i < 10; ++i) {
                camera.sync.includeVideos = (i % 2) == 0;
                store->update(camera);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store->cameras().size(), 4u);
    auto reloaded = makeStore();
    // The reloaded file must match memory, so no thread's write was lost.
    EXPECT_EQ(reloaded->cameras(), store->cameras());
}

}  // namespace
}  // namespace tavo
