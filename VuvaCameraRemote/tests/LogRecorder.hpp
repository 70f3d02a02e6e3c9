#pragma once

#include "TavoLogging/SystemLog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::testing {

// Records every line the loggers emit, for the duration of one test.
class LogRecorder final : public SystemLog {
public:
    struct Line {
        std::string tag;
        SystemLogType type;
        std::string text;
    };

    bool isEnabled(std::string_view, SystemLogType) override { return true; }
    void write(std::string_view tag, SystemLogType type, std::string_view line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({std::string(tag), type, std::string(line)});
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The messages (the text after the arrow) of the lines of one category.
    std::vector<std::string> messages(const std::string& category) const {
        std::vector<std::string> out;
        for (const Line& line : lines()) {
            if (!line.tag.ends_with("/" + category)) continue;
            const auto arrow = line.text.find("\xE2\x86\x92 ");
            out.push_back(arrow == std::string::npos ? line.text : line.text.substr(arrow + 4));
        }
        return out;
    }
    bool contains(const std::string& category, const std::string& message) const {
        const auto all = messages(category);
        return std::find(all.begin(), all.end(), message) != all.end();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// Installs a LogRecorder as the system log for one test.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = std::make_shared<LogRecorder>();
        SystemLog::setShared(log_);
    }
    void TearDown() override { SystemLog::setShared(nullptr); }

    std::shared_ptr<LogRecorder> log_;
};

}  // namespace tavo::testing
