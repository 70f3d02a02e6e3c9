/*
 * Keeps settings as one JSON object in memory, loaded from a file at construction and written back
 * whole after each change. Every access takes the mutex. Reads copy the value out, and writes go
 * through writeLocked() while the lock is still held, so file writes never interleave. The typed
 * getters coerce between booleans, numbers and strings, and fall back to false, 0 or nullopt.
 */
#include "TavoRuntime/UserDefaults.hpp"

#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/AtomicFile.hpp"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace tavo {
namespace fs = std::filesystem;
using nlohmann::json;

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)), values_(std::make_unique<json>(json::object())) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, a parse error yields a discarded value instead of throwing; that value
    // is not an object, so it takes the same path as well-formed JSON that is, say, an array.
    json loaded = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (loaded.is_object()) {
        *values_ = std::move(loaded);
        return;
    }
    // Keep the unreadable file for inspection rather than overwriting it later.
    std::error_code ignored;
    // Errors from the rename are ignored; the defaults start empty either way.
    fs::rename(file_, fs::path(file_.string() + ".corrupt"), ignored);
}

UserDefaults::~UserDefaults() = default;

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static const auto* defaults = new std::shared_ptr<UserDefaults>([] {
        fs::path folder;
        try {
            folder = ApplicationFolders::orPrivateTemporary(&ApplicationFolders::configuration);
        } catch (const fs::filesystem_error&) {
            folder = "/nonexistent/Pictavo";  // nowhere private: writes fail soft
        }
        return std::make_shared<UserDefaults>(folder / "defaults.json");
    }());  // outlives exit, like the writer that holds it
    return *defaults;
}

std::optional<json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_->find(key);
    if (found == values_->end()) return std::nullopt;
    // Returns a copy, so the caller holds no reference into the map once the lock is released.
    return *found;
}

bool UserDefaults::contains(std::string_view key) const { return object(key).has_value(); }

bool UserDefaults::boolForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Only these four spellings count, so "TRUE" or "no" give false.
        return text == "true" || text == "YES" || text == "yes" || text == "1";
    }
    return false;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        try {
            std::size_t used = 0;
            const std::string& text = value->get_ref<const std::string&>();
            const double parsed = std::stod(text, &used);
            // The whole string must be a number: "1.5" gives 1.5, while "1.5x" gives 0. stod
            // throws on "abc" or on an out-of-range value, and the catch maps that to 0 as well.
            return used == text.size() ? parsed : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const auto value = object(key);
    if (value && value->is_number_integer()) return value->get<std::int64_t>();
    const double d = doubleForKey(key);
    // The bound sits just inside the int64 range, so the cast is defined. Both "3.9" and 3.9
    // truncate to 3, and NaN gives 0.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<std::int64_t>(d);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Numbers come back in JSON form, so 5 becomes "5".
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

bool UserDefaults::set(std::string_view key, json value) {
    std::lock_guard lock(mutex_);
    (*values_)[std::string(key)] = std::move(value);
    return writeLocked();
}

bool UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key changes nothing, so the file is not rewritten.
    if (values_->erase(std::string(key)) == 0) return true;
    return writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return writeLocked();
}

bool UserDefaults::writeLocked() {
    try {
        // The object is indented by two spaces, and invalid UTF-8 in its strings is replaced
        // rather than making dump throw. A filesystem_error from the write becomes false.
        writeFileAtomically(file_, values_->dump(2, ' ', false, json::error_handler_t::replace) + "\n");
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

}  // namespace tavo
