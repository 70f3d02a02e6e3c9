#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// A small persistent key-value store: one JSON object in one file, keys kept
// exactly as given ("Pictavo.engineEnabled"). Every change is written through
// at once, atomically. Thread-safe.
class UserDefaults {
public:
    // Loads `file` when present. A file that is not a JSON object is moved aside
    // to "<name>.corrupt" and the store starts empty, so nothing is overwritten.
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();

    // The application's store: "defaults.json" in ApplicationFolders::configuration().
    static std::shared_ptr<UserDefaults> standard();

    std::optional<nlohmann::json> object(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Typed reads with the usual conversions; absent or unconvertible values
    // read as false, 0 or nullopt. Booleans read as 0/1, numbers as true when
    // non-zero, strings "true"/"YES"/"1" as true.
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;

    // Both change the value in memory and write the file through. They return
    // false when the file could not be written: the change then lives in memory
    // only until a later write succeeds, and the old value is still on disk.
    bool set(std::string_view key, nlohmann::json value);
    bool removeObject(std::string_view key);

    // Writes the store now. False when the file could not be written; the values
    // stay in memory and the next change writes them again.
    bool synchronize();

    const std::filesystem::path& file() const { return file_; }

private:
    bool writeLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    // Held by pointer so that this header needs only the JSON library's
    // declarations; never null.
    std::unique_ptr<nlohmann::json> values_;
};

}  // namespace tavo
