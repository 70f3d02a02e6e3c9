/*
 * Represents every kind of progress report an import run can stream as one value backed by a
 * std::variant. Each kind is a small payload struct, and a named factory per kind builds the
 * event. The constrained constructor lets any payload convert straight into an event. Consumers
 * read caseOf() to branch, then getIf<Payload>() or value() to reach the fields. caseOf() casts
 * the variant's index to Case, so the enumerators and the alternatives of Value have to stay in
 * the same order.
 */
#pragma once

#include "ImportPipeline/GroupSkipReason.hpp"
#include "ImportPipeline/ImportFailure.hpp"
#include "ImportPipeline/ImportRunReport.hpp"
#include "ImportPipeline/ImportWarning.hpp"
#include "ImportPipeline/SkipReason.hpp"

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraPowerOff.hpp"
#include "TavoCore/DeliveryReceipt.hpp"
#include "TavoCore/ListingProgress.hpp"
#include "TavoCore/TransferProgress.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavo {

// One progress event of an import run. Consumers switch on the case; events
// have no equality. The coordinator emits all but the two power-off cases,
// which the sync engine adds after `finished`.
class ImportEvent {
public:
    struct ListingGroups {
        ListingProgress progress;
    };
    // The run turns to a listed folder; index from 1 in the run's folder order.
    struct ScanningGroup {
        AssetGroup group;
        std::int64_t index = 0;
        std::int64_t total = 0;
    };
    struct GroupSkipped {
        AssetGroup group;
        GroupSkipReason reason;
    };
    // The index-th file of the folder (from 1); total is the folder's estimate.
    struct CheckingItem {
        AssetGroup group;
        std::int64_t index = 0;
        // Absent when the folder gave no estimate, so consumers have to handle an index with no
        // total.
        std::optional<std::int64_t> total;
    };
    struct GroupFailed {
        AssetGroup group;
        std::string message;
    };
    // finished never exceeds total; emitted only when the run knows its total.
    struct OverallProgress {
        std::int64_t finished = 0;
        std::int64_t total = 0;
        // The run's count of items passed over without a download; unlike finished, it is not
        // capped at total.
        std::int64_t skipped = 0;
    };
    struct GroupPlanned {
        AssetGroup group;
        std::int64_t toImport = 0;
        std::int64_t alreadyRecorded = 0;
        std::int64_t alreadyPresent = 0;
        std::int64_t excluded = 0;
    };
    struct StoppedEarly {
        AssetGroup at;
    };
    // First without progress when the download starts, then with the bytes so far.
    struct Downloading {
        CameraAsset asset;
        std::optional<TransferProgress> progress;
    };
    struct Delivered {
        CameraAsset asset;
        DeliveryReceipt receipt;
    };
    struct Skipped {
        CameraAsset asset;
        SkipReason reason;
    };
    struct Warning {
        ImportWarning warning;
    };
    struct Failed {
        ImportFailure failure;
    };
    // The coordinator's last event.
    struct Finished {
        ImportRunReport report;
    };
    struct CameraPowerOffResult {
        CameraPowerOff result;
    };
    // Both carry no data; the case alone is the message.
    struct PreparingDestination {};
    struct PoweringOffCamera {};

    // One enumerator per alternative of Value, at the same position; caseOf() depends on that
    // match.
    enum class Case : std::uint8_t {
        listingGroups,
        scanningGroup,
        groupSkipped,
        checkingItem,
        groupFailed,
        overallProgress,
        groupPlanned,
        stoppedEarly,
        downloading,
        delivered,
        skipped,
        warning,
        failed,
        finished,
        cameraPowerOff,
        preparingDestination,
        poweringOffCamera,
    };

    // The alternatives in the order of Case.
    using Value = std::variant<ListingGroups, ScanningGroup, GroupSkipped, CheckingItem, GroupFailed, OverallProgress,
                               GroupPlanned, StoppedEarly, Downloading, Delivered, Skipped, Warning, Failed, Finished,
                               CameraPowerOffResult, PreparingDestination, PoweringOffCamera>;

    // Left implicit so the factories below can return a bare payload struct. The requires clause
    // limits it to types Value can be built from, so any other argument is rejected at overload
    // resolution.
    template <class Payload>
        requires std::is_constructible_v<Value, Payload&&>
    ImportEvent(Payload payload) : value_(std::move(payload)) {}

    // Each factory takes its fields by value and moves the movable ones into the payload, so
    // callers that pass temporaries avoid a copy.
    static ImportEvent listingGroups(ListingProgress progress) { return ListingGroups{std::move(progress)}; }
    static ImportEvent scanningGroup(AssetGroup group, std::int64_t index, std::int64_t total) {
        return ScanningGroup{std::move(group), index, total};
    }
    static ImportEvent groupSkipped(AssetGroup group, GroupSkipReason reason) {
        return GroupSkipped{std::move(group), reason};
    }
    static ImportEvent checkingItem(AssetGroup group, std::int64_t index, std::optional<std::int64_t> total) {
        return CheckingItem{std::move(group), index, total};
    }
    static ImportEvent groupFailed(AssetGroup group, std::string message) {
        return GroupFailed{std::move(group), std::move(message)};
    }
    // Plain counts in, with no checks: the cap on finished is applied by the caller, as
    // ImportRunHelpers::advanceProgress does.
    static ImportEvent overallProgress(std::int64_t finished, std::int64_t total, std::int64_t skipped) {
        return OverallProgress{finished, total, skipped};
    }
    static ImportEvent groupPlanned(AssetGroup group, std::int64_t toImport, std::int64_t alreadyRecorded,
                                    std::int64_t alreadyPresent, std::int64_t excluded) {
        return GroupPlanned{std::move(group), toImport, alreadyRecorded, alreadyPresent, excluded};
    }
    static ImportEvent stoppedEarly(AssetGroup at) { return StoppedEarly{std::move(at)}; }
    static ImportEvent downloading(CameraAsset asset, std::optional<TransferProgress> progress) {
        return Downloading{std::move(asset), progress};
    }
    static ImportEvent delivered(CameraAsset asset, DeliveryReceipt receipt) {
        return Delivered{std::move(asset), std::move(receipt)};
    }
    static ImportEvent skipped(CameraAsset asset, SkipReason reason) { return Skipped{std::move(asset), std::move(reason)}; }
    static ImportEvent warning(ImportWarning warning) { return Warning{std::move(warning)}; }
    static ImportEvent failed(ImportFailure failure) { return Failed{std::move(failure)}; }
    static ImportEvent finished(ImportRunReport report) { return Finished{std::move(report)}; }
    static ImportEvent cameraPowerOff(CameraPowerOff result) { return CameraPowerOffResult{std::move(result)}; }
    static ImportEvent preparingDestination() { return PreparingDestination{}; }
    static ImportEvent poweringOffCamera() { return PoweringOffCamera{}; }

    // Adding a kind means inserting its payload into Value and its enumerator into Case at the
    // same place; otherwise every later event reports the wrong case.
    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        // Null when the event holds another kind; the pointer stays valid only while the event
        // lives.
        return std::get_if<C>(&value_);
    }

private:
    Value value_;
};

}  // namespace tavo
