/*
 * Shared test support for the folder destination. A LogRecorder replaces the system log, and
 * InjectingFileManager wraps the real file operations with hooks, overrides and call counters.
 * Helpers build camera assets, read and set modification times at microsecond precision, and list
 * folders. FolderDestinationTest builds these over a temporary folder and hands the same file
 * manager and clock to each destination it makes, so a test's hooks and counters see every call.
 * SetUp installs the recorder and the Berlin time zone, and TearDown removes both.
 */
#pragma once

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"

#include "Platform/Bookmark/FolderBookmark.hpp"
#include "Platform/Trash/tests/TrashTestSupport.hpp"

#include "TavoLogging/SystemLog.hpp"

#include "tests/support/TestValues.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::testing {

// Every line the loggers send to the system log while it is installed, with
// its message type.
class LogRecorder final : public SystemLog {
public:
    // One recorded write: its message type and its text.
    struct Line {
        SystemLogType type;
        std::string text;
    };

    // Every category and type is enabled, so every line reaches write.
    bool isEnabled(std::string_view, SystemLogType) override { return true; }
    void write(std::string_view, SystemLogType type, std::string_view line) override {
        // The mutex guards lines_, so writes from logging threads can interleave with a test's
        // reads.
        std::lock_guard lock(mutex_);
        lines_.push_back(Line{type, std::string(line)});
    }

