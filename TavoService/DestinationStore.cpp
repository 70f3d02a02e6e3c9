/*
 * Keeps the user's single destination choice in memory under a mutex and mirrors each change into
 * a pretty-printed JSON file that is written atomically. The loading constructor decodes the file
 * through loadConfigurationFile. The damaged constructor instead records a reason and reads
 * nothing. set() compares the new choice with state_, persists it before updating state_, and
 * sends a Signal only after the lock is released, so a failed write leaves state_ unchanged and
 * notifies no one. While damage is recorded, set() first gives the damaged file a second name
 * through keepDamagedFileAside, then writes the new file and clears the damage.
 */
#include "TavoService/DestinationStore.hpp"

#include "TavoService/CameraStore.hpp"
#include "TavoService/ConfigurationFile.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoService/TavoServiceLog.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr CodingOptions kDestinationCoding{DateCoding::iso8601};
constexpr OutputFormatting kDestinationFormatting{.prettyPrinted = true, .withoutEscapingSlashes = true};

// The decoded shape of the file. An absent destination means none was chosen.
struct DestinationFile {
    std::int64_t version = 1;
    std::optional<DestinationConfiguration> destination;
};

// Always writes "version" as 1. The "destination" key is left out for nullopt, and decodeIfPresent
// turns that absence back into nullopt on reading.
std::string encodeDestinationFile(const std::optional<DestinationConfiguration>& destination) {
    const Encoder encoder(kDestinationCoding);
    Json document = Json::object();
    document["version"] = 1;
    if (destination) document["destination"] = encoder.encode(*destination);
    return writeJSON(document, kDestinationFormatting);
}

// "version" is decoded with decode, not decodeIfPresent, so the file must contain it.
// "destination" may be missing.
DestinationFile decodeDestinationFile(std::string_view text) {
    const Json json = parseJSON(text);
    const Decoder decoder(json, {}, kDestinationCoding);
    const RecordDecoder record = decoder.record("File");
    return DestinationFile{record.decode<std::int64_t>("version"),
                           record.decodeIfPresent<DestinationConfiguration>("destination")};
}

// Two empty values are equal and one empty value is never equal to a present one. Only when both
// are present does operator== decide.
bool sameDestination(const std::optional<DestinationConfiguration>& a, const std::optional<DestinationConfiguration>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

}  // namespace

// Uses the camera store's path with only the file name swapped, so both files share a folder. A
// missing base path stays nullopt.
std::optional<fs::path> DestinationStore::defaultFileURL() {
    auto url = CameraStore::defaultFileURL();
    if (url) url->replace_filename("destination.json");
    return url;
}

std::string DestinationStore::describe(const std::optional<DestinationConfiguration>& destination) {
    if (!destination) return "not chosen (built-in default)";
    // For example, displayName "Photos" with kind raw value "k" and a Directory location "/p"
    // gives "Photos [k] at /p". Any other location kind stops after the bracket.
    std::string text = destination->displayName + " [" + destination->kind.rawValue + "]";
    if (const auto* directory = destination->location.getIf<DestinationLocation::Directory>()) {
        text += " at " + directory->path;
    }
    return text;
}

DestinationStore::DestinationStore(std::optional<fs::path> fileURL) : fileURL_(std::move(fileURL)) {
    constexpr const char* label = "init(fileURL:)";
    DestinationFile file;
    // If the loader returns false, the constructor returns early and state_ stays nullopt. The
    // lambda fills `file` only when the loader calls it with contents.
    if (!loadConfigurationFile(fileURL_, {"destination", "the built-in default applies"}, label,
                               [&](std::string_view contents) { file = decodeDestinationFile(contents); })) {
        return;
    }
    const std::string path = fileURL_->string();
    TAVO_LOG_INFO(storeLog(), label, "Loaded the destination from " + path + ": " + describe(file.destination));
    // No lock is taken because no other thread can reach the object while it is being constructed.
    state_ = std::move(file.destination);
}

// fileURL_ is always set here, which keepDamagedFileAside relies on when it dereferences it.
// state_ stays nullopt.
DestinationStore::DestinationStore(fs::path fileURL, Damaged damaged)
    : fileURL_(std::move(fileURL)), damage_(std::move(damaged.reason)) {
    TAVO_LOG_ERROR(storeLog(), "init(fileURL:damaged:)",
                   "Destination file at " + fileURL_->string() + " is damaged (" + *damage_ +
                       "); no destination is in force until one is chosen again");
}

