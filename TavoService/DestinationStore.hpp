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
//
// A file that exists but cannot be read or decoded is not "none chosen": the
// built-in default must not take its place, or imports would go somewhere the
// user never chose. Such a store is built with Damaged: it has no destination,
// reports the file through damagedFile() until the user chooses again, and
// that choice keeps the damaged file beside the new one (see asidePath).
class DestinationStore {
public:
    // Why the file could not be used.
    struct Damaged {
        std::string reason;
    };

    // CameraStore::defaultFileURL() with the name "destination.json"; none when
    // the application's folder cannot be made.
    static std::optional<std::filesystem::path> defaultFileURL();

    // "not chosen (built-in default)", or the name + " [" + kind + "]", with
    // " at " + the folder's path for a folder location.
    static std::string describe(const std::optional<DestinationConfiguration>& destination);

    // Loads the file when there is one; throws the read or decoding error of a
    // file that exists but cannot be used.
    explicit DestinationStore(std::optional<std::filesystem::path> fileURL);
    // A store for a file that exists but could not be used: the file is left
    // as it is, and no destination is in force until set() is called.
    DestinationStore(std::filesystem::path fileURL, Damaged damaged);

    // Where a damaged `file` is kept when a new choice replaces it: the file's
    // name + ".damaged", or + ".damaged-2", "-3", … when that name is taken.
    static std::filesystem::path asidePath(const std::filesystem::path& file);

    DestinationStore(const DestinationStore&) = delete;
    DestinationStore& operator=(const DestinationStore&) = delete;

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

    std::optional<DestinationConfiguration> destination() const;

    // The damaged file, until a destination is chosen again; none otherwise.
    std::optional<std::filesystem::path> damagedFile() const;
    // Why it could not be used; empty when nothing is damaged.
    std::string damageReason() const;

    // One element after every set() that did not throw.
    AsyncStream<Signal> changes();

    // Writes a changed destination to the file (an unchanged one only logs),
    // then notifies, also when nothing changed. Throws the write error; the
    // destination and the subscribers then keep the old value. While the file
    // is damaged every call writes: the damaged file is first linked (or
    // copied) to asidePath(), then replaced, so it is never lost.
    void set(const std::optional<DestinationConfiguration>& destination);

private:
    void persist(const std::optional<DestinationConfiguration>& destination) const;
    std::optional<std::filesystem::path> keepDamagedFileAside() const;

    std::optional<std::filesystem::path> fileURL_;
    mutable std::mutex mutex_;
    std::optional<DestinationConfiguration> state_;
    std::optional<std::string> damage_;
    EventBroadcaster<Signal> broadcaster_;
};

}  // namespace tavo
