#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraSource.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavo {

class TaskGroup;
class VuvaCameraRemoteSession;
class VuvaCardListing;

// The items of one date folder, described one at a time as the consumer of
// its stream asks for them, so that a consumer that stops early has cost no
// more camera requests than the items it took.
//
// Threads: each listing lives on one job of the source's task group, which
// ends and joins it before the session is destroyed; all its members belong
// to that job.
class Listing {
public:
    // Starts a listing of `group` on a job of `tasks` and returns its stream.
    // The consumer letting go of the stream cancels it.
    static AsyncStream<CameraAsset> start(TaskGroup& tasks, VuvaCameraRemoteSession& session, VuvaCardListing& card,
                                          const AssetGroup& group, AssetOrder order);

    Listing(VuvaCameraRemoteSession& session, VuvaCardListing& card, AssetGroup group, AssetOrder order);

    // The next item of the group, or nothing at its end; the first call reads
    // the group's handles. Skips items that cannot be described, and fails
    // with listingIncomplete after three in a row or at the end.
    std::optional<CameraAsset> next(const std::stop_token& stop);
    bool hasMore() const { return !handles_ || index_ < handles_->size(); }

private:
    void fetchHandles(const std::stop_token& stop);
    // Counts one item that could not be described.
    void skipUnreadable(std::uint32_t handle);
    void giveUpAfterConsecutiveFailures() const;
    // The end of the group: nothing, or listingIncomplete when items were skipped.
    std::optional<CameraAsset> finished() const;

    VuvaCameraRemoteSession& session_;
    VuvaCardListing& card_;
    const AssetGroup group_;
    const AssetOrder order_;
    std::optional<std::vector<std::uint32_t>> handles_;
    std::size_t index_ = 0;
    std::int64_t described_ = 0;
    std::int64_t unreadable_ = 0;
    std::int64_t consecutiveFailures_ = 0;
    const Date started_;
};

}  // namespace tavo
