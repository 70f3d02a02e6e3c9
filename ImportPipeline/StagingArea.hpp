#pragma once

#include "TavoRuntime/Clock.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tavo {

// Where import runs stage camera files before delivery: one folder per run,
// named by a new UUID, under the staging root; inside it one folder per
// delivery. A small immutable value: copies are interchangeable and all state
// lives on disk. Removal and purge act only inside the root, and the purge
// removes only run folders (UUID names) and never follows a symbolic link.
class StagingArea {
public:
    // "Pictavo/Staging" in the user's data folder, or in the temporary folder
    // when that cannot be had. The root is not created until the first run folder.
    StagingArea();
    // A staging area at `root` (tests, and callers that chose another place).
    explicit StagingArea(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Creates root/<new UUID> with any missing parents. Throws the file
    // system's error after logging it.
    std::filesystem::path makeRunDirectory() const;

    // The delivery folder for `named` inside `in`; creates nothing. Every
    // Unicode scalar other than a letter, mark, digit, "-" or "_" becomes "_".
    // A name the rule had to change, or an empty one, also gets "." and a
    // digest of the original name, so that two names never share a folder.
    static std::filesystem::path fileURL(std::string_view named, const std::filesystem::path& in);

    // Removes the file or folder (with everything in it). Never throws: a path
    // outside the root, or a failure, is logged and left alone.
    void remove(const std::filesystem::path& url) const;

    // Removes every run folder last modified more than `olderThan` seconds
    // before now. Never throws; what it cannot remove is logged.
    void purgeStaleRuns(double olderThan, const Clock& clock = *Clock::system()) const;

    // The summed logical size of the regular files beneath `url`; symbolic
    // links are not followed and count 0; a plain file yields 0.
    static std::int64_t size(const std::filesystem::path& url);

private:
    bool isStrictlyInside(const std::filesystem::path& url) const;

    std::filesystem::path root_;
};

}  // namespace tavo
