/*
 * Holds the changing state of one live run and emits changed() only when a stored value really
 * differs. The phase moves through attach (waiting), markStarted, apply and moveTo until
 * markCancelling pins it at stopping. After that, only progress still counts, and only finish or
 * finishAsRecorded change the run further. Finishing clears the cancelling flag, so a finished run
 * shows its outcome and times rather than a pending cancel.
 */
#include "Pictavo/Models/LiveRun.hpp"

namespace tavo {

std::string kindWord(RunRecord::Kind kind) { return std::string(rawValue(kind)); }

// A sync starts in connecting; an import or a revert starts in waiting.
LiveRun::LiveRun(const ConfiguredCamera& camera, std::string destinationName, RunRecord::Kind kind, Date startedAt,
                 QObject* parent)
    : QObject(parent),
      id_("live-" + kindWord(kind) + "-" + camera.configuration.id.uuidString()),
      cameraID_(camera.configuration.id),
      cameraKey_(camera.configuration.identity.ledgerKey()),
      cameraName_(camera.configuration.displayName),
      destinationName_(std::move(destinationName)),
      kind_(kind),
      startedAt_(startedAt),
      phase_(Phase::plain(kind == RunRecord::Kind::sync ? Phase::Case::connecting : Phase::Case::waiting)) {}

bool LiveRun::canCancel() const { return kind_ != RunRecord::Kind::revert && !isCancelling_ && !outcome_; }

void LiveRun::attach(const SyncJob& job) {
    const bool jobChanged = jobID_ != job.id;
    jobID_ = job.id;
    // While cancelling, a new job's id is still recorded, but the stopping phase stays.
    const bool phaseChanged = !isCancelling_ && phase_ != Phase::plain(Phase::Case::waiting);
    if (phaseChanged) phase_ = Phase::plain(Phase::Case::waiting);
    if (jobChanged || phaseChanged) emit changed();
}

void LiveRun::markStarted() {
    // A revert shows removing once started; imports and syncs show starting.
    moveTo(Phase::plain(kind_ == RunRecord::Kind::revert ? Phase::Case::removing : Phase::Case::starting));
}

void LiveRun::apply(const ImportEvent& event) {
    // Progress is applied to a copy, so an event that is rejected or changes nothing leaves
    // progress_ as it was and emits nothing.
    RunProgress next = progress_;
    bool changedSomething = false;
    // The tally goes on counting while the run is cancelling.
    if (next.apply(event) && next != progress_) {
        progress_ = std::move(next);
        changedSomething = true;
    }
    // An event that maps to no phase, or arrives during a cancel, leaves the phase alone.
    if (auto phase = Phase::fromEvent(event); phase && !isCancelling_ && *phase != phase_) {
        phase_ = std::move(*phase);
        changedSomething = true;
    }
    if (changedSomething) emit changed();
}

void LiveRun::finish(const RunRecord::Outcome& outcome, Date at) {
    // A repeated finish with the same outcome and time stays silent, unless it still has to clear
    // the cancelling flag.
    if (outcome_ == outcome && finishedAt_ == at && !isCancelling_) return;
    outcome_ = outcome;
    finishedAt_ = at;
    isCancelling_ = false;
    emit changed();
}

void LiveRun::finishAsRecorded(const RunRecord& record) {
    // Unlike finish, this also replaces the start time with the recorded one.
    if (outcome_ == record.outcome && startedAt_ == record.startedAt && finishedAt_ == record.finishedAt && !isCancelling_) {
        return;
    }
    outcome_ = record.outcome;
    startedAt_ = record.startedAt;
    finishedAt_ = record.finishedAt;
    isCancelling_ = false;
    emit changed();
}

void LiveRun::moveTo(const Phase& phase) {
    if (isCancelling_ || phase == phase_) return;
    phase_ = phase;
    emit changed();
}

void LiveRun::markCancelling() {
    // A second cancel emits nothing once the run is already cancelling and stopping.
    const bool changedSomething = !isCancelling_ || phase_ != Phase::plain(Phase::Case::stopping);
    isCancelling_ = true;
    phase_ = Phase::plain(Phase::Case::stopping);
    if (changedSomething) emit changed();
}

}  // namespace tavo
