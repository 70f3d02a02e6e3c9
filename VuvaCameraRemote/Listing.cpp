// The stream of one date folder's items.
#include "VuvaCameraRemote/Listing.hpp"

#include "TavoRuntime/TaskGroup.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaCardListing.hpp"

#include <algorithm>

namespace tavo {

namespace {

// The operation name that every log line of this file is tagged with.
constexpr const char* kNext = "next()";

}  // namespace

AsyncStream<CameraAsset> Listing::start(TaskGroup& tasks, VuvaCameraRemoteSession& session, VuvaCardListing& card,
                                        const AssetGroup& group, AssetOrder order) {
    auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
    auto cancel = std::make_shared<std::stop_source>();
    // When the reader stops reading, the shared stop source is raised so the loop and any describe
    // call in flight see it.
    continuation.onTermination([cancel](StreamTermination) { cancel->request_stop(); });
    // session and card are captured by reference and must outlive the task.
    tasks.start([&session, &card, group, order, continuation, cancel](std::stop_token sourceGone) {
        // A source that goes away ends its listings as cancelled.
        std::stop_callback onSourceGone(sourceGone, [&continuation, cancel] {
            cancel->request_stop();
            continuation.finish(std::make_exception_ptr(CancellationError()));
        });
        const std::stop_token stop = cancel->get_token();
        std::exception_ptr failure;
        try {
            Listing listing(session, card, group, order);
            // Nothing is fetched until the reader asks for the first item; false means the reader
            // has gone.
            if (!continuation.awaitDemand()) return;
            for (;;) {
                auto asset = listing.next(stop);
                if (!asset) {
                    continuation.finish();
                    return;
                }
                if (continuation.yield(std::move(*asset)) == YieldResult::terminated) return;
                // Demand is awaited only when hasMore() is true; otherwise next() runs at once to
                // finish the stream.
                if (listing.hasMore() && !continuation.awaitDemand()) return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Handed over only after the catch has ended: the failure then belongs to
        // the stream alone, and the reader that rethrows it is its last user.
        continuation.finish(std::move(failure));
    });
    return std::move(stream);
}

// started_ is read at construction, so the logged durations include the handle fetch.
Listing::Listing(VuvaCameraRemoteSession& session, VuvaCardListing& card, AssetGroup group, AssetOrder order)
    : session_(session), card_(card), group_(std::move(group)), order_(order), started_(session.now()) {}

void Listing::fetchHandles(const std::stop_token& stop) {
    auto handles = card_.contentHandles(group_, stop);
    // Newest first is the reverse of the order contentHandles returns.
    if (order_ == AssetOrder::newestFirst) std::reverse(handles.begin(), handles.end());
    TAVO_LOG_INFO(session_.logger(), kNext,
                  session_.name() + ": describing " + std::to_string(handles.size()) + " item(s) in " + group_.name +
                      ", " + (order_ == AssetOrder::newestFirst ? "newest first" : "oldest first") + ", one per pull");
    handles_ = std::move(handles);
}

std::optional<CameraAsset> Listing::next(const std::stop_token& stop) {
    // Handles are fetched lazily on the first call, under the same stop token.
    if (!handles_) fetchHandles(stop);
    while (index_ < handles_->size()) {
        // Stop is checked before each describe, so cancellation takes effect between items.
        if (stop.stop_requested()) throw CancellationError();
        // index_ advances before the describe, so a failed handle is never tried again.
        const std::uint32_t handle = (*handles_)[index_++];
        try {
            CameraAsset asset = card_.describeContent(handle, group_, stop);
            ++described_;
            // A success resets the run of failures, so only consecutive ones count toward giving
            // up.
            consecutiveFailures_ = 0;
            return asset;
        } catch (const CancellationError&) {
            TAVO_LOG_INFO(session_.logger(), kNext,
                          session_.name() + ": listing " + group_.name + " cancelled after " +
                              std::to_string(described_) + " item(s) in " + session_.since(started_));
            throw;
        } catch (const CameraSourceError& error) {
            // A cancellation reported as a source error becomes CancellationError, a lost session
            // ends the listing, and any other failure only skips this item.
            if (error.caseOf() == CameraSourceError::Case::cancelled) throw CancellationError();
            if (vuva::isSessionGone(error)) throw;
            skipUnreadable(handle);
        } catch (...) {
            skipUnreadable(handle);
        }
        // Three failures in a row end the listing: with 10 handles and failures only at indices 4,
        // 5 and 6, listingIncomplete reports 3 unreadable and 3 not tried.
        if (consecutiveFailures_ >= 3) giveUpAfterConsecutiveFailures();
    }
    return finished();
}

// Reads std::current_exception, so it must be called from inside a catch handler.
void Listing::skipUnreadable(std::uint32_t handle) {
    ++unreadable_;
    ++consecutiveFailures_;
    TAVO_LOG_ERROR(session_.logger(), kNext,
                   session_.name() + ": item " + std::to_string(handle) + " in " + group_.name +
                       " could not be described and is skipped (" + std::to_string(unreadable_) +
                       " so far): " + VuvaErrorInfo::from(std::current_exception()).description());
}

void Listing::giveUpAfterConsecutiveFailures() const {
    // index_ is already past the failing handle, so this counts only the handles never attempted.
    const auto notTried = static_cast<std::int64_t>(handles_->size() - index_);
    TAVO_LOG_ERROR(session_.logger(), kNext,
                   session_.name() + ": " + std::to_string(consecutiveFailures_) +
                       " items in a row could not be described; the camera is not answering listings, giving up on " +
                       group_.name + " after " + std::to_string(described_) + " item(s) with " +
                       std::to_string(notTried) + " not tried");
    throw CameraSourceError::listingIncomplete(group_.name, unreadable_, notTried);
}

// Any skipped item turns a complete pass into a listingIncomplete failure with nothing left
// untried, after every readable item has already been yielded.
std::optional<CameraAsset> Listing::finished() const {
    if (unreadable_ > 0) {
        TAVO_LOG_ERROR(session_.logger(), kNext,
                       session_.name() + ": listed " + group_.name + " in " + session_.since(started_) + " with " +
                           std::to_string(unreadable_) + " unreadable item(s) of " + std::to_string(handles_->size()));
        throw CameraSourceError::listingIncomplete(group_.name, unreadable_, 0);
    }
    TAVO_LOG_INFO(session_.logger(), kNext,
                  session_.name() + ": described " + std::to_string(described_) + " item(s) in " + group_.name +
                      " in " + session_.since(started_));
    return std::nullopt;
}

}  // namespace tavo
