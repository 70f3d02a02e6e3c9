/*
 * Assembles the plain-text report that goes into each log archive. text collects lines in a fixed
 * order: heading, system summary, file logging, engine, destination, cameras, recent runs. An
 * empty entry becomes a blank line, and every line, the last included, ends with a line feed.
 * Small helpers turn states and kinds into fixed words, with "?" for a value outside their listed
 * cases. Version facts come from the bundle's info dictionary, the os-release file and uname.
 */
#include "Pictavo/Models/LogExportReport.hpp"

#include "Pictavo/Models/LoggingTexts.hpp"
#include "Platform/DeviceInfo/HardwareModel.hpp"
#include "TavoBackend/MainBundle.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QLocale>
#include <QTimeZone>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tavo {
namespace {

std::string truth(bool value) { return value ? "true" : "false"; }

// A missing key, or a value that is not a string, reads as "?".
std::string infoText(const char* key) {
    const auto& info = MainBundle::infoDictionary();
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string()) return "?";
    return found->get<std::string>();
}

// A text literal as the report writes a reason: quoted, with backslash,
// quote and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string stateText(const AuthorizationState& state) {
    switch (state.caseOf()) {
        case AuthorizationState::Case::notDetermined: return "notDetermined";
        case AuthorizationState::Case::authorized: return "authorized";
        case AuthorizationState::Case::limited: return "limited";
        case AuthorizationState::Case::denied: return "denied";
        case AuthorizationState::Case::notRequired: return "notRequired";
        // Only this case carries a reason, quoted: unavailable("no disk") for that reason text.
        case AuthorizationState::Case::unavailable: return "unavailable(" + quoted(state.reason()) + ")";
    }
    return "?";
}

std::string kindText(RunRecord::Kind kind) {
    switch (kind) {
        case RunRecord::Kind::import: return "import";
        case RunRecord::Kind::sync: return "sync";
        case RunRecord::Kind::revert: return "revert";
    }
    return "?";
}

std::string outcomeText(const RunRecord::Outcome& outcome) {
    switch (outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished: return "finished";
        case RunRecord::Outcome::Case::cancelled: return "cancelled";
        // A failed run keeps its message after the word, as in "failed: timed out".
        case RunRecord::Outcome::Case::failed: return "failed: " + outcome.message();
    }
    return "?";
}

// An empty user name or password counts as not set, unlike the fingerprint below.
bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

// Only a line that starts exactly with KEY= matches. One layer of matching single or double quotes
// is stripped, so PRETTY_NAME="Debian" gives Debian; escapes inside the value stay as written.
std::string osReleaseValue(const std::string& key) {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(key + "=", 0) != 0) continue;
            std::string value = line.substr(key.size() + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        // The first file that opens is the only one read: if it lacks the key, the result is empty
        // and the second file is not tried.
        return {};
    }
    return {};
}

}  // namespace

std::string LogExportReport::hardwareModel(const std::filesystem::path& modelFile) {
    const std::string model = readHardwareModel(modelFile);
    // An empty read, whatever its cause, gives "unknown computer".
    if (model.empty()) return "unknown computer";
    // Invalid UTF-8 becomes the replacement character.
    return QString::fromUtf8(model.data(), static_cast<qsizetype>(model.size())).toStdString();
}

std::string LogExportReport::operatingSystemVersionString() {
    std::string name = osReleaseValue("PRETTY_NAME");
    if (name.empty()) name = "?";
    struct utsname uts {};
    // If uname fails, the kernel part is left off, leaving just the name or "?".
    if (::uname(&uts) == 0) name += std::string(", kernel ") + uts.release;
    return name;
}

std::string LogExportReport::systemSummary() {
    // The build word is always the fixed text "Release". The locale is Qt's default locale name,
    // and the zone is the system zone's id.
    return "Pictavo " + infoText("CFBundleShortVersionString") + " (" + infoText("CFBundleVersion") + ") " + "Release" +
           " on Linux " + operatingSystemVersionString() + ", " + hardwareModel(kHardwareModelFile) + ", locale " +
           QLocale().name().toStdString() + ", time zone " + QTimeZone::systemTimeZoneId().toStdString();
}

