/*
 * Base fixture for SDK bridge tests. Each test starts with FakeSDK reset and installed as the SDK
 * function table, and with SDK log lines routed through vuvaSDKLogHandler and recorded under
 * "vuva-sdk". Each test ends by draining the shared SDK call queue, so queued work from the test
 * runs before the log is torn down.
 */
#pragma once

#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"
#include "VuvaCameraRemote/tests/support/FakeSDK.hpp"

#include <algorithm>

namespace tavo::testing {

// A fake SDK behind the bridge, and the bridge's lines recorded under "vuva-sdk".
class BridgeTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        sdk_ = &FakeSDK::reset();
        DZSDKLibrary::setLogHandler(vuvaSDKLogHandler);
    }
    void TearDown() override {
        flushQueue();
        LoggingTest::TearDown();
    }

    // Waits until everything put on the SDK queue so far has run.
    static void flushQueue() { SDKCallQueue::shared().run([] {}); }

    // A failed make is reported with the SDK error's text, and the null pointer is returned to the
    // test.
    std::shared_ptr<DZSDKConnection> makeConnection(std::optional<std::string> mac = std::string("00:11:22:33:44:55")) {
        std::optional<DZSDKError> error;
        auto connection = DZSDKConnection::make("VCE-7M4", "10.0.0.5", mac, true, &error);
        EXPECT_TRUE(connection) << (error ? error->localizedDescription() : "");
        return connection;
    }
    // Connects in contents-transfer mode with fixed credentials and a fixed fingerprint, which the
    // fake Connect records for tests to check.
    std::shared_ptr<DZSDKConnection> makeConnected() {
        auto connection = makeConnection();
        std::optional<DZSDKError> error;
        EXPECT_TRUE(connection->connectWithMode(DZSDKControlModeContentsTransfer, false, "admin", "secret", "fp", &error));
        return connection;
    }

    std::vector<std::string> sdkLines() const { return log_->messages("vuva-sdk"); }
    bool logged(const std::string& line) const { return log_->contains("vuva-sdk", line); }
    // True if any "vuva-sdk" line starts with the prefix, for lines whose tail varies.
    bool loggedPrefix(const std::string& prefix) const {
        const auto lines = sdkLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }

    // The FakeSDK singleton, set in SetUp after reset.
    FakeSDK* sdk_ = nullptr;
};

}  // namespace tavo::testing
