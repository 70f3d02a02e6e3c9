#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

namespace tavo {

// The event of a stream that carries no payload (a "something changed" signal).
using Signal = std::monostate;

// Why a stream ended: the producer finished it, or the consumer stopped listening.
enum class StreamTermination { finished, cancelled };

enum class YieldResult { enqueued, terminated };

namespace detail {

template <class T>
struct StreamState {
    std::mutex mutex;
    std::condition_variable_any readable;
    std::condition_variable_any demanded;  // a reader began waiting, or the stream ended
    std::deque<T> buffer;
    std::size_t waitingReaders = 0;  // calls of next() waiting for a value
    bool finished = false;   // no more values will come; buffered ones are still read
    bool cancelled = false;  // the consumer let go; buffered values are dropped
    std::exception_ptr error;
    std::function<void(StreamTermination)> onTermination;
    std::atomic<std::size_t> producers{0};

    bool terminated() const { return finished || cancelled; }

    // Ends the stream once; runs the termination handler outside the lock.
    void terminate(StreamTermination reason, std::exception_ptr failure) {
        std::function<void(StreamTermination)> handler;
        {
            std::lock_guard lock(mutex);
            if (terminated()) return;
            if (reason == StreamTermination::finished) {
                finished = true;
                error = std::move(failure);
            } else {
                cancelled = true;
                buffer.clear();
            }
            handler = std::move(onTermination);
            onTermination = nullptr;
        }
        readable.notify_all();
        demanded.notify_all();
        if (handler) handler(reason);
    }

    // Ends the stream as cancelled, handing back what was buffered instead of
    // dropping it. A value yielded in between is dropped: it came after.
    std::deque<T> cancelKeepingBuffered() {
        std::deque<T> kept;
        {
            std::lock_guard lock(mutex);
            kept.swap(buffer);
        }
        terminate(StreamTermination::cancelled, nullptr);
        return kept;
    }
};

}  // namespace detail

// What next() does with the values still buffered when its stop is requested.
enum class BufferedOnStop { drop, deliver };

// A single-consumer, thread-safe, unbounded stream of values.
//
// A producer that should work only as fast as it is read calls awaitDemand()
// before making each value; the buffer then stays bounded by its read-ahead.
//
// The producer end (Continuation, copyable) yields values and finishes the
// stream, optionally with an error that the consumer receives after the last
// buffered value. The consumer end (AsyncStream, move-only) reads with next();
// destroying it, or a stop request while it waits, ends the stream from the
// consumer's side (StreamTermination::cancelled). When the last Continuation
// goes away without finishing, the stream finishes.
template <class T>
class AsyncStream {
public:
    class Continuation {
    public:
        Continuation(const Continuation& other) : state_(other.state_) { retain(); }
        Continuation(Continuation&& other) noexcept : state_(std::move(other.state_)) {}
        Continuation& operator=(Continuation other) noexcept {
            std::swap(state_, other.state_);
            return *this;
        }
        ~Continuation() { release(); }

        // Buffers a copy for the consumer; never blocks, never drops while open.
        YieldResult yield(T value) const {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->terminated()) return YieldResult::terminated;
                state_->buffer.push_back(std::move(value));
            }
            state_->readable.notify_one();
            return YieldResult::enqueued;
        }

        // For a producer that works only on demand: waits until a reader is
        // waiting for a value that is not buffered yet, with at most
        // `readAhead` values made ahead of the readers. False once the stream
        // has ended, when nothing more is wanted.
        bool awaitDemand(std::size_t readAhead = 0) const {
            std::unique_lock lock(state_->mutex);
            state_->demanded.wait(lock, [&] {
                return state_->terminated() || state_->buffer.size() < state_->waitingReaders + readAhead;
            });
            return !state_->terminated();
        }

        // Ends the stream; values already buffered are still delivered.
        void finish() const { state_->terminate(StreamTermination::finished, nullptr); }