std::string LogExportReport::runBlock(const RunRecord& run) {
    // The first line holds the start time, kind, camera → destination and outcome.
    std::string first = "  " + LoggingTexts::abbreviatedDateTime(run.startedAt) + "  " + kindText(run.kind) + "  " +
                        run.cameraName + " \u2192 " + run.destinationName + "  " + outcomeText(run.outcome);
    // The duration is finishedAt minus startedAt, and ", stopped early" is appended only when the
    // flag is set.
    std::string second = fmt::format(
        "    imported {}, already present {}, previously recorded {}, excluded {}, warnings {}, failures {}, {}, took {}{}",
        run.imported, run.alreadyPresent, run.alreadyRecorded, run.excluded, run.warnings, run.failures,
        byteCountText(run.bytesTransferred), LoggingTexts::durationText(run.finishedAt - run.startedAt),
        run.stoppedEarly ? ", stopped early" : "");
    return first + "\n" + second;
}

std::string LogExportReport::text(LogDuration span, const ModelFacts& facts, SyncEngine& engine, RunHistory* history,
                                  Date now) {
    std::vector<std::string> lines;
    lines.emplace_back("Pictavo log export");
    lines.push_back("Exported: " + LoggingTexts::longDateTime(now));
    lines.push_back("Span: " + std::string(title(span)));
    lines.emplace_back();
    lines.push_back(systemSummary());
    // Without an enabling time, file logging is reported as "off".
    lines.push_back("File logging on since: " +
                    (facts.enabledAt ? LoggingTexts::abbreviatedDateTime(*facts.enabledAt) : std::string("off")));
    lines.push_back(fmt::format("Log files on disk: {}, {}", facts.fileCount, byteCountText(facts.diskUsage)));
    lines.emplace_back();
    lines.push_back(std::string("Engine: ") + (engine.isEnabled() ? "on" : "off"));

    // When the store holds no chosen destination, the engine's current one is still reported,
    // marked as the built-in default.
    const auto destination = engine.currentDestination();
    const bool chosen = engine.destinationStore()->destination().has_value();
    lines.push_back("Destination: " + destination->displayName() + " [" + destination->ledgerKey() + "]" +
                    (chosen ? "" : " (built-in default, not chosen)"));
    lines.push_back("Destination state: " + stateText(destination->authorizationState()));
    lines.emplace_back();

    lines.emplace_back("Cameras:");
    const auto cameras = engine.store()->cameras();
    if (cameras.empty()) lines.emplace_back("  none");
    for (const auto& camera : cameras) {
        const auto& k = camera.configuration;
        const auto& t = camera.sync;
        lines.push_back("  " + k.displayName);
        lines.push_back("    identity: " + k.identity.ledgerKey());
        lines.push_back("    last known endpoint: " +
                        (k.lastKnownEndpoint ? k.lastKnownEndpoint->description() : std::string("none")));
        lines.push_back("    include videos: " + truth(t.includeVideos) + ", pairing: " + std::string(rawValue(t.pairing)) +
                        ", review before import: " + truth(t.reviewBeforeImport) +
                        ", sync automatically: " + truth(t.syncAutomatically) +
                        ", turn off after import: " + truth(t.powerOffAfterImport));
        // A fingerprint counts as set even when empty: it was trusted as such.
        lines.push_back("    trusted host fingerprint set: " + truth(k.credentials.trustedHostFingerprint.has_value()) +
                        ", username set: " + truth(present(k.credentials.username)) +
                        ", password set: " + truth(present(k.credentials.password)));
        // A status line appears only for cameras the engine has a status for.
        if (const auto status = engine.cameraStatus(k.id)) {
            lines.push_back("    last status: " + status->description() + ", read " +
                            LoggingTexts::abbreviatedDateShortTime(status->readAt));
        }
    }

    lines.emplace_back();
    lines.emplace_back("Recent runs (newest first):");
    std::vector<RunRecord> runs;
    // At most 30 runs are asked for; a null history, or one that throws, leaves the section at "
    // none".
    if (history != nullptr) {
        try {
            runs = history->runs(30);
        } catch (...) {
            runs.clear();  // an unreadable history reads as an empty one
        }
    }
    if (runs.empty()) lines.emplace_back("  none");
    for (const auto& run : runs) lines.push_back(runBlock(run));

    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace tavo
