#pragma once

#include "Platform/PhotoLibrary/BlockFile.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo {

// One box of an ISO base media file or QuickTime movie: its type and where
// its body lies in the file.
struct MediaBox {
    std::array<char, 4> type{};
    std::uint64_t bodyStart = 0;
    std::uint64_t end = 0;

    bool is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
    std::uint64_t bodySize() const { return end - bodyStart; }
};

// Reads box headers and small fields of an open file by position, never a
// box body as a whole, so what a file costs grows with the headers and
// fields asked for and not with how large or deep its boxes are. Every read
// counts against one budget; once it is spent every read fails, and a
// caller stops where it is with what it has found.
class MediaBoxReader {
public:
    // No camera file has more than a few thousand boxes where the library
    // looks; these let a hundred times that through.
    static constexpr std::size_t kMaxHeaders = 200'000;
    static constexpr std::size_t kMaxFieldReads = 2'000'000;

    MediaBoxReader(int fd, std::uint64_t fileSize) : file_(fd, fileSize), fileSize_(fileSize) {}

    std::uint64_t fileSize() const { return fileSize_; }
    const ReadCost& cost() const { return file_.cost(); }
    // Whether a read failed for want of budget (rather than of bytes).
    bool exhausted() const { return exhausted_; }

    // The box whose header starts at `at` and which fits in [at, end); nullopt
    // when none does: a header cut off, a type of unprintable bytes, a size
    // smaller than the header or past `end`. A box cut short by the end of
    // the file is the exception: it ends where the file does, so what of it
    // was written is read.
    std::optional<MediaBox> boxAt(std::uint64_t at, std::uint64_t end);

    // Calls `visit` with each box of [begin, end) in order, until it returns
    // false or no whole box starts where the last one ended. Flat: the
    // caller decides which boxes to enter, so no file can drive the depth.
    template <typename Visit>
    void forEachBox(std::uint64_t begin, std::uint64_t end, Visit&& visit) {
        for (std::uint64_t at = begin; at < end;) {
            const auto box = boxAt(at, end);
            if (!box || !visit(*box)) return;
            at = box->end;
        }
    }

    // The first box of `type` in [begin, end).
    std::optional<MediaBox> find(std::uint64_t begin, std::uint64_t end, std::string_view type);

    // Up to 8 big-endian bytes at `at`, which must lie before `end`.
    std::optional<std::uint64_t> number(std::uint64_t at, std::uint64_t end, int bytes);

    // `count` bytes at `at` straight from the file, for an item's data; not
    // cached. False when they are not all there.
    bool readBytes(std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& into);

private:
    bool read(std::uint64_t at, unsigned char* into, std::size_t count);

    BlockFile file_;
    std::uint64_t fileSize_;
    std::size_t headers_ = 0;
    std::size_t fieldReads_ = 0;
    bool exhausted_ = false;
};

// A sequence of big-endian fields in a box body, read from `at` on; once a
// field is missing, every later one is too.
class MediaBoxFields {
public:
    MediaBoxFields(MediaBoxReader& reader, std::uint64_t at, std::uint64_t end) : reader_(reader), at_(at), end_(end) {}

    std::optional<std::uint64_t> next(int bytes);
    bool skip(std::uint64_t bytes);
    std::uint64_t position() const { return at_; }

private:
    MediaBoxReader& reader_;
    std::uint64_t at_;
    std::uint64_t end_;
    bool failed_ = false;
};

}  // namespace tavo
