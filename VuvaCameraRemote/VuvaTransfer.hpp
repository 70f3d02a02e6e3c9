#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraSource.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace tavo {

struct VuvaTransferWatch;

// Downloads one item of the card into a staging folder: asks the SDK to pull
// it, watches the transfer until the camera reports it finished, fails it on
// a time-out, a stall or a cancel (ending the session, since the core cannot
// withdraw a transfer), and checks the file that arrived.
//
// Threads: used by the source's callers under the session's lock; the
// progress poller of a download belongs to that download's call. Its member
// is fixed.
class VuvaTransfer {
public:
    explicit VuvaTransfer(VuvaCameraRemoteSession& session) : session_(session) {}

    std::filesystem::path download(const CameraAsset& asset, const std::filesystem::path& into,
                                   const TransferProgressObserver& progress, const std::stop_token& stop);

private:
    // The size-derived limit of a transfer, never below the minimum.
    Seconds transferTimeout(const CameraAsset& asset) const;
    // Whether the SDK took the pull request; a refused one has failed the transfer.
    bool requestPull(VuvaSessionLock& lock, const VuvaTransferWatch& watch, const std::stop_token& stop);
    // Waits for the transfer's end; true when it was failed by a time-out, a
    // stall or a cancel, which end the session.
    bool watchUntilEnded(VuvaSessionLock& lock, const VuvaTransferWatch& watch, const std::stop_token& stop);
    struct ArrivedFile {
        std::filesystem::path file;
        std::int64_t size = 0;
    };
    // The file the SDK reported, after checking that it is where and how big it should be.
    ArrivedFile arrivedFile(const VuvaTransferWatch& watch, const CameraAsset& asset) const;

    VuvaCameraRemoteSession& session_;
};

}  // namespace tavo
