// Included first: it names a method `emit`, which Qt's headers define away.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoRuntime/UUID.hpp"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <mutex>

namespace tavo::testing {
namespace {

using Access = PermissionsModel::Access;
using State = LocalNetworkAccessState;

// One call of the check closure, with its durations stored as plain seconds.
struct Probe {
    std::optional<std::string> host;
    std::uint16_t port = 0;
    double timeout = 0;
    std::optional<double> quiet;
};

// Each test writes to its own defaults file, named with a random UUID, so saved answers never
// carry over between tests.
class PermissionsModelTest : public ::testing::Test {
protected:
    PermissionsModelTest()
        : defaults_(std::make_shared<UserDefaults>(testHome() / ("permissions-" + UUID::random().uuidString() + ".json"))) {}

    // The model is built lazily, once. probeHost only matters on the first call; later calls
    // ignore the argument. The check records each probe under mutex_ and returns whatever answer_
    // holds at that moment.
    PermissionsModel& model(std::optional<std::string> probeHost = std::nullopt) {
        if (!model_) {
            PermissionsModel::Options options;
            options.defaults = defaults_;
            options.check = [this](const std::optional<std::string>& host, std::uint16_t port, Seconds timeout,
                                   std::optional<Seconds> quiet) {
                std::lock_guard lock(mutex_);
                probes_.push_back(Probe{host, port, timeout.count(),
                                        quiet ? std::optional<double>(quiet->count()) : std::nullopt});
                return answer_;
            };
            // Returns gateway_ as it is when asked, so resetting it later makes the model see no
            // network.
            options.gateway = [this] { return gateway_; };
            model_ = std::make_unique<PermissionsModel>([probeHost] { return probeHost; }, options);
        }
        return *model_;
    }

