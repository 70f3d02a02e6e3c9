#pragma once

#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/EventBroadcaster.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace tavo {

// The one destination the user chose for all cameras, or none (the built-in
// default applies). Kept in "destination.json" beside "cameras.json": UTF-8,
// pretty-printed, members sorted, "/" written as is:
//   { "destination": { "displayName", "kind", "location", "options" }, "version": 1 }
// "destination" is left out when none is chosen; "version" is required on
// reading and any integer is accepted. Synchronous; the state sits under a lock
// that a change holds while it writes the file.
class DestinationStore {
public:
    // CameraStore::defaultFileURL() with the name "destination.json"; none when
    // the application's folder cannot be made.
    static std::optional<std::filesystem::path> defaultFileURL();

    // "not chosen (built-in default)", or the name + " [" + kind + "]", with
    // " at " + the folder's path for a folder location.
    static std::string describe(const std::optional<DestinationConfiguration>& destination);

    // Loads the file when there is one; throws the read or decoding error of a
    // file that exists but cannot be used.
    explicit DestinationStore(std::optional<std::filesystem::path> fileURL);

    DestinationStore(const DestinationStore&) = delete;
    DestinationStore& operator=(const DestinationStore&) = delete;

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

    std::optional<DestinationConfiguration> destination() const;

    // One element after every set() that did not throw.
    AsyncStream<Signal> changes();

    // Writes a changed destination to the file (an unchanged one only logs),
    // then notifies, also when nothing changed. Throws the write error; the
    // destination and the subscribers then keep the old value.
    void set(const std::optional<DestinationConfiguration>& destination);

private:
    void persist(const std::optional<DestinationConfiguration>& destination) const;

    std::optional<std::filesystem::path> fileURL_;
    mutable std::mutex mutex_;
    std::optional<DestinationConfiguration> state_;
    EventBroadcaster<Signal> broadcaster_;
};

}  // namespace tavo
