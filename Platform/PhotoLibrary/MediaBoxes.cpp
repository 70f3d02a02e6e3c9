#include "Platform/PhotoLibrary/MediaBoxes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tavo {

namespace {

using Type = std::array<char, 4>;

bool isType(const Type& type, std::string_view name) { return std::string_view(type.data(), 4) == name; }

bool isTypeIn(const Type& type, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return isType(type, name); });
}

// Box types are four printable characters; QuickTime adds '©' (0xA9) for
// its user data items.
bool isPrintableType(const Type& type) {
    return std::all_of(type.begin(), type.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte <= 0x7E) || byte == 0xA9;
    });
}

// The types a box-structured file starts with: the file type box of ISO
// base media files, and the top-level atoms of older QuickTime movies.
bool isLeadingType(const Type& type) {
    return isTypeIn(type, {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid", "junk", "PICT", "pict", "jP  "});
}

// Boxes whose contents are only boxes: a box inside that does not fit makes
// the file damaged. 'meta' is handled on its own (a full box in ISO files, a
// plain one in QuickTime).
bool isContainerType(const Type& type) {
    return isTypeIn(type, {"moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "mvex", "moof", "traf", "mfra",
                           "iprp", "ipco"});
}

// Where the child boxes of other types may start: right away, after a full
// box's version and flags, after an entry count ('stsd', 'dref', 'iinf'), or
// after a sample entry's fixed fields (sound 28, visual 78).
constexpr std::uint64_t kChildOffsets[] = {0, 4, 6, 8, 16, 28, 78};

struct Box {
    Type type{};
    std::uint64_t bodyStart = 0;
    std::uint64_t end = 0;
};

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

class BoxWalker {
public:
    BoxWalker(int fd, std::uint64_t fileSize, MediaBoxLimits limits) : fd_(fd), fileSize_(fileSize), limits_(limits) {}

    MediaBoxWalk walk() {
        std::string why;
        const auto first = header(0, fileSize_, why);
        if (!first || !isLeadingType(first->type)) return result_;
        result_.shape = MediaBoxWalk::Shape::sound;
        if (!walkChildren(0, fileSize_, 0, Type{}, "the file")) result_.shape = MediaBoxWalk::Shape::refused;
        return result_;
    }

private:
    bool read(std::uint64_t at, unsigned char* into, std::size_t count) {
        if (++reads_ > kReadsPerBox * limits_.maxBoxes) {
            refuse("it needs more than " + std::to_string(kReadsPerBox * limits_.maxBoxes) + " header reads");
            return false;
        }
        if (at < blockStart_ || at + count > blockStart_ + blockSize_) {
            const ssize_t got = ::pread(fd_, block_.data(), block_.size(), static_cast<off_t>(at));
            blockStart_ = at;
            blockSize_ = got > 0 ? static_cast<std::uint64_t>(got) : 0;
            if (count > blockSize_) return false;
        }
        std::copy_n(block_.data() + (at - blockStart_), count, into);
        return true;
    }

    bool refuse(std::string why) {
        if (result_.refusal.empty()) result_.refusal = std::move(why);
        return false;
    }

    // The box whose header starts at `at`, within [at, end); nullopt with
    // `why` set when no whole box starts there.
    std::optional<Box> header(std::uint64_t at, std::uint64_t end, std::string& why) {
        unsigned char bytes[16];
        if (end - at < 8 || !read(at, bytes, 8)) {
            why = "a box header is cut off";
            return std::nullopt;
        }
        Box box;
        std::copy(bytes + 4, bytes + 8, box.type.begin());
        if (!isPrintableType(box.type)) {
            why = "a box has no type";
            return std::nullopt;
        }
        std::uint64_t size = bigEndian(bytes, 4);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            if (end - at < 16 || !read(at + 8, bytes + 8, 8)) {
                why = "a box header is cut off";
                return std::nullopt;
            }
            size = bigEndian(bytes + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = end - at;  // the box runs to the end of its parent
        }
        if (isType(box.type, "uuid")) headerSize += 16;
        if (size < headerSize) {
            why = "a box is smaller than its own header";
            return std::nullopt;
        }
        if (size > end - at) {
            why = "a " + std::string(box.type.data(), 4) + " box of " + std::to_string(size) + " bytes runs past the " +
                  std::to_string(end - at) + " bytes left for it";
            return std::nullopt;
        }
        box.bodyStart = at + headerSize;
        box.end = at + size;
        return box;
    }

    // Whether [begin, end) holds nothing but whole boxes, at least one; a
    // QuickTime list may end in four zero bytes.
    bool holdsBoxes(std::uint64_t begin, std::uint64_t end) {
        if (end - begin < 8) return false;
        std::string why;
        for (std::uint64_t at = begin; at < end;) {
            if (end - at == 4 && isZero(at, 4)) return true;
            const auto box = header(at, end, why);
            if (!box) return false;
            at = box->end;
        }
        return true;
    }

    bool isZero(std::uint64_t at, std::size_t count) {
        unsigned char bytes[8] = {};
        return count <= sizeof bytes && read(at, bytes, count) &&
               std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
    }

    // Walks the boxes in [begin, end) at `depth`, all of which must fit.
    bool walkChildren(std::uint64_t begin, std::uint64_t end, int depth, const Type& parent, const std::string& where) {
        for (std::uint64_t at = begin; at < end;) {
            if (end - at < 8 && isZero(at, static_cast<std::size_t>(end - at))) return true;  // padding
            std::string why;
            const auto box = header(at, end, why);
            if (!box) return refuse(why + " inside " + where);
            if (++boxes_ > limits_.maxBoxes) return refuse("it holds more than " + std::to_string(limits_.maxBoxes) + " boxes");
            if (depth >= limits_.maxDepth) {
                return refuse("its boxes nest deeper than " + std::to_string(limits_.maxDepth) + " levels");
            }
            if (depth == 1 && isType(parent, "moov") && isType(box->type, "mvhd")) readMovieHeader(*box);
            if (!walkInside(*box, depth)) return false;
            at = box->end;
        }
        return true;
    }

    bool walkInside(const Box& box, int depth) {
        const std::string where = "a '" + std::string(box.type.data(), 4) + "' box";
        if (isContainerType(box.type)) return walkChildren(box.bodyStart, box.end, depth + 1, box.type, where);
        if (isType(box.type, "meta")) {
            for (const std::uint64_t offset : {4, 0}) {
                if (box.end - box.bodyStart >= offset && holdsBoxes(box.bodyStart + offset, box.end)) {
                    return walkChildren(box.bodyStart + offset, box.end, depth + 1, box.type, where);
                }
            }
            if (!result_.refusal.empty()) return false;
            return refuse("a box inside " + where + " does not fit");
        }
        for (const std::uint64_t offset : kChildOffsets) {
            if (box.end - box.bodyStart < offset + 8) break;
            if (holdsBoxes(box.bodyStart + offset, box.end)) {
                return walkChildren(box.bodyStart + offset, box.end, depth + 1, box.type, where);
            }
            if (!result_.refusal.empty()) return false;
        }
        return true;
    }

    // Version 0 writes 32-bit times, version 1 64-bit ones; both start right
    // after the version and flags.
    void readMovieHeader(const Box& box) {
        unsigned char bytes[12];
        if (box.end - box.bodyStart < 12 || !read(box.bodyStart, bytes, 12)) return;
        if (bytes[0] == 0) result_.movieCreatedSince1904 = bigEndian(bytes + 4, 4);
        if (bytes[0] == 1) result_.movieCreatedSince1904 = bigEndian(bytes + 4, 8);
    }

    // Telling a child box from data costs a few reads per offset tried.
    static constexpr std::size_t kReadsPerBox = 16;

    int fd_;
    std::uint64_t fileSize_;
    MediaBoxLimits limits_;
    std::size_t boxes_ = 0;
    std::size_t reads_ = 0;
    // Headers are read through one block, so runs of small boxes cost one read.
    std::vector<unsigned char> block_ = std::vector<unsigned char>(64 * 1024);
    std::uint64_t blockStart_ = 0;
    std::uint64_t blockSize_ = 0;
    MediaBoxWalk result_;
};

}  // namespace

MediaBoxWalk walkMediaBoxes(const std::filesystem::path& file, MediaBoxLimits limits) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    MediaBoxWalk result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        result = BoxWalker(fd, static_cast<std::uint64_t>(info.st_size), limits).walk();
    }
    ::close(fd);
    return result;
}

}  // namespace tavo
