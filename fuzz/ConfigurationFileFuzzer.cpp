// Loads arbitrary bytes as "cameras.json" (first byte even) or
// "destination.json" (odd). A read or decoding error is an expected answer;
// anything else that escapes is a fault. What loads must write and load back
// to the same cameras or destination.

#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/DecodingError.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A log that reports every type as disabled and drops all writes, so loading files produces no log
// output.
struct Silent final : tavo::SystemLog {
    bool isEnabled(std::string_view, tavo::SystemLogType) override { return false; }
    void write(std::string_view, tavo::SystemLogType, std::string_view) override {}
};

// Runs once per process on first call. It installs the silent log before any store exists and
// makes a fresh temporary folder that every input reuses.
const fs::path& folder() {
    static const fs::path path = [] {
        tavo::SystemLog::setShared(std::make_shared<Silent>());
        std::string pattern = (fs::temp_directory_path() / "fuzz-configuration-XXXXXX").string();
        // mkdtemp fills in the XXXXXX part of the pattern in place. Without a folder no input
        // could be written, so the run aborts.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return path;
}

void fuzzCameras(const fs::path& file) {
    auto credentials = std::make_shared<tavo::InMemoryCredentialStore>();
    std::optional<tavo::CameraStore> loaded;
    // Only a DecodingError counts as an expected refusal. Any other exception leaves the fuzzer as
    // a fault. The optional lets a store built inside try stay usable after it.
    try {
        loaded.emplace(file, credentials);
    } catch (const tavo::DecodingError&) {
        return;
    }
    const auto cameras = loaded->cameras();
    if (cameras.empty()) return;
    // Updating with a camera the store already holds makes it write its full list. The reload must
    // read back that same list.
    loaded->update(cameras.front());  // rewrites the whole file
    const tavo::CameraStore reloaded(file, credentials);
    if (reloaded.cameras() != cameras) std::abort();
}

void fuzzDestination(const fs::path& file) {
    std::optional<tavo::DestinationStore> loaded;
    try {
        loaded.emplace(file);
    } catch (const tavo::DecodingError&) {
        return;
    }
    const auto destination = loaded->destination();
    if (!destination) return;
    // Clearing and then restoring the destination makes the file hold what set writes rather than
    // the fuzz bytes, and the reload must match it.
    loaded->set(std::nullopt);
    loaded->set(destination);
    const tavo::DestinationStore reloaded(file);
    if (!(reloaded.destination() == destination)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte only picks the file kind. The remaining bytes, possibly none, become the
    // file's contents.
    const bool cameras = data[0] % 2 == 0;
    const fs::path file = folder() / (cameras ? "cameras.json" : "destination.json");
    {
        // The inner scope closes the stream, flushing the bytes before a store opens the file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    if (cameras) {
        fuzzCameras(file);
    } else {
        fuzzDestination(file);
    }
    return 0;
}
