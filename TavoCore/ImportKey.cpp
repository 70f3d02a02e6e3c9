/*
 * Builds the versioned import key from a camera and an asset, and recognises keys of that form by
 * their prefix.
 */
#include "TavoCore/ImportKey.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>

namespace tavo {

namespace {

constexpr std::string_view kCurrentForm = "v2|";

// Percent-encodes each byte outside printable ASCII, plus "%" and "|". For example, "A B|C"
// becomes "A%20B%7CC", so a field never holds a bare delimiter and an escaped "%" cannot be read
// as an escape.
std::string keyField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || c == '%' || c == '|') {
            out += fmt::format("%{:02X}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

// A missing component prints as zeros of its width, so the text is always fifteen characters.
std::string clockText(const DateComponents& fields) {
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", fields.year.value_or(0), fields.month.value_or(0),
                       fields.day.value_or(0), fields.hour.value_or(0), fields.minute.value_or(0), fields.second.value_or(0));
}

// The reading as the camera listed it; for an asset that carries none (made
// before readings were kept), its capture instant read in the current zone.
std::string cameraClock(const CameraAsset& asset) {
    // Called only when cameraClock or captureDate is present, so if the reading is absent the
    // capture date below has a value.
    if (asset.cameraClock) return clockText(*asset.cameraClock);
    return clockText(Calendar::current().components(*asset.captureDate));
}

}  // namespace

std::string importKey(const CameraAsset& asset, const CameraIdentity& camera) {
    // Byte count and time each become "-" when absent, so a key always has five fields at fixed
    // positions.
    return std::string(kCurrentForm) + keyField(camera.ledgerKey()) + "|" + keyField(uppercased(asset.filename)) + "|" +
           (asset.byteCount ? std::to_string(*asset.byteCount) : std::string("-")) + "|" +
           (asset.cameraClock || asset.captureDate ? cameraClock(asset) : std::string("-"));
}

bool isCurrentImportKey(std::string_view key) { return key.starts_with(kCurrentForm); }

}  // namespace tavo
