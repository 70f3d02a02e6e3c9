#pragma once

// The application's software updater: reads a JSON feed from the maker's web
// service over HTTPS, through the service client (the client-identity headers,
// redirects refused), and tells the user when a newer version exists.
// Installing is the package manager's job, so this updater never installs or
// restarts anything by itself.
//
// Feed: GET "v1/updates/linux" under the service's base address, answering
//   {"version": "1.4.0", "notes": "…", "downloadURL": "https://…"}
// ("notes" and "downloadURL" optional). Versions compare by their numeric
// components ("1.10" is newer than "1.9").
//
// Automatic checks: at most one a day, never while an import runs (the check
// waits, looking once a minute); the setting is kept under
// "Pictavo.updates.automaticallyChecks" (on when absent), the last check's
// time under "Pictavo.updates.lastCheck".

#include "Pictavo/Models/Updater.hpp"
#include "TavoBackend/BackendClient.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo {

struct UpdateFeed {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> downloadURL;
    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;
};

template <>
struct JSONCoding<UpdateFeed> {
    static constexpr std::string_view typeName = "UpdateFeed";
    static UpdateFeed decode(const Decoder& decoder);
};

class FeedUpdater final : public Updater {
public:
    static constexpr std::string_view kAutomaticKey = "Pictavo.updates.automaticallyChecks";
    static constexpr std::string_view kLastCheckKey = "Pictavo.updates.lastCheck";
    static constexpr const char* kFeedPath = "v1/updates/linux";

    struct Seams {
        // The updater's own window: a title and a text (called on the updater's thread).
        std::function<void(const std::string& title, const std::string& text)> present;
        // True while an import runs; automatic checks wait for it to end.
        std::function<bool()> importRunning;
        std::shared_ptr<Clock> clock;  // none: the system clock
    };

    FeedUpdater(BackendClient client, std::string currentVersion, std::shared_ptr<UserDefaults> defaults, Seams seams);
    ~FeedUpdater() override;

    void start(UpdaterDelegate& delegate) override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    void observeAutomaticChecks(std::function<void(bool)> handler) override;
    bool canCheckForUpdates() const override { return !checking_; }
    void checkForUpdates() override;

    // -1, 0 or 1 as `a` is older than, the same as or newer than `b`.
    static int compareVersions(const std::string& a, const std::string& b);
    // What the user is told after a check.
    static std::string availableText(const UpdateFeed& feed, const std::string& currentVersion);

private:
    void check(bool userInitiated, std::stop_token stop);
    void schedule(std::stop_token stop);
    void present(const std::string& text) const;

    BackendClient client_;
    std::string currentVersion_;
    std::shared_ptr<UserDefaults> defaults_;
    Seams seams_;
    std::shared_ptr<Clock> clock_;
    UpdaterDelegate* delegate_ = nullptr;
    std::atomic<bool> checking_{false};
    mutable std::mutex mutex_;
    std::vector<std::function<void(bool)>> observers_;
    std::vector<std::jthread> checks_;
    std::jthread scheduler_;
};

}  // namespace tavo
