/*
 * Checks that FileLogWriter, fed by six threads through AppLogger, writes every line whole and in
 * each thread's order while another thread reads the writer's state.
 */
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "LoggingTestSupport.hpp"

#include <thread>

namespace tavo {
namespace {
using namespace tavo::testing;

using FileLogWriterConcurrencyTest = LoggingFixture;

TEST_F(FileLogWriterConcurrencyTest, ManyThreadsLoggingLoseAndTearNoLine) {
    auto clock = std::make_shared<ManualClock>(utcDate(2025, 3, 7, 12));
    auto writer = std::make_unique<FileLogWriter>(std::make_shared<UserDefaults>(root_ / "defaults.json"), clock);
    writer->configure(root_ / "Logs");
    writer->setEnabled(true);
    AppLogger::setFileWriter(writer.get());
    AppLogger::setClock(clock);

    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const AppLogger logger("worker" + std::to_string(t));
            for (int i = 0; i < kLines; ++i) {
                // The 64 repeated letters of each thread make a torn or interleaved line fail the
                // ending check.
                logger.info("message " + std::to_string(i) + " " + std::string(64, static_cast<char>('a' + t)), "w.cpp",
                            "run()", i);
            }
        });
    }
    std::thread toggler([&] {
        // Queries state while the writes run, to catch races between these reads and the write
        // queue.
        for (int i = 0; i < 20; ++i) (void)writer->isEnabled(), (void)writer->totalByteCount();
    });
    for (auto& thread : threads) thread.join();
    toggler.join();
    writer->flush();

    std::istringstream file(readFile(root_ / "Logs" / "pictavo-2025-03-07.log"));
    std::vector<int> next(kThreads, 0);
    std::string line;
    int total = 0;
    while (std::getline(file, line)) {
        const auto categoryAt = line.find("] [worker");
        ASSERT_NE(categoryAt, std::string::npos) << line;
        // "] [worker" is nine characters long, so the next character is the thread's single digit.
        const int t = line[categoryAt + 9] - '0';
        const std::string expectedEnd = "message " + std::to_string(next[t]) + " " + std::string(64, static_cast<char>('a' + t));
        EXPECT_TRUE(line.starts_with("[INFO] [worker")) << line;
        EXPECT_TRUE(line.ends_with(expectedEnd)) << line;  // whole, and in each thread's order
        // next[t] is the index that the thread's next line must carry.
        ++next[t];
        ++total;
    }
    // 6 × 300 gives 1800 lines, so no line was lost.
    EXPECT_EQ(total, kThreads * kLines);
    // Detached before the writer is destroyed, since the logger holds a raw pointer.
    AppLogger::setFileWriter(nullptr);
    writer.reset();
}

}  // namespace
}  // namespace tavo
