#pragma once

#include "Pictavo/Models/LiveRunPhase.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/RunProgress.hpp"
#include "TavoService/SyncJob.hpp"

#include <QObject>

#include <optional>
#include <string>

namespace tavo {

// One import, sync or revert while the engine prepares or runs it, as the user
// sees it. Shared by reference: the Activity model makes and feeds it, and the
// views that hold it go on reading its outcome after the model has dropped it.
// Main thread only; `changed()` follows every real change.
class LiveRun : public QObject {
    Q_OBJECT
public:
    using Phase = LiveRunPhase;

    LiveRun(const ConfiguredCamera& camera, std::string destinationName, RunRecord::Kind kind, Date startedAt,
            QObject* parent = nullptr);

    // "live-" + kind word + "-" + the camera's UUID: two runs of one camera and
    // kind share it.
    const std::string& id() const { return id_; }
    const UUID& cameraID() const { return cameraID_; }
    const std::string& cameraKey() const { return cameraKey_; }
    const std::string& cameraName() const { return cameraName_; }
    const std::string& destinationName() const { return destinationName_; }
    RunRecord::Kind kind() const { return kind_; }
    Date startedAt() const { return startedAt_; }
    const std::optional<UUID>& jobID() const { return jobID_; }
    const Phase& phase() const { return phase_; }
    const RunProgress& progress() const { return progress_; }
    bool isCancelling() const { return isCancelling_; }
    const std::optional<RunRecord::Outcome>& outcome() const { return outcome_; }
    const std::optional<Date>& finishedAt() const { return finishedAt_; }

    // A revert is never cancellable; others until a cancel is asked or the run ends.
    bool canCancel() const;

    void attach(const SyncJob& job);
    void markStarted();
    void apply(const ImportEvent& event);
    void finish(const RunRecord::Outcome& outcome, Date at);
    // The run as its record tells it: outcome, and the start and end every
    // window measures its time from.
    void finishAsRecorded(const RunRecord& record);
    // Stores `phase` unless the run is cancelling or already in it.
    void moveTo(const Phase& phase);
    // The user's cancel: the run is cancelling and shows `stopping` until it ends.
    void markCancelling();

signals:
    void changed();

private:
    const std::string id_;
    const UUID cameraID_;
    const std::string cameraKey_;
    const std::string cameraName_;
    const std::string destinationName_;
    const RunRecord::Kind kind_;
    Date startedAt_;
    std::optional<UUID> jobID_;
    Phase phase_;
    RunProgress progress_;
    bool isCancelling_ = false;
    std::optional<RunRecord::Outcome> outcome_;
    std::optional<Date> finishedAt_;
};

// "import", "sync" or "revert".
std::string kindWord(RunRecord::Kind kind);

}  // namespace tavo
