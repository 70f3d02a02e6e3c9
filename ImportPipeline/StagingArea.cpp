/*
 * Manages the staging area on disk: each run gets a folder named by a random UUID under root_, and
 * delivery folder names keep only letters, marks, digits, "-" and "_", with a SHA-256 suffix when
 * anything was replaced. Removal first resolves the target's location and checks it lies below the
 * canonical root, keeping the last component as named so a link is removed and never followed.
 * purgeStaleRuns walks the root, keeps only real UUID-named directories, compares each one's lstat
 * time with now minus the age, measures it with size() and then removes it. Apart from the
 * function-local logger, all state lives on disk.
 */
#include "ImportPipeline/StagingArea.hpp"

#include "ImportPipeline/DateDescription.hpp"

#include "TavoLogging/AppLogger.hpp"

#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/UUID.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

namespace tavo {

namespace fs = std::filesystem;

namespace {

// Function-local static: built on first use, and C++ guarantees that this first initialization
// happens only once even across threads.
const AppLogger& stagingLog() {
    static const AppLogger instance("staging");
    return instance;
}

// Accepts general categories L, M and N plus "-" and "_", so ".", spaces and "/" are refused: "Day
// 1.JPG" becomes "Day_1_JPG".
bool isAllowed(UChar32 scalar) {
    if (scalar == '-' || scalar == '_') return true;
    const auto mask = U_MASK(u_charType(scalar));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// One "_" per scalar outside the allowed set; an ill-formed byte sequence
// counts as one scalar that is not allowed.
std::string sanitizedName(std::string_view name, bool& changed) {
    // Allowed scalars are copied as their original bytes from start to offset, so their encoding
    // is kept exactly; `changed` is set by any replacement.
    std::string result;
    result.reserve(name.size());
    changed = false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(name.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        // U8_NEXT moves offset past one scalar, or past an ill-formed sequence, in which case it
        // sets scalar negative and the else branch writes one "_".
        U8_NEXT(name.data(), offset, length, scalar);
        if (scalar >= 0 && isAllowed(scalar)) {
            result.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        } else {
            result.push_back('_');
            changed = true;
        }
    }
    return result;
}

// 16 hex digits of the name's SHA-256: what keeps two changed names apart.
std::string nameDigest(std::string_view name) {
    // EVP_Digest hashes in one call; only the first 8 of the 32 bytes are used, each written high
    // nibble first, giving 16 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < 8 && i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

std::optional<Date> modificationDate(const fs::path& path) {
    struct stat info {};
    // lstat reads a link's own time, not its target's; a failure yields nullopt, which the purge
    // turns into distantPast so an unreadable entry counts as old.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    const auto since = std::chrono::seconds(info.st_mtim.tv_sec) +
                       std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return Date(std::chrono::duration_cast<Microseconds>(since));
}

// A run folder is a real directory (not a link to one) named by a UUID.
bool isRunDirectory(const fs::directory_entry& entry) {
    std::error_code error;
    // is_directory follows links, so the is_symlink check is what rejects a link to a directory;
    // an error makes is_directory false.
    if (!entry.is_directory(error) || entry.is_symlink(error)) return false;
    return UUID::fromString(entry.path().filename().string()).has_value();
}

// Absolute, with "." and ".." and linked parent folders resolved; the last
// component is kept as named, so a link inside the root stays a link.
std::optional<fs::path> resolvedLocation(fs::path path) {
    std::error_code error;
    // lexically_normal removes "." and ".." textually; "/a/b/" keeps an empty last component, so
    // the next line drops it to get "/a/b".
    path = fs::absolute(path, error).lexically_normal();
    if (error) return std::nullopt;
    if (!path.has_filename()) path = path.parent_path();
    const fs::path name = path.filename();
    // A path such as "/" has no last name to keep and is rejected.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // weakly_canonical resolves links only in the parent, so the name itself is judged by where it
    // sits rather than where a link would lead.
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (error) return std::nullopt;
    return parent / name;
}

}  // namespace

StagingArea::StagingArea() {
    fs::path base;
    try {
        base = ApplicationFolders::orPrivateTemporary(&ApplicationFolders::applicationSupport);
    } catch (const std::exception&) {
        // Nowhere private: every run fails to make its folder, with that error.
        base = "/nonexistent/Pictavo";
    }
    // The root is only named here; makeRunDirectory creates it with the first run folder.
    root_ = base / "Staging";
}

StagingArea::StagingArea(fs::path root) : root_(std::move(root)) {}

fs::path StagingArea::makeRunDirectory() const {
    // A new random UUID per call keeps concurrent runs in separate folders.
    const fs::path folder = root_ / UUID::random().uuidString();
    // Owner-only: a run's files are the user's photos.
    std::error_code error;
    try {
        ApplicationFolders::createPrivateFolder(folder);
    } catch (const fs::filesystem_error& failure) {
        // The filesystem_error is caught so it can be logged and rethrown with this folder's path;
        // other exception types pass through unlogged.
        error = failure.code();
    }
    if (error) {
        TAVO_LOG_ERROR(stagingLog(), "makeRunDirectory()",
                       "Could not create the run directory " + folder.string() + ": " + error.message());
        throw fs::filesystem_error("Could not create the run directory", folder, error);
    }
    TAVO_LOG_DEBUG(stagingLog(), "makeRunDirectory()", "Run directory created at " + folder.string());
    return folder;
}

fs::path StagingArea::fileURL(std::string_view named, const fs::path& in) {
    bool changed = false;
    std::string name = sanitizedName(named, changed);
    // "." is never in a name the rule leaves unchanged, so a changed name can
    // meet another only if their digests meet.
    if (changed || name.empty()) name = (name.empty() ? std::string("_") : name) + "." + nameDigest(named);
    return in / name;
}

bool StagingArea::isStrictlyInside(const fs::path& url) const {
    const auto target = resolvedLocation(url);
    std::error_code error;
    // The root is made absolute and canonical so that a root reached through a link still matches
    // the resolved target.
    const fs::path root = fs::weakly_canonical(fs::absolute(root_, error), error);
    if (!target || error) return false;
    auto rootPart = root.begin();
    auto targetPart = target->begin();
    // Compares whole components, so "/s/Staging2/x" does not count as inside "/s/Staging".
    for (; rootPart != root.end(); ++rootPart, ++targetPart) {
        if (rootPart->empty()) continue;  // a trailing separator of the root
        if (targetPart == target->end() || *rootPart != *targetPart) return false;
    }
    // The target needs at least one component beyond the root, so the root itself is never inside
    // it.
    return targetPart != target->end();
}

void StagingArea::remove(const fs::path& url) const {
    if (!isStrictlyInside(url)) {
        TAVO_LOG_WARNING(stagingLog(), "remove(_:)",
                         "Refusing to remove " + url.string() + ": it is not inside the staging root " + root_.string());
        return;
    }
    std::error_code error;
    // symlink_status counts a dangling link as present, so it is removed too; a missing path
    // returns without logging.
    if (!fs::exists(fs::symlink_status(url, error))) return;
    // On a link, remove_all deletes the link and leaves its target alone.
    fs::remove_all(url, error);
    if (error) {
        TAVO_LOG_WARNING(stagingLog(), "remove(_:)", "Could not remove " + url.string() + " from staging: " + error.message());
        return;
    }
    TAVO_LOG_DEBUG(stagingLog(), "remove(_:)", "Removed " + url.filename().string() + " from staging");
}

void StagingArea::purgeStaleRuns(double olderThan, const Clock& clock) const {
    std::error_code error;
    fs::directory_iterator entries(root_, error);
    // Any error opening the root ends the purge at this point.
    if (error) {
        TAVO_LOG_DEBUG(stagingLog(), "purgeStaleRuns(olderThan:)",
                       "Staging root " + root_.string() + " does not exist yet; nothing to purge");
        return;
    }
    const Date cutoff =
        clock.now() - std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(olderThan));
    std::int64_t present = 0;
    std::int64_t purged = 0;
    std::int64_t purgedBytes = 0;
    for (const fs::directory_entry& entry : entries) {
        // Only what a run made is ours to remove.
        if (!isRunDirectory(entry)) {
            TAVO_LOG_DEBUG(stagingLog(), "purgeStaleRuns(olderThan:)",
                           "Leaving " + entry.path().filename().string() + " alone: it is not a run directory");
            continue;
        }
        ++present;
        const Date modified = modificationDate(entry.path()).value_or(distantPast());
        // Strict comparison: a folder modified exactly at the cutoff is kept.
        if (!(modified < cutoff)) continue;
        // Measured before removal, because afterwards nothing is left to measure.
        const std::int64_t bytes = size(entry.path());
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal) {
            TAVO_LOG_WARNING(stagingLog(), "purgeStaleRuns(olderThan:)",
                             "Could not purge " + entry.path().string() + ": " + removal.message());
            continue;
        }
        ++purged;
        purgedBytes += bytes;
        TAVO_LOG_WARNING(stagingLog(), "purgeStaleRuns(olderThan:)",
                         fmt::format("Purged leftover staging directory {} ({} bytes, last modified {})",
                                     entry.path().filename().string(), bytes, dateDescription(modified)));
    }
    TAVO_LOG_INFO(stagingLog(), "purgeStaleRuns(olderThan:)",
                  fmt::format("Staging purge: {} run directories present, {} purged ({} bytes)", present, purged,
                              purgedBytes));
}

std::int64_t StagingArea::size(const fs::path& url) {
    std::error_code error;
    // directory_options::none keeps the walk out of linked directories; a plain file cannot be
    // iterated, so it yields 0.
    fs::recursive_directory_iterator it(url, fs::directory_options::none, error);
    if (error) return 0;
    std::int64_t total = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        // An error while advancing ends the walk and returns the total counted so far.
        if (error) break;
        std::error_code entryError;
        // symlink_status makes links and other non-regular entries count 0; an entry that cannot
        // be read is skipped.
        if (!fs::is_regular_file(it->symlink_status(entryError)) || entryError) continue;
        const auto bytes = it->file_size(entryError);
        if (!entryError) total += static_cast<std::int64_t>(bytes);
    }
    return total;
}

}  // namespace tavo
