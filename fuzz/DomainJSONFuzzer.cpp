// Decodes arbitrary JSON text as one of the domain's coded types (picked by
// the first byte). A decoding error is an expected answer; anything else that
// escapes is a fault. What decodes must encode and decode back to an equal value.

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/DeliveryReceipt.hpp"
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/MediaType.hpp"
#include "TavoCore/PairingPolicy.hpp"
#include "TavoCore/PixelSize.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoCore/ScanState.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Decodes, encodes with the same options and decodes again. Values are compared rather than texts,
// since the input text need not be the form the encoder writes. A DecodingError raised by the
// first decode is caught by the caller.
template <class T>
void decodeAndRoundTrip(std::string_view text, tavo::CodingOptions options) {
    const T value = tavo::decodeFromJSONText<T>(text, options);
    const T again = tavo::decodeFromJSONText<T>(tavo::encodeToJSONText(value, options), options);
    // Only operator== is needed on each type, so the check is written as its negation.
    if (!(again == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two header bytes come first: one picks the type and one picks the date coding.
    if (size < 2) return 0;
    const std::uint8_t selector = data[0];
    // The second byte is reduced to a DateCoding value from 0 to 3, so every input uses one of
    // four date codings.
    const tavo::CodingOptions options{static_cast<tavo::DateCoding>(data[1] % 4)};
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        // 16 cases cover 17 types. Case 15 tries PairingPolicy only when RunItem decodes, because
        // a DecodingError from RunItem skips the second call.
        switch (selector % 16) {
            case 0: decodeAndRoundTrip<tavo::MediaType>(text, options); break;
            case 1: decodeAndRoundTrip<tavo::PixelSize>(text, options); break;
            case 2: decodeAndRoundTrip<tavo::AssetFingerprint>(text, options); break;
            case 3: decodeAndRoundTrip<tavo::MACAddress>(text, options); break;
            case 4: decodeAndRoundTrip<tavo::HardwareIdentifier>(text, options); break;
            case 5: decodeAndRoundTrip<tavo::CameraIdentity>(text, options); break;
            case 6: decodeAndRoundTrip<tavo::CameraEndpoint>(text, options); break;
            case 7: decodeAndRoundTrip<tavo::CameraConfiguration>(text, options); break;
            case 8: decodeAndRoundTrip<tavo::DestinationConfiguration>(text, options); break;
            case 9: decodeAndRoundTrip<tavo::DeliveryReceipt>(text, options); break;
            case 10: decodeAndRoundTrip<tavo::DayKey>(text, options); break;
            case 11: decodeAndRoundTrip<tavo::LedgerRecord>(text, options); break;
            case 12: decodeAndRoundTrip<tavo::ScanState>(text, options); break;
            case 13: decodeAndRoundTrip<tavo::GroupScanState>(text, options); break;
            case 14: decodeAndRoundTrip<tavo::RunRecord>(text, options); break;
            case 15:
                decodeAndRoundTrip<tavo::RunItem>(text, options);
                decodeAndRoundTrip<tavo::PairingPolicy>(text, options);
                break;
        }
    } catch (const tavo::DecodingError&) {
        // Refusing bad input is the expected answer.
    }
    // A refused decode and a completed round trip both return 0. Only an abort or an escaping
    // exception of another kind reports a fault.
    return 0;
}
