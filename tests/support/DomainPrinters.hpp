/*
 * GoogleTest finds a PrintTo overload through argument-dependent lookup in the value's own
 * namespace, so declaring these in tavo is what makes them replace the default byte dump. Each
 * overload only writes to the given stream. Most types print as their JSON text through
 * detail::printAsJSON. Media types, endpoints, day keys, authorization states and camera statuses
 * print their description(), camera-source errors their printedForm(), and import-destination
 * errors their what() message.
 */
#pragma once

// Readable GoogleTest output for domain values: a failed expectation shows the
// value's JSON or text form instead of its bytes. Include it in a test source
// (the contract suites do) before the expectations that compare these types.

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/AuthorizationState.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoCore/DayKey.hpp"
#include "TavoCore/DeliveryReceipt.hpp"
#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/ImportDestinationError.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/MediaType.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoCore/ScanState.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <ostream>

namespace tavo {

namespace detail {
// Encodes dates as ISO 8601 with fractional seconds, so two values whose times differ by less than
// a second still print differently in a failure message.
template <class T>
void printAsJSON(const T& value, std::ostream* os) {
    *os << encodeToJSONText(value, CodingOptions{DateCoding::iso8601WithFractionalSeconds});
}
}  // namespace detail

inline void PrintTo(const AssetFingerprint& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const CameraConfiguration& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const CameraIdentity& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const DeliveryReceipt& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const DestinationConfiguration& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const GroupScanState& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const LedgerRecord& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const RunItem& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const RunRecord& v, std::ostream* os) { detail::printAsJSON(v, os); }
// The nested Outcome type is looked up through its enclosing namespace tavo, so it gets its own
// overload here to print as JSON as well.
inline void PrintTo(const RunRecord::Outcome& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const CameraPowerOff& v, std::ostream* os) { detail::printAsJSON(v, os); }
inline void PrintTo(const ScanState& v, std::ostream* os) { detail::printAsJSON(v, os); }
// These types print their own text form rather than JSON; the error types below use printedForm()
// and what() instead of description().
inline void PrintTo(const MediaType& v, std::ostream* os) { *os << v.description(); }
inline void PrintTo(const CameraEndpoint& v, std::ostream* os) { *os << v.description(); }
inline void PrintTo(const DayKey& v, std::ostream* os) { *os << v.description(); }
inline void PrintTo(const AuthorizationState& v, std::ostream* os) { *os << v.description(); }
inline void PrintTo(const CameraStatus& v, std::ostream* os) { *os << v.description(); }
inline void PrintTo(const CameraSourceError& v, std::ostream* os) { *os << v.printedForm(); }
inline void PrintTo(const ImportDestinationError& v, std::ostream* os) { *os << v.what(); }

}  // namespace tavo
