#pragma once

#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/UUID.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavo {

// Fans events of one type out to any number of subscribers, each with its own
// unbounded AsyncStream. No history: a subscriber sees only events sent after
// it subscribed. Both operations may be called from any thread at any time.
//
// The subscriber table lives in its own shared cell with its lock; each open
// subscription's termination handler holds a reference to that cell (not to
// the broadcaster), so ending a stream after the broadcaster is gone is safe.
// No lock is held while events are handed to the streams.
template <class T>
class EventBroadcaster {
public:
    EventBroadcaster() : table_(std::make_shared<Table>()) {}
    EventBroadcaster(const EventBroadcaster&) = delete;
    EventBroadcaster& operator=(const EventBroadcaster&) = delete;

    // A new subscription, registered before it is returned: an event sent
    // before the consumer's first read is buffered for it.
    AsyncStream<T> events() {
        const UUID id = UUID::random();
        auto [stream, continuation] = AsyncStream<T>::makeStream();
        {
            std::lock_guard lock(table_->mutex);
            table_->subscribers.emplace(id, continuation);
        }
        continuation.onTermination([table = table_, id](StreamTermination) {
            std::optional<typename AsyncStream<T>::Continuation> removed;
            {
                std::lock_guard lock(table->mutex);
                auto node = table->subscribers.extract(id);
                if (node) removed.emplace(std::move(node.mapped()));
            }
            // `removed` is released here, outside the lock.
        });
        return std::move(stream);
    }

    // Hands a copy of `event` to every subscription open at this moment.
    void send(const T& event) const {
        std::vector<typename AsyncStream<T>::Continuation> targets;
        {
            std::lock_guard lock(table_->mutex);
            if (table_->subscribers.empty()) return;
            targets.reserve(table_->subscribers.size());
            for (const auto& entry : table_->subscribers) targets.push_back(entry.second);
        }
        for (const auto& target : targets) (void)target.yield(event);
    }

    // Open subscriptions, for diagnostics and tests.
    std::size_t subscriberCount() const {
        std::lock_guard lock(table_->mutex);
        return table_->subscribers.size();
    }

private:
    struct Table {
        std::mutex mutex;
        std::unordered_map<UUID, typename AsyncStream<T>::Continuation> subscribers;
    };

    std::shared_ptr<Table> table_;
};

}  // namespace tavo
