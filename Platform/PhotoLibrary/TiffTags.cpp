/*
 * Pulls a fixed set of tags out of a TIFF structure by reading single values at computed
 * positions, never whole IFDs. TiffWindow bounds every read to [start, end) and assembles integers
 * in the header's byte order; TiffWalk decodes 12-byte entries on top of it and remembers each IFD
 * it has entered. readTiffTags sets the byte order, then walks IFD0, the Exif IFD and each sub-IFD
 * through one walk, so the loop check and the kMaxIfds cap cover all passes together. For a tag
 * seen twice, the first usable value is kept.
 */
#include "Platform/PhotoLibrary/TiffTags.hpp"

#include <algorithm>
#include <array>

namespace tavo {

namespace {

enum Tag : std::uint16_t {
    kSensorWidth = 0x0002,
    kSensorHeight = 0x0003,
    kPreviewJpeg = 0x002E,
    kNewSubfileType = 0x00FE,
    kImageWidth = 0x0100,
    kImageLength = 0x0101,
    kDateTime = 0x0132,
    kSubIfds = 0x014A,
    kJpegInterchangeFormat = 0x0201,
    kXmp = 0x02BC,
    kExifIfd = 0x8769,
    kDateTimeOriginal = 0x9003,
    kOffsetTime = 0x9010,
    kOffsetTimeOriginal = 0x9011,
    kSubSecTime = 0x9290,
    kSubSecTimeOriginal = 0x9291,
    kPixelXDimension = 0xA002,
    kPixelYDimension = 0xA003,
};

// Bytes per value of each TIFF type; 0 for a type this reader does not know.
std::uint64_t typeSize(std::uint16_t type) {
    // Indexed by the type code, so code 0 and every code from 14 up give 0; entryAt then treats
    // such a value as inline and range refuses it.
    static constexpr std::array<std::uint8_t, 14> kSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < kSizes.size() ? kSizes[type] : 0;
}

// valueAt always points at the value itself, whether inline in the entry or out of line.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t valueAt = 0;  // where the value lies, relative to the TIFF header
};

// The TIFF structure as one window of the source, in its byte order.
class TiffWindow {
public:
    TiffWindow(ByteSource& source, std::uint64_t start, std::uint64_t end) : source_(source), start_(start), end_(end) {}

    // Positions below are relative to start_, where the TIFF header lies; absolute turns one back
    // into a source position.
    std::uint64_t size() const { return end_ - start_; }
    std::uint64_t absolute(std::uint64_t at) const { return start_ + at; }
    void setBigEndian(bool big) { bigEndian_ = big; }

    bool bytes(std::uint64_t at, std::span<std::uint8_t> into) {
        // at is checked before the subtraction so size() - at cannot wrap: with size 100, at 98
        // and 4 bytes, 4 > 2 fails the read instead of running past end_.
        return at <= size() && into.size() <= size() - at && source_.read(start_ + at, into);
    }

    // count must be at most 4, the size of raw; callers pass 2, 4 or the size of a type of at most
    // four bytes.
    std::optional<std::uint64_t> unsignedAt(std::uint64_t at, int count) {
        std::array<std::uint8_t, 4> raw{};
        if (!bytes(at, std::span(raw.data(), static_cast<std::size_t>(count)))) return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            // Big-endian takes raw[0] as the high byte, little-endian raw[count-1]: bytes 12 34
            // read as 0x1234 in MM order and 0x3412 in II order.
            const int index = bigEndian_ ? i : count - 1 - i;
            value = (value << 8) | raw[static_cast<std::size_t>(index)];
        }
        return value;
    }

private:
    ByteSource& source_;
    std::uint64_t start_;
    std::uint64_t end_;
    bool bigEndian_ = false;
};

class TiffWalk {
public:
    // IFD0, the Exif IFD and the sub-images.
    static constexpr std::size_t kMaxIfds = 2 + TiffTags::kMaxSubImages;

    explicit TiffWalk(TiffWindow& window) : window_(window) {}