    // Starts a request and pumps events until its completion runs.
    void request() {
        bool done = false;
        model().requestLocalNetwork([&done] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }
    void recheck() {
        bool done = false;
        model().recheckLocalNetwork([&done] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }
    // The JSON saved under the granted key, or nullopt when nothing is saved.
    std::optional<nlohmann::json> saved() const { return defaults_->object(PermissionsModel::kGrantedKey); }

    LogCapture logs;
    std::shared_ptr<UserDefaults> defaults_;
    std::mutex mutex_;
    std::vector<Probe> probes_;
    State answer_ = State::granted();
    std::optional<std::string> gateway_ = "192.168.1.1";
    std::unique_ptr<PermissionsModel> model_;
};

TEST_F(PermissionsModelTest, RefreshReadsTheSavedAnswer) {
    const struct {
        std::optional<nlohmann::json> saved;
        Access before;
        Access after;
    } cases[] = {
        {true, Access::unknown(), Access::granted()},
        {false, Access::granted(), Access::denied()},
        {std::nullopt, Access::granted(), Access::unknown()},
        {std::nullopt, Access::denied(), Access::unknown()},
        {std::nullopt, Access::undetermined("no local network detected"), Access::undetermined("no local network detected")},
        {nlohmann::json("yes"), Access::denied(), Access::unknown()},  // not a Boolean: nothing saved
    };
    // model_ is reset so each case starts from a fresh model in the unknown state.
    for (const auto& c : cases) {
        model_.reset();
        if (c.saved) defaults_->set(PermissionsModel::kGrantedKey, *c.saved);
        else defaults_->removeObject(PermissionsModel::kGrantedKey);
        // Reach the starting state through the model's own operations.
        answer_ = c.before.caseOf == Access::Case::undetermined ? State::undetermined(c.before.reason)
                  : c.before.caseOf == Access::Case::denied   ? State::denied()
                                                              : State::granted();
        // request() writes its own key (true for granted, false otherwise), so the case's saved
        // value is set aside and restored afterwards. Example: saved false with before granted;
        // the request writes true, false is put back, and refresh() then reads denied.
        const auto keep = saved();
        // unknown is the state a fresh model starts in, so no request is needed to reach it.
        if (c.before.caseOf != Access::Case::unknown) request();
        if (keep) defaults_->set(PermissionsModel::kGrantedKey, *keep);
        else defaults_->removeObject(PermissionsModel::kGrantedKey);
        ASSERT_EQ(model().localNetwork(), c.before);

        model().refresh();
        EXPECT_EQ(model().localNetwork(), c.after) << c.before.description();
    }
    EXPECT_TRUE(logs.contains("permissions", "INFO", "Permissions: Local Network undetermined(\"no local network detected\")"));
}

TEST_F(PermissionsModelTest, RequestSavesClearAnswersOnlyAndProbesTheGivenHost) {
    const struct {
        State answer;
        Access state;
        std::optional<bool> key;
        const char* level;
        const char* line;
    } cases[] = {
        {State::granted(), Access::granted(), true, "NOTICE", "Local Network access granted"},
        {State::denied(), Access::denied(), false, "WARNING", "Local Network access denied"},
        {State::undetermined("nothing answered"), Access::undetermined("nothing answered"), false, "WARNING",
         "Local Network access undetermined: nothing answered"},
    };
    // The same model carries over between cases. The undetermined case runs after the denied one,
    // so the key still holds false.
    for (const auto& c : cases) {
        answer_ = c.answer;
        request();
        EXPECT_EQ(model().localNetwork(), c.state);
        ASSERT_TRUE(saved());
        EXPECT_EQ(saved()->get<bool>(), *c.key) << "an unclear answer keeps the earlier key";
        EXPECT_TRUE(logs.contains("permissions", c.level, c.line)) << c.line;
    }
    ASSERT_FALSE(probes_.empty());
    // The first probe, made with no camera host, goes to the gateway on port 80 with a 60-second
    // timeout and a 5-second quiet window.
    EXPECT_FALSE(probes_[0].host);
    EXPECT_EQ(probes_[0].port, 80);
    EXPECT_EQ(probes_[0].timeout, 60);
    EXPECT_EQ(probes_[0].quiet, 5);
    EXPECT_TRUE(logs.contains("permissions", "INFO", "Requesting Local Network access by probing the gateway"));
}

TEST_F(PermissionsModelTest, RequestProbesTheFirstCamerasHostAndRunsOneAtATime) {
    // The probe host is given when the model is built, so every later probe of this test targets
    // it.
    auto& m = model("192.0.2.10");
    bool done = false;
    m.requestLocalNetwork([&done] { done = true; });
    // The state switches to checking synchronously, before the probe has answered.
    EXPECT_EQ(m.localNetwork(), Access::checking());
    bool second = false;
    m.requestLocalNetwork([&second] { second = true; });
    // A request made while one is running completes at once, without probing.
    EXPECT_TRUE(second);  // refused at once
    m.refresh();          // leaves the state alone while checking
    EXPECT_EQ(m.localNetwork(), Access::checking());
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Only the first request reached the check.
    EXPECT_EQ(probes_.size(), 1u);
    EXPECT_EQ(probes_[0].host, "192.0.2.10");
    EXPECT_TRUE(logs.contains("permissions", "INFO", "Requesting Local Network access by probing 192.0.2.10"));
}

TEST_F(PermissionsModelTest, RecheckFollowsOnlyARefusal) {
    auto& m = model();
    QSignalSpy spy(&m, &PermissionsModel::changed);
    // From unknown there is no refusal to follow, so nothing is probed and changed is not emitted.
    recheck();  // from unknown
    EXPECT_TRUE(probes_.empty());
    EXPECT_EQ(spy.count(), 0);

    const struct {
        State answer;
        Access state;
        std::optional<bool> key;
        const char* line;
    } cases[] = {
        {State::denied(), Access::denied(), false, "Local Network access is still denied"},
        {State::undetermined("quiet"), Access::unknown(), std::nullopt,
         "Local Network access is no longer refused, though unconfirmed (quiet)"},
        {State::granted(), Access::granted(), true, "Local Network access is now granted"},
    };
    // Each case first reaches denied through request(), then rechecks with the case's answer. An
    // undetermined answer moves the state to unknown and removes the saved key.
    for (const auto& c : cases) {
        answer_ = State::denied();
        request();
        ASSERT_EQ(m.localNetwork(), Access::denied());
        answer_ = c.answer;
        recheck();
        EXPECT_EQ(m.localNetwork(), c.state);
        EXPECT_FALSE(m.isRechecking());
        EXPECT_EQ(saved() ? std::optional<bool>(saved()->get<bool>()) : std::nullopt, c.key);
        EXPECT_TRUE(logs.contains("permissions", "NOTICE", c.line) || logs.contains("permissions", "INFO", c.line)) << c.line;
    }
    // Rechecks probe the gateway with a 3-second timeout and no quiet window.
    EXPECT_FALSE(probes_.back().host);
    EXPECT_EQ(probes_.back().timeout, 3);
    EXPECT_FALSE(probes_.back().quiet);
}

TEST_F(PermissionsModelTest, RecheckWithoutAGatewayIsSkipped) {
    answer_ = State::denied();
    request();
    // The gateway vanishes only after the request has succeeded, so only the recheck runs without
    // one.
    gateway_.reset();
    const auto probes = probes_.size();
    recheck();
    EXPECT_EQ(probes_.size(), probes);
    EXPECT_FALSE(model().isRechecking());
    EXPECT_TRUE(logs.contains("permissions", "INFO", "Local Network recheck skipped: no network to ask"));
}

}  // namespace
}  // namespace tavo::testing
