/*
 * Shared helpers for the benchmark programs. silenceLogging swaps in a shared system log that
 * drops every message. secondsOf and medianSecondsOf time any callable with the steady clock.
 * ScratchFolder makes a unique temporary directory and removes the whole tree when it is
 * destroyed.
 */
#pragma once

#include "TavoLogging/SystemLog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo::bench {

// Keeps benchmark loops from flooding the system log.
class SilentSystemLog final : public SystemLog {
public:
    bool isEnabled(std::string_view, SystemLogType) override { return false; }
    void write(std::string_view, SystemLogType, std::string_view) override {}
};

inline void silenceLogging() { SystemLog::setShared(std::make_shared<SilentSystemLog>()); }

// Seconds taken by `work`.
template <class Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `rounds` timings of `work`.
template <class Work>
double medianSecondsOf(int rounds, Work&& work) {
    // rounds must be at least 1, or the index below reads an empty vector. With an even count the
    // upper middle is taken: four sorted times {1, 2, 3, 4} give index 2, which holds 3.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) times.push_back(secondsOf(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A folder under the temporary directory, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp rewrites the trailing XXXXXX in place and creates the directory, so after the
        // call pattern holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that only one object ever removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavo::bench
