#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

// What kind of file an asset is, derived from its file name's extension unless
// a camera source says otherwise.
class MediaType {
public:
    enum class Case : std::uint8_t { rawPhoto, heifPhoto, jpegPhoto, video, unknown };

    static MediaType rawPhoto() { return MediaType(Case::rawPhoto, {}); }
    static MediaType heifPhoto() { return MediaType(Case::heifPhoto, {}); }
    static MediaType jpegPhoto() { return MediaType(Case::jpegPhoto, {}); }
    static MediaType video() { return MediaType(Case::video, {}); }
    static MediaType unknown(std::string fileExtension) { return MediaType(Case::unknown, std::move(fileExtension)); }

    // The media type of a file name or path: its last extension, upper-cased,
    // looked up in the known lists; anything else is `unknown` with that
    // extension (possibly empty). Never fails.
    static MediaType fromFilename(std::string_view filename);

    Case caseOf() const { return case_; }
    // The payload of `unknown`; empty for the other cases.
    const std::string& fileExtension() const { return fileExtension_; }

    bool isPhoto() const { return case_ == Case::rawPhoto || case_ == Case::heifPhoto || case_ == Case::jpegPhoto; }
    bool isVideo() const { return case_ == Case::video; }

    // The case name, with the extension for `unknown`: unknown(fileExtension: "TXT").
    std::string description() const;

    friend bool operator==(const MediaType& a, const MediaType& b);

private:
    MediaType(Case c, std::string fileExtension) : case_(c), fileExtension_(std::move(fileExtension)) {}

    Case case_;
    std::string fileExtension_;
};

template <>
struct JSONCoding<MediaType> {
    static constexpr std::string_view typeName = "MediaType";
    static Json encode(const MediaType& value, const Encoder& encoder);
    static MediaType decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::MediaType> {
    std::size_t operator()(const tavo::MediaType& value) const noexcept;
};
