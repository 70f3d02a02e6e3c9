#include "Pictavo/Models/SyncFlowModel.hpp"

#include "TavoService/ContinuousClock.hpp"
#include "TavoService/SyncEngine.hpp"

namespace tavo {

// First cut: the interface the windows build against; the passes follow.

SyncFlowModel::SyncFlowModel(SyncEngine& engine, QObject* parent)
    : SyncFlowModel(engine, Clock::system(), ContinuousClock::shared(), parent) {}

SyncFlowModel::SyncFlowModel(SyncEngine& engine, std::shared_ptr<Clock> clock, std::shared_ptr<Clock> continuousClock,
                             QObject* parent)
    : QObject(parent),
      engine_(engine),
      clock_(std::move(clock)),
      continuousClock_(std::move(continuousClock)),
      operationID_(UUID::random()),
      startedAt_(clock_->now()) {}

SyncFlowModel::~SyncFlowModel() = default;

bool SyncFlowModel::isWorking() const {
    switch (stage_.caseOf()) {
        case Stage::Case::connecting:
        case Stage::Case::planning:
        case Stage::Case::importing:
        case Stage::Case::loadingReview:
        case Stage::Case::removing:
            return true;
        default:
            return false;
    }
}

bool SyncFlowModel::hasWindowPass(const UUID& cameraID) const {
    if (!camera_ || camera_->id() != cameraID) return false;
    return !stage_.is(Stage::Case::idle) && !stage_.is(Stage::Case::failed) && !stage_.is(Stage::Case::finished);
}

void SyncFlowModel::setWindowOpen(bool open) {
    if (isWindowOpen_ == open) return;
    isWindowOpen_ = open;
    emit changed();
}

void SyncFlowModel::windowClosed() {}
void SyncFlowModel::showCurrentProgress(const std::vector<std::shared_ptr<LiveRun>>&) {}
void SyncFlowModel::beginSync(const UUID&) {}
void SyncFlowModel::beginReview(const UUID&, const std::string&) {}
void SyncFlowModel::destinationSettled() {}
void SyncFlowModel::trustAndRetry() {}
void SyncFlowModel::confirm(const ImportSelection&) {}
void SyncFlowModel::cancel() {}
void SyncFlowModel::retry() {}
void SyncFlowModel::abandon() {}
void SyncFlowModel::fail(const std::string&) {}
void SyncFlowModel::handle(const ImportEvent&, bool) {}
void SyncFlowModel::setPhase(const std::string&, std::optional<double>) {}

}  // namespace tavo
