#pragma once

#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/EventBroadcaster.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/CameraStoreError.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/CredentialStore.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavo {

// The registered cameras, in registration order. The list lives in memory
// under one lock, is rewritten whole to "cameras.json" for every change while
// that lock is held, becomes current only once the write succeeded, and is
// announced to subscribers after the lock is released. Passwords never reach
// the file: they go to the credential store, after the change is announced.
// Synchronous; every operation may be called from any thread.
//
// "cameras.json" (UTF-8, members sorted by name at every level, pretty-printed,
// "/" written as "\/"):
//   { "cameras": [ { "addedAt": "2025-03-07T14:05:09Z",
//                    "configuration": { ...without "password"... },
//                    "sync": { "includeVideos", "pairing", "powerOffAfterImport",
//                              "reviewBeforeImport", "syncAutomatically" } } ],
//     "version": 1 }
// "version" is written as 1 and any integer is accepted; dates are whole
// seconds (a fraction fails the file); sync members may be missing or null.
// "legacySetupSettled": true is written once the old single-camera setup has
// been moved in or set aside (absent otherwise); readers that do not know it
// ignore it, like every other unknown member.
class CameraStore {
public:
    // "cameras.json" in the application's folder, or none when that folder
    // cannot be made: then the cameras are kept in memory only, never in a
    // shared folder where another user could plant a camera file.
    static std::optional<std::filesystem::path> defaultFileURL();

    // Loads the file when there is one. Throws the read or decoding error of a
    // file that exists but cannot be used. A password that cannot be read is
    // logged and left absent: the camera is still loaded.
    CameraStore(std::optional<std::filesystem::path> fileURL, std::shared_ptr<CredentialStore> credentials);

    CameraStore(const CameraStore&) = delete;
    CameraStore& operator=(const CameraStore&) = delete;

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

    // A copy of the list, passwords included.
    std::vector<ConfiguredCamera> cameras() const;
    bool isEmpty() const;
    std::optional<ConfiguredCamera> camera(const UUID& id) const;
    std::optional<ConfiguredCamera> camera(const CameraIdentity& identity) const;

    // One event after every committed change made after this call.
    AsyncStream<Signal> changes();

    // Appends the camera. Throws CameraStoreError::duplicateIdentity when its id
    // or identity is already registered, the file's write error, or (after the
    // change was committed and announced) the credential store's error.
    void add(const ConfiguredCamera& camera);

    // What a camera without a password means for the password stored for it:
    // an edit that never touched the password (or could not read it) keeps it;
    // an edit that emptied the password field deletes it.
    enum class AbsentPassword { keepsStored, clearsStored };

    // Replaces the camera of the same id (an unknown id is appended; identities
    // are not checked). A camera with a password stores it; one without leaves
    // the stored one alone or deletes it, as `absent` says.
    void update(const ConfiguredCamera& camera, AbsentPassword absent = AbsentPassword::keepsStored);

    // Removes the camera and deletes its password. Throws
    // CameraStoreError::unknownCamera when no camera has the id.
    void remove(const UUID& id);

    // Sets only the last known endpoint of the camera, on the current entry under
    // the lock, so a caller holding an older copy cannot undo other edits; no
    // password is touched. An unknown id or an unchanged endpoint does nothing.
    // Returns whether a change was committed (and announced). Throws the file's
    // write error.
    bool updateLastKnownEndpoint(const CameraEndpoint& endpoint, const UUID& id);

    // Whether the old single-camera setup has been moved into this store or
    // set aside. Kept in the camera file, so that the setup is never moved
    // twice, whatever became of it in the settings.
    bool legacySetupSettled() const;
    // Records that the old setup is settled, and writes the file. Once set it
    // stays set: when the write fails (throwing its error), the mark stays in
    // memory and goes into the file with the next write that succeeds.
    void settleLegacySetup();

private:
    template <class Change>
    void mutate(Change&& change);
    void persist(const std::vector<ConfiguredCamera>& cameras) const;
    void storePassword(const ConfiguredCamera& camera, AbsentPassword absent);

    std::optional<std::filesystem::path> fileURL_;
    std::shared_ptr<CredentialStore> credentials_;
    mutable std::mutex mutex_;
    std::vector<ConfiguredCamera> state_;
    bool legacySetupSettled_ = false;
    EventBroadcaster<Signal> broadcaster_;
};

}  // namespace tavo
