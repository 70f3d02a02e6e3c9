/*
 * Classifies files by extension against fixed lists of RAW, HEIF, JPEG and video extensions, and
 * gives MediaType its text form, equality, JSON coding and hash. The JSON form is a tagged case
 * named after the case, with a fileExtension payload only for unknown. Decoding accepts just those
 * five names.
 */
#include "TavoCore/MediaType.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <array>
#include <algorithm>

namespace tavo {

namespace {

constexpr std::array<std::string_view, 17> kRawExtensions = {"ARW", "SR2", "SRF", "CR2", "CR3", "CRW", "NEF", "NRW", "RAF",
                                                             "ORF", "RW2", "PEF", "DNG", "RWL", "3FR", "IIQ", "X3F"};
constexpr std::array<std::string_view, 3> kHeifExtensions = {"HIF", "HEIF", "HEIC"};
constexpr std::array<std::string_view, 2> kJpegExtensions = {"JPG", "JPEG"};
constexpr std::array<std::string_view, 7> kVideoExtensions = {"MP4", "MOV", "MXF", "MTS", "M2TS", "AVI", "XAVC"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// Indexed by static_cast<size_t>(Case), so this order must follow the Case enumerators.
constexpr std::array<std::string_view, 5> kMediaTypeNames = {"rawPhoto", "heifPhoto", "jpegPhoto", "video", "unknown"};

}  // namespace

MediaType MediaType::fromFilename(std::string_view filename) {
    // Upper-casing first makes the lookup ignore letter case: "photo.arw" and "PHOTO.ARW" both
    // give rawPhoto. An unmatched extension is kept upper-cased, so "notes.txt" gives unknown with
    // "TXT".
    std::string extension = uppercased(pathExtension(filename));
    if (contains(kRawExtensions, extension)) return rawPhoto();
    if (contains(kHeifExtensions, extension)) return heifPhoto();
    if (contains(kJpegExtensions, extension)) return jpegPhoto();
    if (contains(kVideoExtensions, extension)) return video();
    return unknown(std::move(extension));
}

std::string MediaType::description() const {
    // Only unknown carries a payload, so only it has a text that differs from the bare case name.
    if (case_ == Case::unknown) return "unknown(fileExtension: \"" + fileExtension_ + "\")";
    return std::string(kMediaTypeNames[static_cast<std::size_t>(case_)]);
}

bool operator==(const MediaType& a, const MediaType& b) {
    // The extension can be compared for every case because the known cases are always built with
    // an empty one.
    return a.case_ == b.case_ && textEqual(a.fileExtension_, b.fileExtension_);
}

Json JSONCoding<MediaType>::encode(const MediaType& value, const Encoder&) {
    const auto name = kMediaTypeNames[static_cast<std::size_t>(value.caseOf())];
    if (value.caseOf() != MediaType::Case::unknown) return taggedCase(name);
    return taggedCase(name, Json{{"fileExtension", value.fileExtension()}});
}

MediaType JSONCoding<MediaType>::decode(const Decoder& decoder) {
    const TaggedCase tagged = decoder.tagged(typeName, {"rawPhoto", "heifPhoto", "jpegPhoto", "video", "unknown"});
    if (tagged.name == "rawPhoto") return MediaType::rawPhoto();
    if (tagged.name == "heifPhoto") return MediaType::heifPhoto();
    if (tagged.name == "jpegPhoto") return MediaType::jpegPhoto();
    if (tagged.name == "video") return MediaType::video();
    // Only "unknown" is left once tagged() has checked the name against the five cases.
    return MediaType::unknown(tagged.payload.decode<std::string>("fileExtension"));
}

}  // namespace tavo

std::size_t std::hash<tavo::MediaType>::operator()(const tavo::MediaType& value) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(static_cast<std::uint8_t>(value.caseOf()));
    // The extension is mixed in only for unknown, the one case that carries it.
    if (value.caseOf() == tavo::MediaType::Case::unknown) hasher.combine(value.fileExtension());
    return hasher.finalize();
}
