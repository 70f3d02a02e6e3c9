/*
 * Supplies the equality, JSON coding and hash for run records and for their kind and outcome. A
 * record is coded as a JSON object of named fields. The kind is stored as its raw text, and the
 * outcome as a tagged case whose failed payload holds the message. Decoding builds the record
 * through its constructor and then fills in the counters and flags.
 */
#include "TavoCore/RunRecord.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

bool operator==(const RunRecord& a, const RunRecord& b) {
    // Every field takes part, so two runs with the same runID but one differing counter, for
    // example imported 3 against 4, are unequal.
    return textEqual(a.runID, b.runID) && a.kind == b.kind && textEqual(a.cameraKey, b.cameraKey) &&
           textEqual(a.cameraName, b.cameraName) && textEqual(a.destinationKey, b.destinationKey) &&
           textEqual(a.destinationName, b.destinationName) && a.startedAt == b.startedAt && a.finishedAt == b.finishedAt &&
           a.outcome == b.outcome && optionalTextEqual(a.relatedRunID, b.relatedRunID) && a.imported == b.imported &&
           a.alreadyPresent == b.alreadyPresent && a.alreadyRecorded == b.alreadyRecorded && a.excluded == b.excluded &&
           a.kept == b.kept && a.removed == b.removed && a.warnings == b.warnings && a.failures == b.failures &&
           a.bytesTransferred == b.bytesTransferred && a.stoppedEarly == b.stoppedEarly && a.cameraPowerOff == b.cameraPowerOff;
}

std::optional<RunRecord::Kind> runKindFromRawValue(std::string_view text) {
    // Kinds are matched on their exact raw text, letter case included. A kind missing from this
    // list can be encoded but not decoded.
    for (auto kind : {RunRecord::Kind::import, RunRecord::Kind::sync, RunRecord::Kind::revert}) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

Json JSONCoding<RunRecord::Kind>::encode(RunRecord::Kind value, const Encoder&) { return std::string(rawValue(value)); }

RunRecord::Kind JSONCoding<RunRecord::Kind>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto kind = runKindFromRawValue(text)) return *kind;
    throw decoder.dataCorrupted("Cannot initialize Kind from invalid String value " + text);
}

Json JSONCoding<RunRecord::Outcome>::encode(const RunRecord::Outcome& value, const Encoder& encoder) {
    switch (value.caseOf()) {
        // finished and cancelled carry no payload; failed wraps its message under the key "_0",
        // which decode reads back.
        case RunRecord::Outcome::Case::finished: return taggedCase("finished");
        case RunRecord::Outcome::Case::cancelled: return taggedCase("cancelled");
        case RunRecord::Outcome::Case::failed: return taggedCase("failed", RecordEncoder(encoder).field("_0", value.message()).json());
    }
    // Reached only if caseOf() returns a value outside the three cases.
    return Json::object();
}

RunRecord::Outcome JSONCoding<RunRecord::Outcome>::decode(const Decoder& decoder) {
    const TaggedCase tagged = decoder.tagged(typeName, {"finished", "cancelled", "failed"});
    if (tagged.name == "finished") return RunRecord::Outcome::finished();
    if (tagged.name == "cancelled") return RunRecord::Outcome::cancelled();
    // tagged() has already refused any name but the three, so what remains here is failed.
    return RunRecord::Outcome::failed(tagged.payload.decode<std::string>("_0"));
}

// The key names here must match those decode reads. relatedRunID and cameraPowerOff are the only
// keys left out when they are absent.
Json JSONCoding<RunRecord>::encode(const RunRecord& v, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("runID", v.runID)
        .field("kind", v.kind)
        .field("cameraKey", v.cameraKey)
        .field("cameraName", v.cameraName)
        .field("destinationKey", v.destinationKey)
        .field("destinationName", v.destinationName)
        .field("startedAt", v.startedAt)
        .field("finishedAt", v.finishedAt)
        .field("outcome", v.outcome)
        .optionalField("relatedRunID", v.relatedRunID)
        .field("imported", v.imported)
        .field("alreadyPresent", v.alreadyPresent)
        .field("alreadyRecorded", v.alreadyRecorded)
        .field("excluded", v.excluded)
        .field("kept", v.kept)
        .field("removed", v.removed)
        .field("warnings", v.warnings)
        .field("failures", v.failures)
        .field("bytesTransferred", v.bytesTransferred)
        .field("stoppedEarly", v.stoppedEarly)
        .optionalField("cameraPowerOff", v.cameraPowerOff)
        .json();
}

RunRecord JSONCoding<RunRecord>::decode(const Decoder& decoder) {
    const RecordDecoder r = decoder.record(typeName);
    auto runID = r.decode<std::string>("runID");
    auto kind = r.decode<RunRecord::Kind>("kind");
    auto cameraKey = r.decode<std::string>("cameraKey");
    auto cameraName = r.decode<std::string>("cameraName");
    auto destinationKey = r.decode<std::string>("destinationKey");
    auto destinationName = r.decode<std::string>("destinationName");
    auto startedAt = r.decode<Date>("startedAt");
    auto finishedAt = r.decode<Date>("finishedAt");
    auto outcome = r.decode<RunRecord::Outcome>("outcome");
    // The constructor takes these nine values, so they are read first; the counters and flags are
    // then set on the built record.
    RunRecord record(std::move(runID), kind, std::move(cameraKey), std::move(cameraName), std::move(destinationKey),
                     std::move(destinationName), startedAt, finishedAt, std::move(outcome));
    // A missing key gives nullopt here, while a missing counter or flag below makes decode throw.
    record.relatedRunID = r.decodeIfPresent<std::string>("relatedRunID");
    record.imported = r.decode<std::int64_t>("imported");
    record.alreadyPresent = r.decode<std::int64_t>("alreadyPresent");
    record.alreadyRecorded = r.decode<std::int64_t>("alreadyRecorded");
    record.excluded = r.decode<std::int64_t>("excluded");
    record.kept = r.decode<std::int64_t>("kept");
    record.removed = r.decode<std::int64_t>("removed");
    record.warnings = r.decode<std::int64_t>("warnings");
    record.failures = r.decode<std::int64_t>("failures");
    record.bytesTransferred = r.decode<std::int64_t>("bytesTransferred");
    record.stoppedEarly = r.decode<bool>("stoppedEarly");
    // A record written without a power-off entry decodes with cameraPowerOff empty.
    record.cameraPowerOff = r.decodeIfPresent<CameraPowerOff>("cameraPowerOff");
    return record;
}

}  // namespace tavo

std::size_t std::hash<tavo::RunRecord>::operator()(const tavo::RunRecord& v) const noexcept {
    // Covers every field operator== compares, including the optional fields and the outcome.
    return tavo::Hasher()
        .combineAll(v.runID, v.kind, v.cameraKey, v.cameraName, v.destinationKey, v.destinationName, v.startedAt,
                    v.finishedAt, v.outcome, v.relatedRunID, v.imported, v.alreadyPresent, v.alreadyRecorded, v.excluded,
                    v.kept, v.removed, v.warnings, v.failures, v.bytesTransferred, v.stoppedEarly, v.cameraPowerOff)
        .finalize();
}