    // Copies the lines holding `text` anywhere, under the lock, so callers can go through the
    // result without holding it.
    std::vector<Line> matching(std::string_view text) const {
        std::lock_guard lock(mutex_);
        std::vector<Line> found;
        for (const auto& line : lines_) {
            if (line.text.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    bool contains(std::string_view text) const { return !matching(text).empty(); }
    // True when a line of `type` holds "<function> → <message>".
    bool has(SystemLogType type, std::string_view function, std::string_view message) const {
        const std::string wanted = std::string(function) + " → " + std::string(message);
        // matching only narrows the lines to those holding the wanted text somewhere. The compare
        // then needs it at the very end. So "x deliver → done" counts, but "deliver → done twice"
        // does not.
        for (const auto& line : matching(wanted)) {
            if (line.type == type && line.text.size() >= wanted.size() &&
                line.text.compare(line.text.size() - wanted.size(), wanted.size(), wanted) == 0) {
                return true;
            }
        }
        return false;
    }
    std::size_t count(std::string_view text) const { return matching(text).size(); }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// The message is "injected: " plus the C library's text for the error code, so a failure a test
// caused can be told from a real one.
inline FileManagerError fileError(int code) { return FileManagerError(code, std::string("injected: ") + std::strerror(code)); }

// The real file operations with a hook in front of each, so a test can fail
// one step, or act as another process at the worst moment.
class InjectingFileManager final : public SystemFolderFileManager {
public:
    using SystemFolderFileManager::SystemFolderFileManager;

    using PathHook = std::function<void(const fs::path&)>;
    using PairHook = std::function<void(const fs::path&, const fs::path&)>;

    // Each hook runs before the real call; a hook that throws skips that call, and one that
    // changes the file system acts as another process would.
    PathHook beforeCreateDirectory, beforeRemove, beforeSetDates, beforeTrash, beforeSynchronize;
    PairHook beforeRename, beforeCopy, afterCopy;
    // When set, these replace the real bookmark calls entirely instead of running before them.
    std::function<Bytes(const fs::path&)> bookmarkOverride;
    std::function<ResolvedBookmark(const Bytes&)> resolveOverride;
    PathHook beforeSetImportKey;
    // False: a file system that keeps no extended attributes.
    std::optional<bool> keepsAttributes;
    // When set, this answer replaces the real writability check for every path.
    std::optional<bool> writable;
    // False makes enumerate report an unlistable folder (nullopt); unset or true lists for real.
    std::optional<bool> listable;
    // The counters go up before any hook or override runs, so a call that a hook fails is still
    // counted.
    int resolveCount = 0;
    int scopeCount = 0;
    int enumerateCount = 0;
    int trashCount = 0;
    int importKeyReads = 0;

    Bytes bookmarkData(const fs::path& folder) override {
        return bookmarkOverride ? bookmarkOverride(folder) : SystemFolderFileManager::bookmarkData(folder);
    }
    ResolvedBookmark resolveBookmarkData(const Bytes& bookmark) override {
        ++resolveCount;
        return resolveOverride ? resolveOverride(bookmark) : SystemFolderFileManager::resolveBookmarkData(bookmark);
    }
    bool startAccessingSecurityScopedResource(const fs::path& folder) override {
        ++scopeCount;
        return SystemFolderFileManager::startAccessingSecurityScopedResource(folder);
    }
    bool isWritableFile(const fs::path& path) override {
        return writable ? *writable : SystemFolderFileManager::isWritableFile(path);
    }
    std::optional<std::vector<FolderItem>> enumerate(const fs::path& root) override {
        ++enumerateCount;
        if (listable && !*listable) return std::nullopt;
        return SystemFolderFileManager::enumerate(root);
    }
    void createDirectory(const fs::path& folder) override {
        if (beforeCreateDirectory) beforeCreateDirectory(folder);
        SystemFolderFileManager::createDirectory(folder);
    }
    void removeItem(const fs::path& path) override {
        if (beforeRemove) beforeRemove(path);
        SystemFolderFileManager::removeItem(path);
    }
    void renameNoReplace(const fs::path& from, const fs::path& to) override {
        if (beforeRename) beforeRename(from, to);
        SystemFolderFileManager::renameNoReplace(from, to);
    }
    void copyItem(const fs::path& from, const fs::path& to) override {
        if (beforeCopy) beforeCopy(from, to);
        SystemFolderFileManager::copyItem(from, to);
        // afterCopy runs only when the real copy returned without throwing.
        if (afterCopy) afterCopy(from, to);
    }
    void setDates(const fs::path& path, Date date) override {
        if (beforeSetDates) beforeSetDates(path);
        SystemFolderFileManager::setDates(path, date);
    }
    void synchronizeFile(const fs::path& path) override {
        if (beforeSynchronize) beforeSynchronize(path);
        SystemFolderFileManager::synchronizeFile(path);
    }
    std::optional<std::string> importKey(const fs::path& path) override {
        ++importKeyReads;
        return SystemFolderFileManager::importKey(path);
    }
    bool setImportKey(const fs::path& path, const std::string& key) override {
        if (beforeSetImportKey) beforeSetImportKey(path);
        // The hook still runs when attributes are turned off. Returning false mimics the real
        // manager on a file system without extended attributes.
        if (keepsAttributes && !*keepsAttributes) return false;
        return SystemFolderFileManager::setImportKey(path, key);
    }
    void trashItem(const fs::path& path) override {
        ++trashCount;
        if (beforeTrash) beforeTrash(path);
        SystemFolderFileManager::trashItem(path);
    }
};

// The components are taken as UTC, with the sub-second field set to zero.
inline Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *Calendar::utc().date({y, mo, d, h, mi, s, 0}); }

inline CameraAsset cameraAsset(const std::string& filename, std::optional<std::int64_t> byteCount,
                               std::optional<Date> captureDate = std::nullopt, std::string id = {}) {
    // An empty id falls back to "card/" plus the file name, for example "card/DSC00001.ARW".
    return CameraAsset(CameraAsset::ID{id.empty() ? "card/" + filename : id}, std::nullopt, filename, byteCount, captureDate,
                       std::nullopt);
}

// The modification time of a file, at microsecond precision.
inline Date modificationDate(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    // Seconds become microseconds and nanoseconds are cut down to microseconds. For example, 5 s
    // and 123,456,789 ns give 5,123,456 µs.
    return Date(std::chrono::microseconds(static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000 +
                                          status.st_mtim.tv_nsec / 1000));
}

// Sets a file's modification time, as delivery does with the capture time.
inline void dateFile(const fs::path& path, Date date) {
    // The date's count is taken as microseconds since the epoch, as modificationDate reads it
    // back. from_sys then converts it to the file clock.
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_time<std::chrono::microseconds>(
                                  std::chrono::microseconds(date.time_since_epoch().count()))));
}

// Every entry below `folder`, hidden ones included, as paths relative to it.
inline std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code ignored;
    // A missing folder gives an empty list instead of an iterator exception.
    if (!fs::exists(folder, ignored)) return entries;
    // The recursive iterator does not follow symlinked folders by default, so a linked folder
    // shows up as one entry.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path().lexically_relative(folder).string());
    // The entries are sorted, so comparisons do not depend on the order the directory returns them
    // in.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A folder destination over a temporary root "Import", with staging and the
// home trash beside it, logging into a recorder, in a fixed time zone.
class FolderDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemLog::setShared(log);
        Calendar::setCurrentTimeZone("Europe/Berlin");
        // Only the root and staging folders are made here; the trash folder is left to the Trash
        // the file manager was given.
        fs::create_directories(rootPath);
        fs::create_directories(staging);
    }
    void TearDown() override {
        Calendar::setCurrentTimeZone(std::nullopt);
        SystemLog::setShared(nullptr);
    }

    std::unique_ptr<FolderDestination> makeDestination(FolderLayout layout = FolderLayout::byCaptureDay,
                                                       std::optional<fs::path> root = std::nullopt) {
        const fs::path folder = root.value_or(rootPath);
        // The destination shares the fixture's file manager and clock, so hooks, counters and the
        // fixed time apply to it.
        return std::make_unique<FolderDestination>("Import", FolderBookmark::make(folder), folder.string(), layout, files, clock);
    }

    // Writes a file into the staging folder, beside the root, and returns its path for deliver.
    fs::path stage(const std::string& name, const std::string& contents) {
        const fs::path file = staging / name;
        writeFile(file, contents);
        return file;
    }

    // Members are set up in declaration order, so temp must come before the paths built from
    // temp.path().
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
    TemporaryFolder temp;
    const fs::path rootPath = temp.path() / "Import";
    const fs::path staging = temp.path() / "Staging";
    const fs::path homeTrash = temp.path() / "Trash";
    std::shared_ptr<InjectingFileManager> files = std::make_shared<InjectingFileManager>(Trash(homeTrash));
    // The clock stands still at 2024-06-01 12:00 UTC until a test moves it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(utcDate(2024, 6, 1, 12));
    const Date mayFirst = utcDate(2024, 5, 1, 9, 30, 15);  // 11:30 in Berlin
};

}  // namespace tavo::testing