    // An entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value field at +8.
    std::optional<Entry> entryAt(std::uint64_t at) {
        const auto tag = window_.unsignedAt(at, 2);
        const auto type = window_.unsignedAt(at + 2, 2);
        const auto count = window_.unsignedAt(at + 4, 4);
        if (!tag || !type || !count) return std::nullopt;
        // Size times a 32-bit count cannot overflow 64 bits. A SHORT of count 2 fills four bytes
        // and stays inline, while count 3 needs six and moves to the offset; an unknown type, of
        // size 0, stays inline.
        Entry entry{static_cast<std::uint16_t>(*tag), static_cast<std::uint16_t>(*type), *count, at + 8};
        // Values of more than four bytes lie elsewhere; the entry holds their offset.
        if (typeSize(entry.type) * entry.count > 4) {
            const auto offset = window_.unsignedAt(at + 8, 4);
            if (!offset) return std::nullopt;
            entry.valueAt = *offset;
        }
        return entry;
    }

    // The `index`th value of a numeric entry.
    std::optional<std::int64_t> number(const Entry& entry, std::uint64_t index = 0) {
        if (index >= entry.count) return std::nullopt;
        const std::uint64_t size = typeSize(entry.type);
        const auto at = entry.valueAt + index * size;
        // Any type not listed here, the text types among them, gives nullopt.
        switch (entry.type) {
            case 1: case 3: case 4: case 13: {  // BYTE, SHORT, LONG, IFD
                const auto value = window_.unsignedAt(at, static_cast<int>(size));
                if (!value) return std::nullopt;
                return static_cast<std::int64_t>(*value);
            }
            case 8: case 9: {  // SSHORT, SLONG
                const auto value = window_.unsignedAt(at, static_cast<int>(size));
                if (!value) return std::nullopt;
                // Signed types are reinterpreted at their own width, so an SSHORT of 0xFFFF gives
                // -1 rather than 65535.
                return size == 2 ? static_cast<std::int64_t>(static_cast<std::int16_t>(*value))
                                 : static_cast<std::int64_t>(static_cast<std::int32_t>(*value));
            }
            default: return std::nullopt;
        }
    }

    // An ASCII (or byte) value, up to its first NUL, cut at kMaxTextBytes.
    std::string text(const Entry& entry) {
        // Only the three listed types are read; any other gives an empty text.
        if (entry.type != 1 && entry.type != 2 && entry.type != 7) return {};
        std::array<std::uint8_t, TiffTags::kMaxTextBytes> raw{};
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(entry.count, raw.size()));
        // If the min(count, 64) bytes do not all lie inside the window, the result is empty rather
        // than partial, which leaves the caller's slot open for a later entry with the same tag.
        if (!window_.bytes(entry.valueAt, std::span(raw.data(), count))) return {};
        const auto end = std::find(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(count), std::uint8_t{0});
        return std::string(raw.begin(), end);
    }

    std::optional<ByteRange> range(const Entry& entry) {
        const std::uint64_t size = typeSize(entry.type);
        if (size == 0 || entry.valueAt > window_.size()) return std::nullopt;
        // Dividing instead of multiplying keeps count * size from overflowing: with a 1000-byte
        // window, valueAt 900 and a BYTE count of 200, 200 > 100 rejects the range.
        if (entry.count > (window_.size() - entry.valueAt) / size) return std::nullopt;
        return ByteRange{window_.absolute(entry.valueAt), entry.count * size};
    }

    // Calls `visit` with each entry of the IFD at `at`, unless that IFD was
    // read before (a loop) or the walk has read its share of IFDs.
    template <typename Visit>
    void forEachEntry(std::uint64_t at, Visit&& visit) {
        // An IFD counts toward kMaxIfds as soon as it is entered, even if its entry count cannot
        // be read.
        if (visited_.size() == kMaxIfds || std::find(visited_.begin(), visited_.end(), at) != visited_.end()) return;
        visited_.push_back(at);
        const auto count = window_.unsignedAt(at, 2);
        if (!count) return;
        const std::uint64_t entries = std::min<std::uint64_t>(*count, TiffTags::kMaxEntriesPerIfd);
        for (std::uint64_t i = 0; i < entries; ++i) {
            // Entries follow the 2-byte count at 12 bytes each; the first unreadable one ends the
            // IFD, and the entries visited before it stand.
            const auto entry = entryAt(at + 2 + i * 12);
            if (!entry) return;
            visit(*entry);
        }
    }

private:
    TiffWindow& window_;
    std::vector<std::uint64_t> visited_;
};

