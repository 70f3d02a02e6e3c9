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
    // Bytes of a data packet that have come in but are not appended yet
    // (a large packet on a slow link); only for watching progress.
    virtual void arriving(std::uint64_t /*pendingBytes*/) {}
};

class BufferSink final : public DataSink {
public:
    BufferSink(void* buffer, std::size_t capacity) : buffer_(static_cast<std::uint8_t*>(buffer)), capacity_(capacity) {}
    // Also keeps *arrived at the count written so far, atomically, for a
    // reader on another thread that watches a slow piece arrive.
    BufferSink(void* buffer, std::size_t capacity, std::uint32_t* arrived) : BufferSink(buffer, capacity) {
        arrived_ = arrived;
    }

    void begin(std::uint64_t totalLength) override { overflowed_ = overflowed_ || totalLength > capacity_; }
    void append(std::span<const std::uint8_t> bytes) override {
        const std::size_t room = capacity_ - written_;
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        if (n > 0)
            std::memcpy(buffer_ + written_, bytes.data(), n);
        written_ += n;
        if (n < bytes.size())
            overflowed_ = true;
        if (arrived_ != nullptr)
            std::atomic_ref<std::uint32_t>(*arrived_).store(static_cast<std::uint32_t>(written_),
                                                            std::memory_order_relaxed);
    }
    std::uint64_t received() const override { return written_; }
    bool overflowed() const override { return overflowed_; }
    void arriving(std::uint64_t pendingBytes) override {
        if (arrived_ != nullptr)
            std::atomic_ref<std::uint32_t>(*arrived_).store(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(written_ + pendingBytes, capacity_)),
                std::memory_order_relaxed);
    }

private:
    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t written_ = 0;
    bool overflowed_ = false;
    std::uint32_t* arrived_ = nullptr;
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
        const std::size_t room = max_ - data_.size();
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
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
