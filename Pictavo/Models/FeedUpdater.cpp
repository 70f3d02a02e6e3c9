/*
 * Fetches the update feed, compares its version with the running one, and shows the result through
 * the present seam. start() checks that the feed has an address, then runs a scheduler thread that
 * wakes hourly and makes an automatic check when the setting is on, the stored last-check time is
 * a day old and no import runs. checkForUpdates() runs a user check on its own jthread. The atomic
 * checking_ flag keeps checks from overlapping. The destructor asks every thread to stop, and the
 * jthread members join as they are destroyed.
 */
#include "Pictavo/Models/FeedUpdater.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace tavo {
namespace {

constexpr auto kCheckInterval = std::chrono::hours(24);
constexpr auto kBusyRetry = std::chrono::minutes(1);
constexpr auto kSchedulerTick = std::chrono::hours(1);
constexpr const char* kTitle = "Pictavo Updates";

// Reads leading digit runs separated by dots and stops at the first other character: "1.10-beta"
// gives {1,10}, "1.4." gives {1,4}, and "v1" gives nothing.
std::vector<long long> components(const std::string& version) {
    std::vector<long long> parts;
    std::size_t i = 0;
    while (i < version.size()) {
        if (!std::isdigit(static_cast<unsigned char>(version[i]))) break;
        long long value = 0;
        while (i < version.size() && std::isdigit(static_cast<unsigned char>(version[i]))) {
            // The cap keeps a long digit run from overflowing, so any number of 1e9 or more
            // compares as exactly 1e9.
            value = std::min<long long>(value * 10 + (version[i] - '0'), 1'000'000'000);
            ++i;
        }
        parts.push_back(value);
        if (i < version.size() && version[i] == '.') ++i;
        else break;
    }
    return parts;
}

}  // namespace

UpdateFeed JSONCoding<UpdateFeed>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    return UpdateFeed{record.decode<std::string>("version"), record.decodeIfPresent<std::string>("notes"),
                      record.decodeIfPresent<std::string>("downloadURL")};
}

FeedUpdater::FeedUpdater(BackendClient client, std::string currentVersion, std::shared_ptr<UserDefaults> defaults,
                         Seams seams)
    : client_(std::move(client)),
      currentVersion_(std::move(currentVersion)),
      defaults_(std::move(defaults)),
      seams_(std::move(seams)),
      clock_(seams_.clock ? seams_.clock : Clock::system()) {}

FeedUpdater::~FeedUpdater() {
    scheduler_.request_stop();
    for (auto& check : checks_) check.request_stop();
}

int FeedUpdater::compareVersions(const std::string& a, const std::string& b) {
    auto x = components(a);
    auto y = components(b);
    const std::size_t n = std::max(x.size(), y.size());
    // Padding with zeros makes "1.4" equal "1.4.0". Vectors compare element by element, so {1,10}
    // ranks above {1,9}.
    x.resize(n, 0);
    y.resize(n, 0);
    if (x < y) return -1;
    if (y < x) return 1;
    return 0;
}

std::string FeedUpdater::availableText(const UpdateFeed& feed, const std::string& currentVersion) {
    // A feed version that is equal to or older than the running one still gets the "newest
    // version" text.
    if (compareVersions(feed.version, currentVersion) <= 0) {
        return "Pictavo " + currentVersion + " is the newest version.";
    }
    std::string text = "Pictavo " + feed.version + " is available; you have " + currentVersion +
                       ". Install it with your system's package manager.";
    if (feed.notes && !feed.notes->empty()) text += "\n\n" + *feed.notes;
    if (feed.downloadURL && !feed.downloadURL->empty()) text += "\n\n" + *feed.downloadURL;
    return text;
}

void FeedUpdater::start(UpdaterDelegate& delegate) {
    const auto request = client_.makeRequest(kFeedPath, "GET", std::nullopt);
    // Throwing here leaves the delegate unset and starts no scheduler.
    if (!request.url || request.url->empty()) throw std::runtime_error("the update feed has no usable address");
    delegate_ = &delegate;
    scheduler_ = std::jthread([this](std::stop_token stop) { schedule(stop); });
}

