// Operations of one destination called from several threads run one at a
// time: deliveries of one name never share a final name, and reconciles see
// a consistent index.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace tavo::testing {
namespace {

// Four threads each move six different files, all named DSC.ARW, and reconcile after every
// delivery. All 24 must end up under distinct identifiers, as 24 files in the day folder and as 24
// index entries.
TEST_F(FolderDestinationTest, ConcurrentDeliveriesOfOneNameAllLandUnderDistinctNames) {
    const auto destination = makeDestination();
    // A first reconcile with no assets sets up the index that the deliveries then join.
    destination->reconcile({}, testCameraIdentity(), {});
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    std::vector<std::vector<std::string>> identifiers(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string contents = std::to_string(t) + "-" + std::to_string(i);
                    const fs::path staged = staging / ("t" + contents) / "DSC.ARW";
                    writeFile(staged, contents);
                    identifiers[t].push_back(
                        *destination->deliver(staged, cameraAsset("DSC.ARW", 3, mayFirst), DeliveryOptions{true, {}}, {})
                             .externalIdentifier);
                    destination->reconcile({cameraAsset("DSC.ARW", 3)}, testCameraIdentity(), {});
                }
            });
        }
    }
    std::set<std::string> distinct;
    for (const auto& list : identifiers) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(listing(rootPath / "2024-05-01").size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::size_t indexed = 0;
    const auto index = destination->index();
    ASSERT_TRUE(index.has_value());
    for (const auto& [name, entries] : *index) indexed += entries.size();
    EXPECT_EQ(indexed, static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace tavo::testing
