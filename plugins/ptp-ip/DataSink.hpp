#pragma once
// Where the data phase of a transaction goes: the caller's own buffer (no
// extra copy for content pieces) or a bounded growable vector. A sink that
// would overflow keeps what fits, drops the rest and remembers it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ptpip::plugin {

class DataSink {
public:
    virtual ~DataSink() = default;
    // The length the camera announced for the data phase.
    virtual void begin(std::uint64_t totalLength) = 0;
    virtual void append(std::span<const std::uint8_t> bytes) = 0;
    virtual std::uint64_t received() const = 0;
    virtual bool overflowed() const = 0;
    // Where the next bytes may be put directly, reported with wrote();
    // empty when the sink has no such room and takes bytes by append only.
    virtual std::span<std::uint8_t> room() { return {}; }
    virtual void wrote(std::size_t /*count*/) {}
};

class BufferSink final : public DataSink {
public:
    BufferSink(void* buffer, std::size_t capacity) : buffer_(static_cast<std::uint8_t*>(buffer)), capacity_(capacity) {}
    // Also keeps *arrived at `before` plus the count written so far, atomically,
    // for a reader on another thread that watches a slow piece arrive (a long
    // read is several requests, each with a sink of its own). Published with
    // release order: a reader that sees the count may read the bytes below it.
    BufferSink(void* buffer, std::size_t capacity, std::uint32_t* arrived, std::uint32_t before = 0)
        : BufferSink(buffer, capacity) {
        arrived_ = arrived;
        before_ = before;
    }

    void begin(std::uint64_t totalLength) override { overflowed_ = overflowed_ || totalLength > capacity_; }
    void append(std::span<const std::uint8_t> bytes) override {
        const std::size_t space = capacity_ - written_;
        const std::size_t n = bytes.size() < space ? bytes.size() : space;
        if (n > 0)
            std::memcpy(buffer_ + written_, bytes.data(), n);
        written_ += n;
        if (n < bytes.size())
            overflowed_ = true;
        noteArrived();
    }
    std::uint64_t received() const override { return written_; }
    bool overflowed() const override { return overflowed_; }
    std::span<std::uint8_t> room() override { return {buffer_ + written_, capacity_ - written_}; }
    void wrote(std::size_t count) override {
        written_ += count < capacity_ - written_ ? count : capacity_ - written_;
        noteArrived();
    }

private:
    void noteArrived() {
        if (arrived_ != nullptr)
            std::atomic_ref<std::uint32_t>(*arrived_).store(before_ + static_cast<std::uint32_t>(written_),
                                                            std::memory_order_release);
    }

    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t written_ = 0;
    bool overflowed_ = false;
    std::uint32_t* arrived_ = nullptr;
    std::uint32_t before_ = 0;
};

class VectorSink final : public DataSink {
public:
    explicit VectorSink(std::size_t maxBytes) : max_(maxBytes) {}

    void begin(std::uint64_t totalLength) override {
        if (totalLength > max_)
            overflowed_ = true;
        else if (totalLength != 0xFFFFFFFFFFFFFFFFull)
            data_.reserve(static_cast<std::size_t>(totalLength));
    }
    void append(std::span<const std::uint8_t> bytes) override {
        const std::size_t space = max_ - data_.size();
        const std::size_t n = bytes.size() < space ? bytes.size() : space;
        data_.insert(data_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < bytes.size())
            overflowed_ = true;
    }
    std::uint64_t received() const override { return data_.size(); }
    bool overflowed() const override { return overflowed_; }
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::vector<std::uint8_t> take() { return std::move(data_); }

private:
    std::size_t max_;
    std::vector<std::uint8_t> data_;
    bool overflowed_ = false;
};

} // namespace ptpip::plugin