        // Ends the stream with an error, which next() throws after the buffered values.
        void finish(std::exception_ptr error) const { state_->terminate(StreamTermination::finished, std::move(error)); }

        // Runs once when the stream ends, from whichever side ends it, on that
        // side's thread. Set on a stream that has already ended, it runs at once.
        void onTermination(std::function<void(StreamTermination)> handler) const {
            std::optional<StreamTermination> already;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->terminated()) {
                    state_->onTermination = std::move(handler);
                    return;
                }
                already = state_->cancelled ? StreamTermination::cancelled : StreamTermination::finished;
            }
            if (handler) handler(*already);
        }

        bool isTerminated() const {
            std::lock_guard lock(state_->mutex);
            return state_->terminated();
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) { retain(); }

        void retain() {
            if (state_) state_->producers.fetch_add(1, std::memory_order_relaxed);
        }
        void release() {
            if (state_ && state_->producers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                state_->terminate(StreamTermination::finished, nullptr);
            }
        }

        std::shared_ptr<detail::StreamState<T>> state_;
    };

    // A new stream and its producer end.
    static std::pair<AsyncStream, Continuation> makeStream() {
        auto state = std::make_shared<detail::StreamState<T>>();
        return {AsyncStream(state), Continuation(state)};
    }

    AsyncStream(AsyncStream&& other) noexcept
        : state_(std::move(other.state_)), leftovers_(std::move(other.leftovers_)) {}
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
            leftovers_ = std::move(other.leftovers_);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { cancel(); }

    // Waits for the next value. Nullopt at the end of the stream, or once `stop`
    // is requested, which ends the stream as cancelled. By default the values
    // still buffered then are dropped; with BufferedOnStop::deliver, the values
    // buffered at that moment are handed out first, for a reader that must
    // account for everything the producer sent before it let go.
    // A stream finished with an error throws it once, after the buffered values.
    std::optional<T> next(std::stop_token stop = {}, BufferedOnStop onStop = BufferedOnStop::drop) {
        if (!state_) return std::nullopt;
        if (!leftovers_.empty()) return takeLeftover();
        std::unique_lock lock(state_->mutex);
        ++state_->waitingReaders;
        state_->demanded.notify_all();
        state_->readable.wait(lock, stop, [&] { return !state_->buffer.empty() || state_->terminated(); });
        --state_->waitingReaders;
        if (stop.stop_requested()) {
            // The consumer stops listening, even with values still buffered.
            lock.unlock();
            if (onStop == BufferedOnStop::drop) {
                cancel();
                return std::nullopt;
            }
            leftovers_ = state_->cancelKeepingBuffered();
            if (leftovers_.empty()) return std::nullopt;
            return takeLeftover();
        }
        if (!state_->buffer.empty()) {
            T value = std::move(state_->buffer.front());
            state_->buffer.pop_front();
            return value;
        }
        if (state_->finished) {
            if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
            return std::nullopt;
        }
        return std::nullopt;  // cancelled
    }

    // Takes a buffered value without waiting.
    std::optional<T> tryNext() {
        if (!state_) return std::nullopt;
        if (!leftovers_.empty()) return takeLeftover();
        std::lock_guard lock(state_->mutex);
        if (state_->buffer.empty()) return std::nullopt;
        T value = std::move(state_->buffer.front());
        state_->buffer.pop_front();
        return value;
    }

    // The consumer stops listening: buffered values are dropped and the
    // termination handler runs (cancelled) unless the stream already ended.
    void cancel() {
        if (state_) state_->terminate(StreamTermination::cancelled, nullptr);
    }

private:
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    T takeLeftover() {
        T value = std::move(leftovers_.front());
        leftovers_.pop_front();
        return value;
    }

    std::shared_ptr<detail::StreamState<T>> state_;
    std::deque<T> leftovers_;  // buffered when a stop ended the stream; the consumer's thread only
};

}  // namespace tavo
