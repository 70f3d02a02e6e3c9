// Camera files shaped to make a metadata reader loop, read gigabytes or give
// up, on a card beside an ordinary photo, imported by the real road into the
// photo library: the import ends, every file arrives, and each asset carries
// the date its file records, or the camera's capture time when it records none.
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "Pictavo/tests/support/RealCameraRoad.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/CameraFileShapes.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;

struct CardShape {
    const char* name;
    MediaBytes bytes;
    // What the asset's creation date must be; none: the camera's capture time.
    std::optional<Date> recorded;
};

Date utcAt(std::int64_t month, std::int64_t day, std::int64_t hour) {
    return *Calendar::utc().date({2024, month, day, hour, 0, 0, 0});
}

std::string shown(const std::optional<Date>& date) {
    return date ? formatLogTimestamp(*date, Calendar::utc()) : std::string("no date");
}

// Each file records a date of its own, so an asset given another file's date shows.
std::vector<CardShape> hostileCard() {
    const std::string zone = "+02:00";
    const auto shot = [](int day) { return "2024:05:0" + std::to_string(day) + " 12:00:00"; };
    return {
        // An RW2 of 174 bytes whose embedded preview is a QuickTime movie of
        // twelve empty tracks: no date inside.
        {"P1000001.RW2", rw2Raw(quickTimePreview(12)), std::nullopt},
        {"ICC00002.JPG", iccChunksJpeg(exiv2Tiff(shot(2), zone), 160, 65'533), utcAt(5, 2, 10)},
        {"PAY00003.JPG", jpegOf({exifSegment(wholePayloadEntriesTiff(shot(3), zone, 50'000)), frameHeader(64, 48)}),
         utcAt(5, 3, 10)},
        {"PAY00004.ARW", wholePayloadEntriesTiff(shot(4), zone, 4u << 20), utcAt(5, 4, 10)},
        {"CUT00005.JPG", cutSecondApp1Jpeg(exiv2Tiff(shot(5), zone)), utcAt(5, 5, 10)},
        {"CUT00006.MP4",
         cutTrailingMoovMovie(movieHeader(0, since1904(std::chrono::system_clock::from_time_t(1714989600)))),
         utcAt(5, 6, 10)},
        {"DSC00007.JPG", jpegOf({exifSegment(exiv2Tiff("2023:08:14 09:30:00", "+00:00")), frameHeader(6000, 4000)}),
         *Calendar::utc().date({2023, 8, 14, 9, 30, 0, 0})},
    };
}

TEST(HostileFilesRoad, EveryFileOfTheCardReachesThePhotoLibraryWithItsOwnDate) {
    const std::vector<CardShape> shapes = hostileCard();
    // The card: one day folder, every file last written (so captured, as the
    // camera says) at one moment no file records.
    const fs::path card = camsim::testing::freshDir("hostile-files-card");
    const fs::path day = card / "2022-03-03";
    fs::create_directories(day);
    const std::chrono::sys_seconds at8 = std::chrono::sys_days{std::chrono::year{2022} / 3 / 3} + std::chrono::hours{8};
    const auto written = std::chrono::file_clock::from_sys(at8);
    for (const CardShape& shape : shapes) {
        writeBytes(day / shape.name, shape.bytes);
        fs::last_write_time(day / shape.name, written);
    }
    // The camera gives its capture time without a zone; the program reads it in its own.
    const Date captured = *Calendar::current().date({2022, 3, 3, 8, 0, 0, 0});

    RealCameraRoad road({"--card", card.string()}, "road-hostile-files", {.destination = RoadDestination::photoLibrary});
    if (!road.ready()) GTEST_SKIP() << road.unavailable();

    const auto runID = road.importEverything();
    ASSERT_TRUE(runID.has_value()) << "the import did not end";
    const auto run = road.ledger()->run(*runID);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcome.caseOf(), RunRecord::Outcome::Case::finished) << run->outcome.message();
    EXPECT_EQ(run->imported, static_cast<std::int64_t>(shapes.size()));
    EXPECT_EQ(run->failures, 0);

    LocalPhotoLibrary& library = *road.photoLibrary();
    std::map<std::string, std::optional<Date>> dates;
    for (const PhotoAsset& asset : library.fetchAssets({})) {
        for (const PhotoAssetResource& resource : library.assetResources(asset)) {
            dates[resource.originalFilename] = asset.creationDate;
        }
    }
    EXPECT_EQ(dates.size(), shapes.size());
    for (const CardShape& shape : shapes) {
        const auto asset = dates.find(shape.name);
        if (asset == dates.end()) {
            ADD_FAILURE() << shape.name << " is not in the library";
            continue;
        }
        const Date expected = shape.recorded.value_or(captured);
        EXPECT_EQ(asset->second, expected) << shape.name << ": " << shown(asset->second) << ", not " << shown(expected);
    }
}

}  // namespace
}  // namespace tavo::testing
