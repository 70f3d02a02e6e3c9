// Downloads: the pull, the stall watch and the check of the arrived file.
#include "VuvaCameraRemote/VuvaTransfer.hpp"

#include "TavoRuntime/ApplicationFolders.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/TransferProgressPoller.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tavo {

using vuva::micros;

// One download under way.
struct VuvaTransferWatch {
    // The connection the download uses. It is also captured by the pull job, so the connection
    // stays alive for as long as that job holds it.
    std::shared_ptr<ConnectionBox> box;
    // The SDK content handle; it is also the key of this download's record in pendingTransfers_.
    std::uint32_t handle = 0;
    std::string filename;
    // Staging folder: the pull writes into it, the stall watch measures it, and any reported saved
    // path must lie inside it.
    std::filesystem::path folder;
    // Overall limit from transferTimeout, counted from when the watch starts.
    Seconds timeout{};
    Date startedAt;
    // Resumed when the transfer ends. Its error is the failure, and its value is read as the path
    // the SDK reported.
    VuvaCameraRemoteSession::WaiterPtr waiter;
};

namespace {

// Function label for every log line of a download.
constexpr const char* kDownload = "download(_:into:progress:)";

// Bytes of all regular files directly in `folder`: grows while the SDK
// writes, whatever name it chose for the file.
std::int64_t folderBytes(const std::filesystem::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    // A folder that cannot be opened counts as 0 bytes, and iteration stops at the first error.
    // Entries whose type or size cannot be read are skipped, and subfolders are not entered.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code sizeError;
        const auto size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace

std::filesystem::path VuvaTransfer::download(const CameraAsset& asset, const std::filesystem::path& into,
                                             const TransferProgressObserver& progress, const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    auto box = session.requireConnection();
    const std::uint32_t handle = VuvaCameraRemoteSource::contentHandle(asset);
    const std::string& filename = asset.filename;
    const std::string handleText = std::to_string(handle);
    if (session.pendingTransfers_.count(handle)) {
        // One record per handle: a second waiter would never be resumed.
        TAVO_LOG_WARNING(session.logger(), kDownload,
                         session.name() + ": " + filename + " (handle " + handleText + ") is already being downloaded");
        throw CameraSourceError::cameraBusy("a download of " + filename + " is already in progress");
    }
    // The staged photo is the user's alone until it is delivered.
    ApplicationFolders::createPrivateFolder(into);
    // The watch bundles what the pull and the stall watch need, with a fresh waiter. Its start
    // time is both the log's reference and the poller's.
    const VuvaTransferWatch watch{std::move(box), handle, filename, into, transferTimeout(asset), session.now(),
                                  session.makeWaiter()};
    TAVO_LOG_INFO(session.logger(), kDownload,
                  session.name() + ": downloading " + filename + " (handle " + handleText + ", " +
                      (asset.byteCount ? std::to_string(*asset.byteCount) + " bytes" : std::string("unknown size")) +
                      ") into " + into.string() + ", timeout " + logDescription(watch.timeout));

    // The poller exists only when an observer was given, and stopPoller is called on each return
    // and throw after the pull.
    std::optional<TransferProgressPoller> poller;
    if (progress) {
        poller.emplace(session.clock_,
                       TransferProgressPoller::Transfer{session.name(), filename, into / filename, asset.byteCount,
                                                        watch.startedAt},
                       progress);
    }
    const auto stopPoller = [&poller] {
        if (poller) poller->requestStop();
    };

    // The record is registered before the pull is requested, so a completion that arrives at any
    // point can find this download's waiter.
    session.pendingTransfers_[watch.handle] = {filename, watch.startedAt, watch.waiter};
    // The core's transfer cannot be withdrawn: after a time-out or a cancel
    // the camera would refuse every later request, so the session ends.
    const bool endSession = requestPull(lock, watch, stop) && watchUntilEnded(lock, watch, stop);
    if (watch.waiter->error) {
        TAVO_LOG_ERROR(session.logger(), kDownload,
                       session.name() + ": download of " + filename + " failed after " +
                           session.since(watch.startedAt) + ": " + vuva::printed(watch.waiter->error));
        stopPoller();
        if (endSession) session.tearDown(lock);
        std::rethrow_exception(watch.waiter->error);
    }
    ArrivedFile arrived;
    try {
        // Checks the path and size the SDK reported, and stops the poller before any failure
        // propagates.
        arrived = arrivedFile(watch, asset);
    } catch (...) {
        stopPoller();
        throw;
    }
    const auto& [file, size] = arrived;
    const auto elapsed = session.now() - watch.startedAt;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Rate in MiB per second. For example, 52,428,800 bytes in 10 s gives 52428800 / 10 / 1048576
    // = 5.0 MB/s; a zero elapsed time prints n/a instead of dividing by zero.
    const std::string rate =
        seconds <= 0 ? std::string("n/a") : fmt::format("{:.1f} MB/s", static_cast<double>(size) / seconds / 1048576.0);
    TAVO_LOG_INFO(session.logger(), kDownload,
                  session.name() + ": downloaded " + filename + ", " + std::to_string(size) + " bytes in " +
                      logDescription(elapsed) + " (" + rate + ") to " + file.string());
    // The final report uses the received size as the total when the camera gave none, so the
    // observer always ends at a complete transfer.
    if (progress) progress(TransferProgress{size, asset.byteCount ? asset.byteCount : size});
    stopPoller();
    return file;
}

Seconds VuvaTransfer::transferTimeout(const CameraAsset& asset) const {
    const auto& settings = session_.settings();
    // An unknown, zero or negative size gets the minimum timeout.
    if (!asset.byteCount || *asset.byteCount <= 0) return settings.minimumTransferTimeout;
    // Time at the pessimistic rate, plus 30 s. For example, 60,000,000 bytes at 1,000,000 B/s
    // gives 60 + 30 = 90 s, which is then raised to the minimum if that is larger.
    const Seconds derived{static_cast<double>(*asset.byteCount) / static_cast<double>(settings.pessimisticBytesPerSecond) +
                          30.0};
    return std::max(derived, settings.minimumTransferTimeout);
}

bool VuvaTransfer::requestPull(VuvaSessionLock& lock, const VuvaTransferWatch& watch, const std::stop_token& stop) {
    auto& session = session_;
    try {
        // The pull is requested on the SDK queue through retryingRejects. A failure of the bridge
        // call throws the SDK's error, or a generic bridge error.
        session.retryingRejects(
            lock, "the pull of " + watch.filename,
            [box = watch.box, handle = watch.handle, into = watch.folder, filename = watch.filename] {
                std::optional<DZSDKError> error;
                vuva::checkOrThrow(box->connection()->pullOriginalContentWithHandle(handle, into, filename, &error),
                                   error);
            },
            stop);
        return true;
    } catch (const CancellationError&) {
        TAVO_LOG_INFO(session.logger(), kDownload, session.name() + ": download of " + watch.filename + " cancelled");
        session.failTransfer(watch.handle, std::current_exception());
    } catch (...) {
        TAVO_LOG_ERROR(session.logger(), kDownload,
                       session.name() + ": the SDK refused the pull of " + watch.filename + ": " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        session.failTransfer(watch.handle, std::current_exception());
    }
    return false;
}

bool VuvaTransfer::watchUntilEnded(VuvaSessionLock& lock, const VuvaTransferWatch& watch, const std::stop_token& stop) {
    using WaitEnd = VuvaCameraRemoteSession::WaitEnd;
    auto& session = session_;
    const Seconds stallLimit = session.settings().stallLimit;
    const Date runsFrom = session.now();
    const Date deadline = runsFrom + micros(watch.timeout);
    Date lastGrowth = runsFrom;
    // Liveness is bytes arriving on the link, as the core counts them while
    // a piece comes in; the staging file grows only a whole piece at a time,
    // too seldom on a slow link. Its size still counts, for a core that
    // cannot tell.
    std::int64_t lastBytes = folderBytes(watch.folder);
    std::optional<std::uint32_t> lastArrived = session.bytesArrived(lock, watch.box);
    const auto fail = [&](std::exception_ptr error) {
        session.failTransfer(watch.handle, std::move(error));
        return true;
    };
    while (!watch.waiter->resumed) {
        // Wakes at the stall boundary or the overall deadline, whichever comes first. Progress is
        // checked only on waking, so with a 20 s stall limit and bytes last seen at 21 s, the
        // wakes at 40 s and 60 s make the stall reported 39 s after the last growth.
        const WaitEnd end = session.sleepOn(lock, watch.waiter, std::min(deadline, lastGrowth + micros(stallLimit)), stop);
        // A resume ends the loop through the while condition; the outcome is then read from the
        // waiter.
        if (end == WaitEnd::resumed) continue;
        if (end == WaitEnd::cancelled) {
            TAVO_LOG_INFO(session.logger(), kDownload, session.name() + ": download of " + watch.filename + " cancelled");
            return fail(std::make_exception_ptr(CancellationError()));
        }
        const Date at = session.now();
        // The overall deadline wins even while bytes are still arriving.
        if (at >= deadline) {
            TAVO_LOG_ERROR(session.logger(), kDownload,
                           session.name() + ": transfer of " + watch.filename + " timed out after " +
                               logDescription(watch.timeout));
            return fail(std::make_exception_ptr(CameraSourceError::timeout("transfer of " + watch.filename)));
        }
        const std::int64_t bytes = folderBytes(watch.folder);
        const std::optional<std::uint32_t> arrived = session.bytesArrived(lock, watch.box);
        // Checked again after the reads, so a transfer that finished meanwhile is not reported as
        // a stall.
        if (watch.waiter->resumed) continue;
        if (bytes != lastBytes || arrived != lastArrived) {
            lastBytes = bytes;
            lastArrived = arrived;
            lastGrowth = at;
            continue;
        }
        TAVO_LOG_ERROR(session.logger(), kDownload,
                       session.name() + ": transfer of " + watch.filename + " stalled: nothing arrived for " +
                           logDescription(stallLimit));
        return fail(std::make_exception_ptr(CameraSourceError::timeout("transfer of " + watch.filename)));
    }
    // A normal resume, with or without an error, never ends the session.
    return false;
}

VuvaTransfer::ArrivedFile VuvaTransfer::arrivedFile(const VuvaTransferWatch& watch, const CameraAsset& asset) const {
    const auto& session = session_;
    const std::string& filename = watch.filename;
    const std::string& saved = watch.waiter->value;
    // A path beginning with '/' is taken as given; any other path is resolved against the staging
    // folder before it is confined there.
    const std::filesystem::path reported = saved.starts_with('/') ? std::filesystem::path(saved) : watch.folder / saved;
    const auto file = VuvaCameraRemoteSource::acceptedSavedPath(reported.string(), watch.folder);
    if (!file) {
        throw CameraSourceError::transferFailed(filename, "the SDK reported a file outside the staging folder: " + saved);
    }
    const auto size = VuvaCameraRemoteSource::fileSize(*file);
    // A reported success whose file is missing fails the download.
    if (!size) {
        TAVO_LOG_ERROR(session.logger(), kDownload,
                       session.name() + ": the SDK reported " + filename + " complete but nothing exists at " +
                           file->string());
        throw CameraSourceError::transferFailed(filename,
                                                "the SDK reported success but no file exists at " + file->string());
    }
    // The size is compared only when the camera gave one; without it any existing file is
    // accepted.
    if (asset.byteCount && *asset.byteCount != *size) {
        const std::string reason = "size mismatch: camera reported " + std::to_string(*asset.byteCount) +
                                   " bytes, received " + std::to_string(*size);
        TAVO_LOG_ERROR(session.logger(), kDownload, session.name() + ": " + filename + " " + reason);
        throw CameraSourceError::transferFailed(filename, reason);
    }
    return {*file, *size};
}

}  // namespace tavo
