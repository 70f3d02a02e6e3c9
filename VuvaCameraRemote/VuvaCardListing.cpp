// Card listing and thumbnails.
#include "VuvaCameraRemote/VuvaCardListing.hpp"

#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaDates.hpp"

#include <charconv>
#include <system_error>

namespace tavo {

using vuva::valueOrThrow;

namespace {

// A folder handle as the group carries it: decimal digits, optionally signed
// ("-0" is 0; other negative values are not handles).
std::optional<std::uint32_t> parseFolderHandle(std::string_view text) {
    // Signs are handled first. A "-" accepts only a zero value, which is read into a 64-bit
    // integer. A "+" falls through to the unsigned path below with the sign already removed. For
    // example, "-0" and "-000" give 0, "-3", "-" and "+" give nullopt, and "+12" gives 12.
    if (text.starts_with('+') || text.starts_with('-')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        if (negative) {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || value != 0) {
                return std::nullopt;
            }
            return 0u;
        }
    }
    // The digits-only check refuses spaces, a second sign and any other character before parsing
    // starts.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Values above the uint32 range fail here because from_chars reports out-of-range, and any
    // unconsumed text is refused as well.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<AssetGroup> VuvaCardListing::assetGroups(const ListingProgressObserver* progress,
                                                     const std::stop_token& stop) {
    static constexpr const char* function = "assetGroups(progress:)";
    auto& session = session_;
    // Taken before requireConnection, so the connection check and the box it returns are both read
    // under the session lock.
    auto lock = session.lock();
    // Throws the stored session failure or notConnected before any SDK call or progress report.
    const auto box = session.requireConnection();
    TAVO_LOG_INFO(session.logger(), function, session.name() + ": listing date folders");
    // The folder queries start only after awaitNoTransfer returns, so none of them is sent while a
    // transfer is pending.
    session.awaitNoTransfer(lock, "the date folder list");
    const Date start = session.now();
    std::vector<DZSDKFolder> folders;
    try {
        folders = session.retryingRejects(
            lock, "the date folder list",
            [box] {
                std::optional<DZSDKError> error;
                return valueOrThrow(box->connection()->dateFoldersReturningError(&error), error);
            },
            stop);
    } catch (...) {
        // The failure is logged with the elapsed time and then rethrown unchanged.
        TAVO_LOG_ERROR(session.logger(), function,
                       session.name() + ": listing date folders failed after " + session.since(start) + ": " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
    const auto total = static_cast<std::int64_t>(folders.size());
    TAVO_LOG_INFO(session.logger(), function,
                  session.name() + ": " + std::to_string(total) + " date folder(s) in " + session.since(start) +
                      "; counting each");
    // The total is reported before any counting. An observer sees groupsFound once, then one
    // groupCounted per folder with a 1-based index, such as 2 of 3.
    if (progress) (*progress)(ListingProgress::groupsFound(total));
    std::vector<AssetGroup> groups;
    std::int64_t items = 0;
    std::int64_t index = 0;
    for (const DZSDKFolder& folder : folders) {
        ++index;
        // The folder handle's decimal text becomes the group id, which parseFolderHandle reads
        // back in contentHandles.
        const std::string handle = std::to_string(folder.handle);
        std::int64_t count = 0;
        try {
            const std::uint32_t folderHandle = folder.handle;
            // A folder's item count is the length of its full handle list, which costs one SDK
            // round-trip per folder. A failure on any folder aborts the whole listing, and no
            // partial result is returned.
            count = session.retryingRejects(
                lock, "the item count of " + folder.name,
                [box, folderHandle] {
                    std::optional<DZSDKError> error;
                    return static_cast<std::int64_t>(
                        valueOrThrow(box->connection()->contentHandlesInFolder(folderHandle, &error), error).size());
                },
                stop);
        } catch (...) {
            TAVO_LOG_ERROR(session.logger(), function,
                           session.name() + ": counting items in folder " + folder.name + " (handle " + handle +
                               ") failed: " + VuvaErrorInfo::from(std::current_exception()).description());
            throw;
        }
        TAVO_LOG_DEBUG(session.logger(), function,
                       session.name() + ": folder " + folder.name + " (handle " + handle + ") holds " +
                           std::to_string(count) + " item(s)");
        items += count;
        // The group's date comes from the folder name and is not asked of the camera.
        groups.push_back(AssetGroup{AssetGroup::ID{handle}, folder.name, dateFromFolderName(folder.name), count});
        if (progress) (*progress)(ListingProgress::groupCounted(folder.name, index, total));
    }
    TAVO_LOG_INFO(session.logger(), function,
                  session.name() + ": " + std::to_string(groups.size()) + " date folder(s), " +
                      std::to_string(items) + " item(s), listed in " + session.since(start));
    return groups;
}

std::vector<std::uint32_t> VuvaCardListing::contentHandles(const AssetGroup& in, const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    const auto box = session.requireConnection();
    // Group ids that do not parse as folder handles are refused before any waiting or SDK call.
    const auto folder = parseFolderHandle(in.id.rawValue);
    if (!folder) {
        TAVO_LOG_ERROR(session.logger(), "contentHandles(in:)",
                       session.name() + ": asset group " + in.id.rawValue + " (" + in.name +
                           ") is not a Vuva folder handle");
        throw CameraSourceError::invalidConfiguration("asset group " + in.id.rawValue + " is not a Vuva folder handle");
    }
    // Unlike the folder count above, the handle list is returned whole, and a failure is not
    // logged here before it propagates.
    session.awaitNoTransfer(lock, "the listing of " + in.name);
    const Date start = session.now();
    const std::uint32_t folderHandle = *folder;
    auto handles = session.retryingRejects(
        lock, "the listing of " + in.name,
        [box, folderHandle] {
            std::optional<DZSDKError> error;
            return valueOrThrow(box->connection()->contentHandlesInFolder(folderHandle, &error), error);
        },
        stop);
    TAVO_LOG_DEBUG(session.logger(), "contentHandles(in:)",
                   session.name() + ": " + std::to_string(handles.size()) + " handle(s) in " + in.name + " (folder " +
                       std::to_string(folderHandle) + ") in " + session.since(start));
    return handles;
}

CameraAsset VuvaCardListing::describeContent(std::uint32_t handle, const AssetGroup& group,
                                             const std::stop_token& stop) {
    auto& session = session_;
    auto lock = session.lock();
    const auto box = session.requireConnection();
    // The decimal handle becomes the asset id, the form that contentHandle parses back when a
    // thumbnail is requested.
    const std::string handleText = std::to_string(handle);
    session.awaitNoTransfer(lock, "the details of item " + handleText);
    DZSDKContent content;
    try {
        content = session.retryingRejects(
            lock, "the details of item " + handleText + " in " + group.name,
            [box, handle] {
                std::optional<DZSDKError> error;
                return valueOrThrow(box->connection()->contentDetailsForHandle(handle, &error), error);
            },
            stop);
    } catch (...) {
        TAVO_LOG_ERROR(session.logger(), "describeContent(handle:group:)",
                       session.name() + ": details for handle " + handleText + " in " + group.name + " failed: " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
    std::optional<PixelSize> pixels;
    // A pixel size is set only when both sides are positive; otherwise the asset has none.
    if (content.pixelWidth > 0 && content.pixelHeight > 0) pixels = PixelSize{content.pixelWidth, content.pixelHeight};
    // If the date text does not parse, the capture date and cameraClock are both left absent.
    const std::optional<ListedCaptureTime> listed = captureTimeFromCompact(content.dateString);
    CameraAsset asset(CameraAsset::ID{handleText}, group.id, content.fileName, static_cast<std::int64_t>(content.byteCount),
                      listed ? std::optional<Date>(listed->date) : std::nullopt, pixels);
    if (listed) asset.cameraClock = listed->reading;
    return asset;
}

ThumbnailImage VuvaCardListing::thumbnail(const CameraAsset& asset, const std::stop_token& stop) {
    static constexpr const char* function = "thumbnail(for:)";
    auto& session = session_;
    auto lock = session.lock();
    const auto box = session.requireConnection();
    // The identifier is parsed before waiting, so an asset whose id is not a handle fails at once
    // with invalidConfiguration.
    const std::uint32_t handle = VuvaCameraRemoteSource::contentHandle(asset);
    const std::string& filename = asset.filename;
    session.awaitNoTransfer(lock, "the thumbnail of " + filename);
    const Date start = session.now();
    try {
        auto [bytes, rawFormat] = session.retryingRejects(
            lock, "the thumbnail of " + filename,
            [box, handle] {
                std::optional<DZSDKError> error;
                DZSDKImageFormat format = DZSDKImageFormatUnknown;
                auto data = valueOrThrow(box->connection()->thumbnailForHandle(handle, &format, &error), error);
                return std::pair{std::move(data), format};
            },
            stop);
        // Only raw formats 1 and 2 are recognised. Any other value, including the initial
        // DZSDKImageFormatUnknown, becomes unknown.
        const auto format = rawFormat == 1   ? ThumbnailImage::Format::jpeg
                            : rawFormat == 2 ? ThumbnailImage::Format::heif
                                             : ThumbnailImage::Format::unknown;
        const char* formatName = rawFormat == 1 ? "jpeg" : rawFormat == 2 ? "heif" : "unknown";
        TAVO_LOG_DEBUG(session.logger(), function,
                       session.name() + ": thumbnail for " + filename + ": " + std::to_string(bytes.size()) +
                           " bytes, " + formatName + ", in " + session.since(start));
        ThumbnailImage image;
        // The SDK's bytes are copied into the image's own buffer.
        image.data = Bytes(bytes.begin(), bytes.end());
        image.format = format;
        return image;
    } catch (...) {
        // The try block covers both the SDK call and building the image. Any failure is logged
        // with the handle and elapsed time, then rethrown.
        TAVO_LOG_ERROR(session.logger(), function,
                       session.name() + ": thumbnail for " + filename + " (handle " + std::to_string(handle) +
                           ") failed after " + session.since(start) + ": " +
                           VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
}

}  // namespace tavo
