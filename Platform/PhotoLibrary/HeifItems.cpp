/*
 * Finds a HEIF still's Exif bytes and primary image size by walking the item boxes inside 'meta'
 * with MediaBoxReader. readHeifItems first keeps the first 'pitm', 'iinf', 'iloc', 'iprp' and
 * 'idat' box it meets. The Exif path then runs exifItem for the item id, itemPlace for its
 * extents, itemBytes to read them and tiffOfExifItem to strip the leading offset. The size path
 * runs primaryItem, propertiesOf and the 'ispe' search in readPrimarySize. A short or malformed
 * field makes a step return empty, which leaves that member of HeifItems at its default.
 */
#include "Platform/PhotoLibrary/HeifItems.hpp"

#include <algorithm>
#include <optional>

namespace tavo {

namespace {

// Entries looked at in 'iloc' and 'ipma' before giving up on finding an
// item: cameras write a few dozen (a grid of tiles), never thousands.
constexpr std::uint64_t kMaxItemEntries = 65'536;
// Extents of the Exif item: cameras write one.
constexpr std::uint64_t kMaxExtents = 64;

// The first box of each kind found in 'meta'; a later duplicate is ignored.
struct MetaBoxes {
    std::optional<MediaBox> pitm, iinf, iloc, iprp, idat;
};

// 'pitm' is a full box: after its 4 bytes of version and flags, version 0 stores the item id in 2
// bytes and later versions in 4.
std::optional<std::uint64_t> primaryItem(MediaBoxReader& reader, const MediaBox& pitm) {
    const auto version = reader.number(pitm.bodyStart, pitm.end, 1);
    if (!version) return std::nullopt;
    return reader.number(pitm.bodyStart + 4, pitm.end, *version == 0 ? 2 : 4);
}

// The first item whose type (item info entry version 2 or 3) is 'Exif'.
std::optional<std::uint64_t> exifItem(MediaBoxReader& reader, const MediaBox& iinf) {
    const auto version = reader.number(iinf.bodyStart, iinf.end, 1);
    if (!version) return std::nullopt;
    std::optional<std::uint64_t> found;
    // The entry count after version and flags (2 bytes in version 0, else 4) is skipped; the
    // entries are walked as boxes up to the end of 'iinf' instead.
    reader.forEachBox(iinf.bodyStart + 4 + (*version == 0 ? 2 : 4), iinf.end, [&](const MediaBox& entry) {
        if (!entry.is("infe")) return true;
        const auto entryVersion = reader.number(entry.bodyStart, entry.end, 1);
        // Entries before version 2 carry no item type, so they cannot name the Exif item.
        if (!entryVersion || *entryVersion < 2) return true;
        const int idBytes = *entryVersion == 2 ? 2 : 4;
        const auto id = reader.number(entry.bodyStart + 4, entry.end, idBytes);
        // The type follows version and flags (4 bytes), the item id and a 2-byte protection index.
        const auto type = reader.number(entry.bodyStart + 4 + idBytes + 2, entry.end, 4);
        if (id && type == 0x45786966u) found = id;  // 'Exif'
        // Returning false stops the walk at the first match.
        return !found;
    });
    return found;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct ItemPlace {
    std::uint64_t constructionMethod = 0;  // 0: in the file, 1: in 'idat'
    std::vector<Extent> extents;
};

// Offset, length, base and index fields may be 0, 4 or 8 bytes wide; any other nibble rejects the
// box.
bool isFieldSize(std::uint64_t bytes) { return bytes == 0 || bytes == 4 || bytes == 8; }

// Where the item `id` lies, from the item location box (versions 0 to 2).
std::optional<ItemPlace> itemPlace(MediaBoxReader& reader, const MediaBox& iloc, std::uint64_t id) {
    MediaBoxFields fields(reader, iloc.bodyStart, iloc.end);
    const auto version = fields.next(1);
    fields.skip(3);
    const auto sizes = fields.next(1);
    const auto moreSizes = fields.next(1);
    if (!version || *version > 2 || !sizes || !moreSizes) return std::nullopt;
    // Each size is a nibble: a sizes byte of 0x44 gives 4-byte offsets and lengths, and a
    // moreSizes byte of 0x40 gives a 4-byte base and, from version 1, no index field.
    const std::uint64_t offsetSize = *sizes >> 4, lengthSize = *sizes & 0xF, baseSize = *moreSizes >> 4;
    const std::uint64_t indexSize = *version >= 1 ? (*moreSizes & 0xF) : 0;
    if (!isFieldSize(offsetSize) || !isFieldSize(lengthSize) || !isFieldSize(baseSize) || !isFieldSize(indexSize)) {
        return std::nullopt;
    }
    const int idBytes = *version < 2 ? 2 : 4;
    const auto count = fields.next(idBytes);
    if (!count) return std::nullopt;
    // The count comes from the file, so the walk stops after kMaxItemEntries entries whatever it
    // says.
    for (std::uint64_t i = 0; i < std::min(*count, kMaxItemEntries); ++i) {
        const auto itemId = fields.next(idBytes);
        const auto method = *version >= 1 ? fields.next(2) : std::optional<std::uint64_t>(0);
        const auto dataReference = fields.next(2);
        const auto base = fields.next(static_cast<int>(baseSize));
        const auto extentCount = fields.next(2);
        if (!itemId || !method || !dataReference || !base || !extentCount) return std::nullopt;
        if (*itemId != id) {
            // Other items are stepped over without reading their extents: with 4-byte offsets and
            // lengths and no index, 3 extents skip 24 bytes.
            if (!fields.skip(*extentCount * (indexSize + offsetSize + lengthSize))) return std::nullopt;
            continue;
        }
        // Data in another file, or built from other items, is none a camera writes for Exif.
        if (*dataReference != 0 || (*method & 0xF) > 1 || *extentCount == 0 || *extentCount > kMaxExtents) {
            return std::nullopt;
        }
        // Only the low nibble of the method field is the construction method; version 0 has no
        // such field and means 0.
        ItemPlace place{*method & 0xF, {}};
        for (std::uint64_t e = 0; e < *extentCount; ++e) {
            fields.skip(indexSize);
            const auto offset = fields.next(static_cast<int>(offsetSize));
            const auto length = fields.next(static_cast<int>(lengthSize));
            // Refusing an offset that would overflow when added to base keeps each absolute offset
            // exact.
            if (!offset || !length || *offset > UINT64_MAX - *base) return std::nullopt;
            place.extents.push_back({*base + *offset, *length});
        }
        return place;
    }
    return std::nullopt;
}

// The item's bytes, when they are all there and no more than the cap.
std::vector<std::uint8_t> itemBytes(MediaBoxReader& reader, const ItemPlace& place, const MetaBoxes& boxes) {
    // Method 0 reads from the whole file, method 1 from the body of 'idat'; without an 'idat' the
    // item cannot be read.
    std::uint64_t regionStart = 0;
    std::uint64_t regionEnd = reader.fileSize();
    if (place.constructionMethod == 1) {
        if (!boxes.idat) return {};
        regionStart = boxes.idat->bodyStart;
        regionEnd = boxes.idat->end;
    }
    std::vector<std::uint8_t> bytes;
    for (const Extent& extent : place.extents) {
        // Checking the offset against the region first keeps regionEnd - at from wrapping below
        // zero.
        if (extent.offset > regionEnd - regionStart) return {};
        const std::uint64_t at = regionStart + extent.offset;
        const std::uint64_t length = extent.length == 0 ? regionEnd - at : extent.length;  // 0: to the end
        // The cap counts all extents together: with 3 MB already read, a 2 MB extent makes the
        // whole item empty rather than cut short.
        if (length > regionEnd - at || length > HeifItems::kMaxExifBytes - bytes.size()) return {};
        if (!reader.readBytes(at, static_cast<std::size_t>(length), bytes)) return {};
    }
    return bytes;
}

// An Exif item starts with the offset of its TIFF header; some writers put
// the "Exif\0\0" of a JPEG segment before it and count it in, some do not.
std::vector<std::uint8_t> tiffOfExifItem(std::vector<std::uint8_t> item) {
    if (item.size() < 4) return {};
    // The first 4 bytes are a big-endian 32-bit offset counted from just after them.
    const std::uint64_t offset = (std::uint64_t{item[0]} << 24) | (item[1] << 16) | (item[2] << 8) | item[3];
    if (offset > item.size() - 4) return {};
    std::size_t start = 4 + static_cast<std::size_t>(offset);
    static constexpr std::uint8_t kExifMarker[] = {'E', 'x', 'i', 'f', 0, 0};
    // An item beginning 00 00 00 06 then Exif\0\0 starts its TIFF at byte 10; one beginning 00 00
    // 00 00 then Exif\0\0 also lands at 10, since the marker is stepped over here.
    if (item.size() - start >= sizeof kExifMarker && std::equal(std::begin(kExifMarker), std::end(kExifMarker), item.begin() + start)) {
        start += sizeof kExifMarker;
    }
    item.erase(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(start));
    return item;
}

// The property indices (from 1) associated with item `id` in 'ipma'.
std::vector<std::uint64_t> propertiesOf(MediaBoxReader& reader, const MediaBox& ipma, std::uint64_t id) {
    MediaBoxFields fields(reader, ipma.bodyStart, ipma.end);
    const auto version = fields.next(1);
    const auto flags = fields.next(3);
    const auto count = fields.next(4);
    if (!version || !flags || !count) return {};
    // Flag bit 0 widens each association to 2 bytes; the mask drops the top bit, the essential
    // flag, leaving the property index.
    const int indexBytes = (*flags & 1) ? 2 : 1;
    const std::uint64_t indexMask = (*flags & 1) ? 0x7FFF : 0x7F;
    for (std::uint64_t i = 0; i < std::min(*count, kMaxItemEntries); ++i) {
        // Version 0 stores item ids in 2 bytes, later versions in 4.
        const auto itemId = fields.next(*version < 1 ? 2 : 4);
        const auto associations = fields.next(1);
        if (!itemId || !associations) return {};
        if (*itemId != id) {
            if (!fields.skip(*associations * static_cast<std::uint64_t>(indexBytes))) return {};
            continue;
        }
        std::vector<std::uint64_t> indices;
        for (std::uint64_t a = 0; a < *associations; ++a) {
            const auto entry = fields.next(indexBytes);
            // A list cut short by the box end keeps the indices read so far.
            if (!entry) break;
            indices.push_back(*entry & indexMask);
        }
        return indices;
    }
    return {};
}

// The size in the first image spatial extents property ('ispe') associated
// with the primary item.
void readPrimarySize(MediaBoxReader& reader, const MediaBox& iprp, std::uint64_t primary, HeifItems& items) {
    const auto ipco = reader.find(iprp.bodyStart, iprp.end, "ipco");
    const auto ipma = reader.find(iprp.bodyStart, iprp.end, "ipma");
    if (!ipco || !ipma) return;
    const std::vector<std::uint64_t> indices = propertiesOf(reader, *ipma, primary);
    if (indices.empty()) return;
    // Properties are numbered from 1 in 'ipco' order, so the walk stops once it reaches the
    // largest index the item uses: with indices 1 and 3 it reads three property boxes and no more.
    const std::uint64_t last = *std::max_element(indices.begin(), indices.end());
    std::uint64_t index = 0;
    reader.forEachBox(ipco->bodyStart, ipco->end, [&](const MediaBox& property) {
        ++index;
        if (property.is("ispe") && std::find(indices.begin(), indices.end(), index) != indices.end()) {
            // 'ispe' is a full box, so its 4-byte width and height follow its 4 bytes of version
            // and flags.
            const auto width = reader.number(property.bodyStart + 4, property.end, 4);
            const auto height = reader.number(property.bodyStart + 8, property.end, 4);
            if (width && height) {
                items.width = static_cast<std::int64_t>(*width);
                items.height = static_cast<std::int64_t>(*height);
                // A listed 'ispe' too short for both numbers does not end the search; a later
                // associated one may still give the size.
                return false;
            }
        }
        return index < last;
    });
}

}  // namespace

HeifItems readHeifItems(MediaBoxReader& reader, const MediaBox& meta) {
    MetaBoxes boxes;
    // 'meta' is a full box: its version and flags come before its boxes.
    reader.forEachBox(meta.bodyStart + 4, meta.end, [&](const MediaBox& box) {
        for (auto [name, slot] : {std::pair{"pitm", &boxes.pitm}, std::pair{"iinf", &boxes.iinf},
                                  std::pair{"iloc", &boxes.iloc}, std::pair{"iprp", &boxes.iprp},
                                  std::pair{"idat", &boxes.idat}}) {
            if (box.is(name) && !*slot) *slot = box;
        }
        return true;
    });
    HeifItems items;
    // The Exif item needs both its type from 'iinf' and its place from 'iloc'; a failure here
    // leaves exif empty and does not stop the size from being read below.
    if (boxes.iinf && boxes.iloc) {
        if (const auto exif = exifItem(reader, *boxes.iinf)) {
            if (const auto place = itemPlace(reader, *boxes.iloc, *exif)) {
                items.exif = tiffOfExifItem(itemBytes(reader, *place, boxes));
            }
        }
    }
    if (boxes.pitm && boxes.iprp) {
        if (const auto primary = primaryItem(reader, *boxes.pitm)) readPrimarySize(reader, *boxes.iprp, *primary, items);
    }
    return items;
}

}  // namespace tavo