bool FeedUpdater::automaticallyChecksForUpdates() const {
    const auto value = defaults_->object(kAutomaticKey);
    // An absent or non-boolean stored value counts as on.
    return !value || !value->is_boolean() || value->get<bool>();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    // Returns early only when the value already matches and is stored explicitly, so explicitly
    // saving the default still writes it and notifies observers.
    if (automaticallyChecksForUpdates() == enabled && defaults_->contains(kAutomaticKey)) return;
    defaults_->set(kAutomaticKey, enabled);
    std::vector<std::function<void(bool)>> observers;
    {
        std::lock_guard lock(mutex_);
        // Observers run on a copy taken outside the lock, so one can call observeAutomaticChecks
        // without deadlocking on the non-recursive mutex.
        observers = observers_;
    }
    for (const auto& observer : observers) observer(enabled);
}

void FeedUpdater::observeAutomaticChecks(std::function<void(bool)> handler) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(handler));
}

void FeedUpdater::checkForUpdates() {
    bool expected = false;
    // Claims the flag; while any check runs, the request is dropped.
    if (!checking_.compare_exchange_strong(expected, true)) return;
    std::lock_guard lock(mutex_);
    // Finished threads stay in checks_ until destruction.
    checks_.emplace_back([this](std::stop_token stop) { check(true, stop); });
}

void FeedUpdater::present(const std::string& text) const {
    if (seams_.present) seams_.present(kTitle, text);
}

void FeedUpdater::check(bool userInitiated, std::stop_token stop) {
    checking_ = true;
    try {
        const UpdateFeed feed = client_.perform<UpdateFeed>(client_.makeRequest(kFeedPath, "GET", std::nullopt), std::nullopt, stop);
        // Only a successful fetch records the time, so after a failure the scheduler retries at
        // its next hourly tick.
        defaults_->set(kLastCheckKey, secondsSince1970(clock_->now()));
        const bool newer = compareVersions(feed.version, currentVersion_) > 0;
        TAVO_LOG_INFO(updatesLog(), "checkForUpdates()",
                      "Update feed offers " + feed.version + "; this is " + currentVersion_);
        // Automatic checks stay silent unless the feed is newer, while user checks always show a
        // text.
        if (newer || userInitiated) present(availableText(feed, currentVersion_));
    } catch (const BackendError& error) {
        // A cancellation from the stop token is not reported. A status error passes its HTTP code,
        // and any other failure passes -1.
        if (error.caseOf() != BackendError::Case::cancelled) {
            const int code = error.caseOf() == BackendError::Case::status ? static_cast<int>(error.statusCode()) : -1;
            if (delegate_ != nullptr) delegate_->updaterDidAbort(code);
            if (userInitiated) present(std::string("The update check failed: ") + error.what());
        }
    } catch (const std::exception& error) {
        if (delegate_ != nullptr) delegate_->updaterDidAbort(-1);
        if (userInitiated) present(std::string("The update check failed: ") + error.what());
    }
    checking_ = false;
}

void FeedUpdater::schedule(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto last = defaults_->object(kLastCheckKey);
        // A missing or non-numeric time counts as the distant past, so the first run is due at
        // once.
        const Date lastCheck =
            last && last->is_number() ? dateFromSecondsSince1970(last->get<double>()) : distantPast();
        const bool due = clock_->now() - lastCheck >= std::chrono::duration_cast<Microseconds>(kCheckInterval);
        if (automaticallyChecksForUpdates() && due && !checking_) {
            // While an import runs, conditions are re-checked each minute instead of hourly. A
            // false return from sleepFor means a stop was requested.
            if (seams_.importRunning && seams_.importRunning()) {
                // Postponed while an import runs.
                if (!clock_->sleepFor(std::chrono::duration_cast<Microseconds>(kBusyRetry), stop)) return;
                continue;
            }
            bool expected = false;
            // The check runs on the scheduler thread, so the next tick waits for it to end; losing
            // the exchange to a user check skips this round.
            if (checking_.compare_exchange_strong(expected, true)) check(false, stop);
        }
        if (!clock_->sleepFor(std::chrono::duration_cast<Microseconds>(kSchedulerTick), stop)) return;
    }
}

}  // namespace tavo
