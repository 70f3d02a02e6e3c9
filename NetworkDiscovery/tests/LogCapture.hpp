/*
 * Installs a recording SystemLog as the shared logger for as long as a LogCapture exists, so tests
 * can query each line written meanwhile. Recorder enables every tag and type, appends lines under
 * its mutex, and the queries take the same mutex.
 */
#pragma once

#include "TavoLogging/SystemLog.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::testing {

// Records every line the loggers emit while it lives.
class LogCapture {
public:
    // The shared_ptr keeps the recorder alive for the capture's whole lifetime.
    LogCapture() : log_(std::make_shared<Recorder>()) { SystemLog::setShared(log_); }
    // Sets the shared logger to null.
    ~LogCapture() { SystemLog::setShared(nullptr); }

    // Lines whose message contains `text`.
    std::size_t count(const std::string& text) const {
        std::lock_guard lock(log_->mutex);
        return static_cast<std::size_t>(std::count_if(log_->lines.begin(), log_->lines.end(),
                                                      [&](const Line& l) { return l.text.find(text) != std::string::npos; }));
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Whether a line of `type` in `category` contains `text`.
    bool contains(const std::string& category, SystemLogType type, const std::string& text) const {
        std::lock_guard lock(log_->mutex);
        return std::any_of(log_->lines.begin(), log_->lines.end(), [&](const Line& l) {
            // The category must match the end of the tag, so a tag "net.local-network" matches
            // "local-network", and the text is a substring match.
            return l.type == type && l.tag.size() >= category.size() &&
                   l.tag.compare(l.tag.size() - category.size(), category.size(), category) == 0 &&
                   l.text.find(text) != std::string::npos;
        });
    }
    std::string all() const {
        std::lock_guard lock(log_->mutex);
        std::string text;
        for (const auto& l : log_->lines) text += l.tag + " " + l.text + "\n";
        return text;
    }
    void clear() {
        std::lock_guard lock(log_->mutex);
        log_->lines.clear();
    }

private:
    struct Line {
        std::string tag;
        SystemLogType type;
        std::string text;
    };
    struct Recorder final : SystemLog {
        // Nothing is filtered, so every tag and type reaches write.
        bool isEnabled(std::string_view, SystemLogType) override { return true; }
        void write(std::string_view tag, SystemLogType type, std::string_view line) override {
            std::lock_guard lock(mutex);
            lines.push_back({std::string(tag), type, std::string(line)});
        }
        // mutable so the const query methods can lock it.
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };
    std::shared_ptr<Recorder> log_;
};

}  // namespace tavo::testing
