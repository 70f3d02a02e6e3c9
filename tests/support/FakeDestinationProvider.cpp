/*
 * Implements the fake provider. The constructor fixes the kind, name, setup and the one shared
 * destination. The scripting setters, the getters and the makeDestination override all share state
 * under one mutex, so a test can script or inspect the fake while the code under test calls into
 * it from another thread. makeDestination records each request before it checks for a scripted
 * failure, so a failing call still appears in requestedConfigurations.
 */
#include "tests/support/FakeDestinationProvider.hpp"

namespace tavo::testing {

FakeDestinationProvider::FakeDestinationProvider(ImportDestinationKind kind, std::string displayName, DestinationSetup setup,
                                                 std::shared_ptr<ImportDestination> destination)
    : kind_(std::move(kind)), displayName_(std::move(displayName)), setup_(setup), destination_(std::move(destination)) {}

void FakeDestinationProvider::setDefaultConfiguration(std::optional<DestinationConfiguration> configuration) {
    std::lock_guard lock(mutex_);
    defaultConfiguration_ = std::move(configuration);
}

void FakeDestinationProvider::failMakeDestination(ImportDestinationError error) {
    std::lock_guard lock(mutex_);
    makeError_ = std::move(error);
}

std::vector<DestinationConfiguration> FakeDestinationProvider::requestedConfigurations() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::optional<DestinationConfiguration> FakeDestinationProvider::defaultConfiguration() const {
    std::lock_guard lock(mutex_);
    return defaultConfiguration_;
}

DestinationConfiguration FakeDestinationProvider::configuration(const std::filesystem::path& forDirectory) const {
    // Only the chooseDirectory setup builds a configuration here; every other setup falls back to
    // the base class's answer.
    if (setup_ != DestinationSetup::chooseDirectory) return ImportDestinationProvider::configuration(forDirectory);
    const std::string path = forDirectory.string();
    // For "/tmp/Pics" this gives the display name "Pics", a bookmark made of the bytes of
    // "/tmp/Pics", and that same path as the location's path.
    return DestinationConfiguration{kind_, forDirectory.filename().string(),
                                    DestinationLocation::directory(Bytes(path.begin(), path.end()), path), {}};
}

std::shared_ptr<ImportDestination> FakeDestinationProvider::makeDestination(const DestinationConfiguration& configuration) const {
    std::lock_guard lock(mutex_);
    requested_.push_back(configuration);
    // The stored error stays set, so every later call throws a copy of it, not just the next one.
    if (makeError_) throw *makeError_;
    return destination_;
}

}  // namespace tavo::testing