// A width or length read as 0, or a NewSubfileType that cannot be read, leaves the field open for
// a later entry with the same tag.
void readImage(TiffWalk& walk, const Entry& entry, TiffImage& image) {
    switch (entry.tag) {
        case kNewSubfileType: if (!image.newSubfileType) image.newSubfileType = walk.number(entry); break;
        case kImageWidth: if (image.width == 0) image.width = walk.number(entry).value_or(0); break;
        case kImageLength: if (image.length == 0) image.length = walk.number(entry).value_or(0); break;
        // Only the tag's presence matters; its value is not read.
        case kJpegInterchangeFormat: image.jpegInterchange = true; break;
        default: break;
    }
}

void keepText(std::string& slot, TiffWalk& walk, const Entry& entry) {
    if (slot.empty()) slot = walk.text(entry);
}

}  // namespace

TiffTags readTiffTags(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    TiffTags tags;
    // A reversed window, or one reaching past the source, yields empty tags.
    if (start > end || end > source.size()) return tags;
    TiffWindow window(source, start, end);
    std::array<std::uint8_t, 2> order{};
    if (!window.bytes(0, order)) return tags;
    // Bytes 2 and 3 are never checked; anything but II or MM in the first two ends the read.
    if (order == std::array<std::uint8_t, 2>{'M', 'M'}) {
        window.setBigEndian(true);
    } else if (order != std::array<std::uint8_t, 2>{'I', 'I'}) {
        return tags;
    }
    // This offset, like every offset in the structure, counts from start, not from the start of
    // the source.
    const auto ifd0 = window.unsignedAt(4, 4);
    if (!ifd0) return tags;

    TiffWalk walk(window);
    std::optional<std::int64_t> exifIfd;
    std::vector<std::uint64_t> subIfds;
    bool subIfdsSeen = false;
    walk.forEachEntry(*ifd0, [&](const Entry& entry) {
        readImage(walk, entry, tags.mainImage);
        switch (entry.tag) {
            case kDateTime: keepText(tags.dateTime, walk, entry); break;
            case kSensorWidth: if (tags.sensorWidth == 0) tags.sensorWidth = walk.number(entry).value_or(0); break;
            case kSensorHeight: if (tags.sensorHeight == 0) tags.sensorHeight = walk.number(entry).value_or(0); break;
            case kPreviewJpeg: if (!tags.previewJpeg) tags.previewJpeg = walk.range(entry); break;
            case kXmp: if (!tags.xmp) tags.xmp = walk.range(entry); break;
            case kExifIfd: if (!exifIfd) exifIfd = walk.number(entry); break;
            // Only the first SubIFDs entry is used, even one that yields no offsets.
            case kSubIfds:
                if (subIfdsSeen) break;
                subIfdsSeen = true;
                for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entry.count, TiffTags::kMaxSubImages); ++i) {
                    const auto offset = walk.number(entry, i);
                    if (!offset) break;
                    subIfds.push_back(static_cast<std::uint64_t>(*offset));
                }
                break;
            default: break;
        }
    });
    // A negative offset, possible only from a signed type, is ignored.
    if (exifIfd && *exifIfd >= 0) {
        walk.forEachEntry(static_cast<std::uint64_t>(*exifIfd), [&](const Entry& entry) {
            switch (entry.tag) {
                case kDateTimeOriginal: keepText(tags.dateTimeOriginal, walk, entry); break;
                case kSubSecTimeOriginal: keepText(tags.subSecTimeOriginal, walk, entry); break;
                case kOffsetTimeOriginal: keepText(tags.offsetTimeOriginal, walk, entry); break;
                case kSubSecTime: keepText(tags.subSecTime, walk, entry); break;
                case kOffsetTime: keepText(tags.offsetTime, walk, entry); break;
                case kPixelXDimension: if (!tags.pixelXDimension) tags.pixelXDimension = walk.number(entry); break;
                case kPixelYDimension: if (!tags.pixelYDimension) tags.pixelYDimension = walk.number(entry); break;
                default: break;
            }
        });
    }
    for (const std::uint64_t at : subIfds) {
        // An image is appended for every collected offset, so a sub-IFD skipped as already
        // visited, such as one pointing back at IFD0, still appears with default fields.
        TiffImage image;
        walk.forEachEntry(at, [&](const Entry& entry) { readImage(walk, entry, image); });
        tags.subImages.push_back(image);
    }
    return tags;
}

}  // namespace tavo