// For "/a/destination.json" it tries "/a/destination.json.damaged", then "…damaged-2", "-3", and
// so on. Any entry other than not_found counts as taken, including a dangling symlink, because
// symlink_status does not follow links.
fs::path DestinationStore::asidePath(const fs::path& file) {
    const std::string base = file.string() + ".damaged";
    fs::path candidate = base;
    std::error_code error;
    for (int n = 2; fs::symlink_status(candidate, error).type() != fs::file_type::not_found; ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

// Returns a copy taken under the lock, so later set() calls do not change it.
std::optional<DestinationConfiguration> DestinationStore::destination() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Reports the path only while damage_ holds a reason. set() clears the reason.
std::optional<fs::path> DestinationStore::damagedFile() const {
    std::lock_guard lock(mutex_);
    if (!damage_) return std::nullopt;
    return fileURL_;
}

std::string DestinationStore::damageReason() const {
    std::lock_guard lock(mutex_);
    return damage_.value_or("");
}

AsyncStream<Signal> DestinationStore::changes() { return broadcaster_.events(); }

void DestinationStore::set(const std::optional<DestinationConfiguration>& destination) {
    {
        std::lock_guard lock(mutex_);
        // The damaged branch always writes, even when the new choice equals the empty state_.
        if (damage_) {
            // A second name for the damaged file first: if the write below
            // fails, the file is still where it was and still reported.
            const auto aside = keepDamagedFileAside();
            // If this write throws, damage_ and state_ stay as they were and no signal is sent,
            // but the aside name already exists. A retry then finds ".damaged" taken and adds
            // ".damaged-2".
            persist(destination);
            TAVO_LOG_NOTICE(storeLog(), "set(_:)",
                            "Destination chosen again: " + describe(destination) +
                                (aside ? "; the damaged file is kept as " + aside->string()
                                       : "; the damaged file was gone already"));
            state_ = destination;
            damage_.reset();
        } else if (sameDestination(state_, destination)) {
            TAVO_LOG_DEBUG(storeLog(), "set(_:)", "Destination unchanged: " + describe(destination));
        } else {
            // The file is written before state_ changes, so a throwing write leaves the old value
            // in force.
            persist(destination);
            TAVO_LOG_NOTICE(storeLog(), "set(_:)",
                            "Destination changed from " + describe(state_) + " to " + describe(destination));
            state_ = destination;
        }
    }
    // Sent after the lock is released, and reached only when nothing above threw.
    broadcaster_.send(Signal{});
}

// Without a file path nothing is written and the call succeeds. The store then lives in memory
// only.
void DestinationStore::persist(const std::optional<DestinationConfiguration>& destination) const {
    if (!fileURL_) return;
    try {
        const std::string bytes = encodeDestinationFile(destination);
        writeFileAtomically(*fileURL_, bytes);
        TAVO_LOG_DEBUG(storeLog(), "persist(_:)",
                       "Wrote the destination, " + std::to_string(bytes.size()) + " bytes, " +
                           fileURL_->filename().string());
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), "persist(_:)",
                       "Destination file at " + fileURL_->string() + " could not be written: " + error.what());
        // Rethrown after logging so that set() abandons the change.
        throw;
    }
}

// Returns nullopt when the file has already vanished. A hard link gives the same contents a second
// name without copying them. When linking reports an error, copy_file is tried instead. If both
// fail, it throws before set() writes, so the damaged file is left as it was.
std::optional<fs::path> DestinationStore::keepDamagedFileAside() const {
    std::error_code error;
    // Removed by someone meanwhile: nothing is left to keep.
    if (fs::symlink_status(*fileURL_, error).type() == fs::file_type::not_found) return std::nullopt;
    const fs::path aside = asidePath(*fileURL_);
    // Cleared because symlink_status may have set it, and create_hard_link's result is judged by
    // this same variable.
    error.clear();
    fs::create_hard_link(*fileURL_, aside, error);
    if (error) {
        error.clear();
        fs::copy_file(*fileURL_, aside, error);
    }
    if (error) {
        TAVO_LOG_ERROR(storeLog(), "set(_:)",
                       "The damaged destination file at " + fileURL_->string() + " could not be kept as " +
                           aside.string() + ": " + error.message());
        throw fs::filesystem_error("The damaged destination file could not be kept aside", *fileURL_, aside, error);
    }
    return aside;
}

}  // namespace tavo
