#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/StagingArea.hpp"

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraSource.hpp"
#include "TavoCore/ImportDestination.hpp"
#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/PairingPolicy.hpp"

#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/TaskGroup.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo {

// Carries out one import run of one camera into one destination: lists the
// card's day folders newest first, skips what the ledger already decided,
// pairs RAW files with their JPEG or HEIF companions, stages, hashes, delivers
// and records every new file, and reports all of it as a stream of events.
//
// Build one coordinator per job and call run() once. The run's body works on
// a thread of its own, which the coordinator owns: keep the coordinator until
// the stream has ended, for dropping it stops the run and waits for its
// thread. The run takes over the source, destination and ledger, and lets go
// of them before its stream ends. While a file downloads, the one before it is delivered and recorded
// on a second thread, the run's delivery lane; the destination and the ledger
// are never called from both at once.
class ImportCoordinator {
public:
    // One unit handed to the destination: the main file and the files that
    // travel with it as one item (a RAW file behind its JPEG or HEIF file).
    struct Delivery {
        CameraAsset primary;
        std::vector<CameraAsset> companions;

        friend bool operator==(const Delivery& a, const Delivery& b) {
            return a.primary == b.primary && a.companions == b.companions;
        }
    };

    ImportCoordinator(std::shared_ptr<CameraSource> source, std::shared_ptr<ImportDestination> destination,
                      std::shared_ptr<ImportLedger> ledger, StagingArea staging, ImportRunOptions options,
                      std::shared_ptr<Clock> clock = Clock::system());
    // Stops a run still going and waits until its thread has ended.
    ~ImportCoordinator() = default;
    ImportCoordinator(const ImportCoordinator&) = delete;
    ImportCoordinator& operator=(const ImportCoordinator&) = delete;

    // Starts the run at once. The stream carries every event without bound
    // and ends after `finished`, or with the run's error (CancellationError
    // when it was cancelled). Dropping the stream, or a stop while waiting on
    // it, cancels the run.
    AsyncStream<ImportEvent> run();

    // The delivery units of a batch still to import. Under
    // combineRawWithCompanion a key (upper-cased name without extension, and
    // capture second) with exactly one RAW file and a still image becomes the
    // first still image with the RAW file as its companion; everything else
    // goes alone. Units keep the order in which their keys first appear.
    static std::vector<Delivery> makeDeliveries(const std::vector<CameraAsset>& candidates, PairingPolicy policy);

    // "%.1f MB/s" (MiB per second), or "no throughput figure" when nothing
    // was transferred or no time passed.
    static std::string throughputText(std::int64_t bytes, double elapsedSeconds);

    // Candidates are handed to the destination in batches of at least this many.
    static constexpr std::size_t batchSize = 24;

private:
    class Run;

    std::shared_ptr<CameraSource> source_;
    std::shared_ptr<ImportDestination> destination_;
    std::shared_ptr<ImportLedger> ledger_;
    StagingArea staging_;
    ImportRunOptions options_;
    std::shared_ptr<Clock> clock_;
    // The run's thread. Declared last: it is stopped and joined first.
    TaskGroup runThread_{"import-run"};
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportCoordinator::Delivery> {
    std::size_t operator()(const tavo::ImportCoordinator::Delivery& d) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(d.primary).combine(d.companions.size());
        for (const auto& companion : d.companions) hasher.combine(companion);
        return hasher.finalize();
    }
};
