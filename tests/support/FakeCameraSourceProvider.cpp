/*
 * Holds two thread-safe fakes, each guarding its tables with its own mutex. The presence probe
 * answers from a table by camera id and logs each call. The provider hands out prepared sources
 * and one shared probe, and counts makeSource and releaseResources calls for assertions.
 */
#include "tests/support/FakeCameraSourceProvider.hpp"

namespace tavo::testing {

void FakePresenceProbe::answer(const UUID& cameraID, PresenceObservation observation) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(cameraID, std::move(observation));
}

std::vector<FakePresenceProbe::Call> FakePresenceProbe::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Each call is logged with its id and thorough flag before the lookup. A camera with no scripted
// answer is notSeen; answering the same id again replaces the earlier answer.
PresenceObservation FakePresenceProbe::observe(const CameraConfiguration& camera, bool thorough, std::stop_token) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{camera.id, thorough});
    if (auto found = answers_.find(camera.id); found != answers_.end()) return found->second;
    return PresenceObservation::notSeen();
}

FakeCameraSourceProvider::FakeCameraSourceProvider(CameraSourceKind kind, std::string vendor)
    : kind_(std::move(kind)), vendor_(std::move(vendor)) {}

void FakeCameraSourceProvider::provide(const UUID& cameraID, std::shared_ptr<CameraSource> source) {
    std::lock_guard lock(mutex_);
    sources_.insert_or_assign(cameraID, std::move(source));
}

void FakeCameraSourceProvider::setPresenceProbe(std::shared_ptr<CameraPresenceProbe> probe) {
    std::lock_guard lock(mutex_);
    probe_ = std::move(probe);
}

void FakeCameraSourceProvider::setBrowsers(std::vector<std::shared_ptr<CameraBrowser>> browsers) {
    std::lock_guard lock(mutex_);
    browsers_ = std::move(browsers);
}

std::size_t FakeCameraSourceProvider::makeSourceCount() const {
    std::lock_guard lock(mutex_);
    return makeSourceCount_;
}

std::size_t FakeCameraSourceProvider::releaseCount() const {
    std::lock_guard lock(mutex_);
    return releaseCount_;
}

std::vector<std::shared_ptr<CameraBrowser>> FakeCameraSourceProvider::browsers() const {
    std::lock_guard lock(mutex_);
    return browsers_;
}

// The count grows even when the call throws. The same shared source is returned on every call, so
// repeated makeSource calls share its connection state and call log.
std::shared_ptr<CameraSource> FakeCameraSourceProvider::makeSource(const CameraConfiguration& configuration) {
    std::lock_guard lock(mutex_);
    ++makeSourceCount_;
    if (auto found = sources_.find(configuration.id); found != sources_.end()) return found->second;
    throw CameraSourceError::invalidConfiguration("No test source for " + configuration.displayName);
}

// Every camera gets the same probe, which is null until setPresenceProbe is called.
std::shared_ptr<CameraPresenceProbe> FakeCameraSourceProvider::makePresenceProbe(const CameraConfiguration&) {
    std::lock_guard lock(mutex_);
    return probe_;
}

// Only counted; the prepared sources, probe and browsers all stay in place.
void FakeCameraSourceProvider::releaseResources() {
    std::lock_guard lock(mutex_);
    ++releaseCount_;
}

}  // namespace tavo::testing
