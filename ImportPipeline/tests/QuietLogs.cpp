// Every test binary of this folder keeps its log lines out of the real system log.

#include "ImportPipeline/tests/PipelineTestSupport.hpp"

namespace tavo::testing {

namespace {

class QuietLogs final : public ::testing::Environment {
public:
    void SetUp() override { LogRecorder::install(); }
    void TearDown() override { SystemLog::setShared(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const quietLogs = ::testing::AddGlobalTestEnvironment(new QuietLogs);

}  // namespace

}  // namespace tavo::testing
