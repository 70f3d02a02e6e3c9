/*
 * Helpers and a fixture for the Photos destination tests: builders for camera assets, library
 * photos and unkeyed resources, the test camera, and the current key format. The fixture wires a
 * PhotosLibraryDestination to a ScriptedPhotoLibrary and a ManualClock, and filters the recorded
 * system log to the photos tag for assertions.
 */
#pragma once

#include "PhotosDestination/PhotosLibraryDestination.hpp"

#include "Platform/PhotoLibrary/ScriptedPhotoLibrary.hpp"

#include "TavoRuntime/Calendar.hpp"

#include "TavoLogging/tests/LoggingTestSupport.hpp"
#include "tests/support/DomainPrinters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavo::testing {

// Every asset is 1000 bytes. keyOf's default byte count relies on that.
inline CameraAsset cameraAsset(const std::string& id, const std::string& filename, std::optional<Date> captureDate,
                               std::optional<PixelSize> pixelSize = std::nullopt,
                               std::optional<MediaType> mediaType = std::nullopt) {
    return CameraAsset(CameraAsset::ID{id}, std::nullopt, filename, 1000, captureDate, pixelSize, std::move(mediaType));
}

// The camera the files come from; its key holds "|" and spaces.
inline CameraIdentity testCamera() { return CameraIdentity{"Testa", "T-1", HardwareIdentifier::serialNumber("4 2")}; }
// Its key as import keys carry it.
inline constexpr const char* kTestCameraKeyField = "Testa%7CT-1%7CS/N%204%202";

// A camera file's import key: `clock` is the camera's own reading of the
// capture time ("20240501T120000"), "-" when it listed none.
inline std::string importKey(const std::string& cameraField, const std::string& name, const std::string& clock,
                             std::int64_t bytes = 1000) {
    // Current-form keys: a "v2" prefix, then the camera, name, bytes and clock fields separated by
    // "|".
    return "v2|" + cameraField + "|" + name + "|" + std::to_string(bytes) + "|" + clock;
}

// Defaults to a visible 600×400 image, so most tests give only an id and a creation date.
inline PhotoAsset libraryPhoto(const std::string& id, std::optional<Date> created, std::int64_t width = 600,
                               std::int64_t height = 400, PhotoAssetMediaType type = PhotoAssetMediaType::image,
                               bool hidden = false) {
    return PhotoAsset{id, created, width, height, type, hidden};
}

// Resources carry a name but no import key, as if added by other means.
inline std::vector<PhotoAssetResource> named(std::initializer_list<const char*> names) {
    std::vector<PhotoAssetResource> result;
    for (const char* name : names) result.push_back(PhotoAssetResource{PhotoAssetResourceType::photo, name});
    return result;
}

// A destination on a scripted library, with every "photos" log line recorded.
class PhotosDestinationFixture : public LoggingFixture {
protected:
    void SetUp() override {
        // Logging setup runs first, so the destination's log lines are recorded.
        LoggingFixture::SetUp();
        library_ = std::make_shared<ScriptedPhotoLibrary>();
        // A fixed manual clock, so the destination never reads real time.
        clock_ = std::make_shared<ManualClock>(utcDate(2024, 6, 1, 12));
        destination_ = std::make_shared<PhotosLibraryDestination>(library_, clock_);
    }

    // Keeps only lines with the Photos subsystem tag, so lines from other tags cannot satisfy an
    // assertion.
    std::vector<RecordingSystemLog::Message> photosLines() const {
        std::vector<RecordingSystemLog::Message> lines;
        for (const auto& message : systemLog_->messages()) {
            if (message.tag == "com.kelstra.Pictavo/photos") lines.push_back(message);
        }
        return lines;
    }

    // How many "photos" lines of this type end with " → " + message.
    std::size_t countLogged(SystemLogType type, const std::string& message) const {
        const auto lines = photosLines();
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            // Matching the suffix after the arrow ignores whatever the log puts before it.
            const std::string suffix = " → " + message;
            return line.type == type && line.line.size() >= suffix.size() &&
                   line.line.compare(line.line.size() - suffix.size(), suffix.size(), suffix) == 0;
        }));
    }
    // True when at least one line matches exactly.
    bool logged(SystemLogType type, const std::string& message) const { return countLogged(type, message) > 0; }

    // Whether any "photos" line holds this fragment.
    bool loggedFragment(const std::string& fragment) const {
        const auto lines = photosLines();
        // A substring match anywhere in the line, for lines whose ends vary.
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.line.find(fragment) != std::string::npos; });
    }

    // The scripted library records every fetch, which the tests read back.
    std::shared_ptr<ScriptedPhotoLibrary> library_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<PhotosLibraryDestination> destination_;
};

}  // namespace tavo::testing
