#pragma once

#include "ImportPipeline/ImportSelection.hpp"
#include "ImportPipeline/RevertReport.hpp"

#include "TavoCore/ImportDestination.hpp"
#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/RemovalReport.hpp"

#include "TavoRuntime/Clock.hpp"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace tavo {

// Undoes the unkept part of a past import run: lists what the run imported,
// and removes from the destination the items of the days a review did not
// keep, writing each outcome back into the ledger. Rows are never deleted.
// Holds no state between calls; build one per review.
class ImportReverter {
public:
    ImportReverter(std::shared_ptr<ImportLedger> ledger, std::shared_ptr<ImportDestination> destination,
                   std::shared_ptr<Clock> clock = Clock::system());

    // The run's records of this camera and destination that are still
    // imported, oldest first. The ledger's error is passed on.
    std::vector<LedgerRecord> importedRecords(const std::string& runID, const std::string& cameraKey);

    // Keeps the records whose capture date `keep` takes (and those without a
    // date), asks the destination once to remove the others that carry an
    // identifier, and records removed and already-gone items as excluded.
    // Throws ImportDestinationError::removalCancelled, with nothing changed,
    // when the user declines; other errors are passed on unchanged. When the
    // destination fails part-way (PartialRemovalError), the items it reports
    // removed are recorded as excluded, and a PartialRevertError carrying
    // what was kept and removed takes the place of its error.
    RevertReport revert(const std::string& runID, const std::string& cameraKey, const ImportSelection& keep,
                        std::stop_token stop = {});

private:
    // Records `record` as excluded with `note`, now; returns it as written.
    LedgerRecord writeBack(LedgerRecord record, std::string note);
    void recordPartialRemoval(const std::string& runID, const std::string& destinationName,
                              const std::vector<LedgerRecord>& toRemove, const RemovalReport& partial,
                              RevertReport& report);

    std::shared_ptr<ImportLedger> ledger_;
    std::shared_ptr<ImportDestination> destination_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace tavo
