// What our photo library already holds, as the coordinator asks it with the
// SQLite ledger: an item Pictavo added under a key is the camera file that key
// names, and no other file of the same name, however close its date; an item
// added by other means is still recognised by its name inside the window.
// The key's time is the camera's clock reading as listed, so it survives a
// reading inside a daylight-saving gap and a change of zone.

#include "tests/pipeline/PipelineFiles.hpp"
#include "tests/pipeline/PipelineRoad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

namespace tavo::testing {
namespace {

// A file as the camera lists it: its name, its clock reading (no zone) and
// its bytes. RAW files record no date, so the library dates each by the
// camera's capture date.
struct ListedFile {
    std::string name;
    std::optional<DateComponents> reading;
    std::string contents;
};

DateComponents reading(DayKey day, int hour, int minute) {
    return DateComponents{day.year, day.month, day.day, hour, minute, 0, std::nullopt};
}

// A connected camera whose one day folder lists `files` the way the camera's
// listing reads them: the reading kept as listed, the capture date it names
// in the current zone.
std::shared_ptr<FakeCameraSource> cardOn(const CameraConfiguration& camera, DayKey day, const std::vector<ListedFile>& files) {
    auto source = std::make_shared<FakeCameraSource>(camera);
    const AssetGroup group = makeDayGroup(day, static_cast<std::int64_t>(files.size()), Calendar::current());
    std::vector<CameraAsset> assets;
    for (const ListedFile& file : files) {
        CameraAsset asset(CameraAsset::ID{group.id.rawValue + "/" + file.name}, group.id, file.name,
                          static_cast<std::int64_t>(file.contents.size()),
                          file.reading ? Calendar::current().date(*file.reading) : std::nullopt, std::nullopt);
        asset.cameraClock = file.reading;
        source->setContents(asset.id, Bytes(file.contents.begin(), file.contents.end()));
        assets.push_back(std::move(asset));
    }
    source->addGroup(group, assets);
    source->connect(CameraEndpoint::network("192.0.2.10"), {});
    return source;
}

ImportRunOptions listingEveryFolder() {
    ImportRunOptions options = importEverything();
    options.deepScan = true;
    return options;
}

class LibraryKeyTest : public ::testing::Test {
protected:
    void SetUp() override { Calendar::setCurrentTimeZone("Europe/Berlin"); }
    void TearDown() override { Calendar::setCurrentTimeZone(std::nullopt); }

    std::size_t libraryAssets(const PipelineRoad& road) const {
        return road.library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size();
    }

    // Runs `card` and expects `imported` new files and `present` found in the library.
    void expectRun(PipelineRoad& road, const std::shared_ptr<FakeCameraSource>& card, std::size_t imported,
                   std::int64_t present) {
        const RunOutcome outcome = road.run(card, listingEveryFolder());
        ASSERT_FALSE(outcome.error);
        EXPECT_EQ(outcome.report->imported.size(), imported);
        EXPECT_EQ(outcome.report->alreadyPresent, present);
    }

    // Each ledger record of `card` names a library item whose file holds the bytes that card lists.
    void expectOwnFiles(const PipelineRoad& road, const FakeCameraSource& card, const std::vector<ListedFile>& files) {
        const auto records = road.records(card);
        ASSERT_EQ(records.size(), files.size());
        for (const LedgerRecord& record : records) {
            SCOPED_TRACE(record.fingerprint.filename);
            const auto stored = road.filesOf(record);
            ASSERT_EQ(stored.size(), 1u);
            const auto listed = std::find_if(files.begin(), files.end(),
                                             [&](const ListedFile& f) { return f.name == record.fingerprint.filename; });
            ASSERT_NE(listed, files.end());
            const Bytes held = contentsOf(stored[0]);
            EXPECT_EQ(std::string(held.begin(), held.end()), listed->contents);
        }
    }

    TemporaryFolder temp;
};

// Two bodies of one model at one event, both numbering from DSC00001, the
// second shooting two hours after the first: each camera's files are its
// own, whether their sizes happen to agree or not. Once the ledger is lost,
// each camera finds exactly its own files again.
TEST_F(LibraryKeyTest, TwoBodiesOfOneModelWithTheSameNamesTwoHoursApartEachImportTheirOwn) {
    const DayKey day{2024, 5, 1};
    const CameraConfiguration first = makeCameraConfiguration("First body", "00:11:22:33:44:01");
    const CameraConfiguration second = makeCameraConfiguration("Second body", "00:11:22:33:44:02");
    struct Case {
        const char* name;
        std::string secondBodyPadding;  // what makes the second body's files longer, if anything
    };
    for (const Case& sizes : {Case{"same sizes", ""}, Case{"other sizes", " and a longer tail"}}) {
        SCOPED_TRACE(sizes.name);
        TemporaryFolder folder;
        PipelineRoad road(DestinationKind::photoLibrary, folder.path());
        std::vector<ListedFile> ofFirst;
        std::vector<ListedFile> ofSecond;
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "DSC0000" + std::to_string(i) + ".ARW";
            ofFirst.push_back({name, reading(day, 10, i), "first body, shot " + std::to_string(i)});
            ofSecond.push_back({name, reading(day, 12, i), "other body, shot " + std::to_string(i) + sizes.secondBodyPadding});
        }

        expectRun(road, cardOn(first, day, ofFirst), 3, 0);
        expectRun(road, cardOn(second, day, ofSecond), 3, 0);
        EXPECT_EQ(libraryAssets(road), 6u);
        expectOwnFiles(road, *cardOn(second, day, ofSecond), ofSecond);

        removeLedgerRows(folder.path() / "ledger.sqlite");
        expectRun(road, cardOn(second, day, ofSecond), 0, 3);
        expectRun(road, cardOn(first, day, ofFirst), 0, 3);
        EXPECT_EQ(libraryAssets(road), 6u);
        expectOwnFiles(road, *cardOn(first, day, ofFirst), ofFirst);
        expectOwnFiles(road, *cardOn(second, day, ofSecond), ofSecond);
    }
}

// A second card in the same camera, the same day, whose numbering restarted:
// other bytes and sizes, two hours later. Its files are new.
TEST_F(LibraryKeyTest, ACardWhoseNumberingRestartedTheSameDayIsImported) {
    const DayKey day{2024, 5, 1};
    const CameraConfiguration camera = makeCameraConfiguration();
    std::vector<ListedFile> firstCard;
    std::vector<ListedFile> secondCard;
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "DSC0000" + std::to_string(i) + ".ARW";
        firstCard.push_back({name, reading(day, 10, i), "first card " + std::to_string(i)});
        secondCard.push_back({name, reading(day, 12, i), "second card, a longer shot " + std::to_string(i)});
    }
    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    expectRun(road, cardOn(camera, day, firstCard), 4, 0);
    expectRun(road, cardOn(camera, day, secondCard), 4, 0);
    EXPECT_EQ(libraryAssets(road), 8u);

    removeLedgerRows(temp.path() / "ledger.sqlite");
    expectRun(road, cardOn(camera, day, secondCard), 0, 4);
    expectOwnFiles(road, *cardOn(camera, day, secondCard), secondCard);
    EXPECT_EQ(libraryAssets(road), 8u);
}

// A photo put into the library by other means (another program, or a copy
// made before Pictavo kept keys) carries no key: its name inside the window
// still makes the camera file "already present".
TEST_F(LibraryKeyTest, AnItemAddedByOtherMeansUnderTheCamerasNameInsideTheWindowIsAlreadyPresent) {
    const DayKey day{2024, 5, 1};
    PipelineRoad road(DestinationKind::photoLibrary, temp.path());
    const fs::path copy = temp.path() / "copy.arw";
    std::ofstream(copy, std::ios::binary) << "a copy made by hand";
    std::promise<bool> added;
    road.library->performChanges(
        [&](PhotoLibraryChange& change) {
            auto& request = change.creationRequestForAsset();
            request.addResource(PhotoAssetResourceType::photo, copy, {false, "DSC00001.ARW"});
            request.setFallbackCreationDate(Calendar::current().date(reading(day, 13, 0)));
        },
        [&added](bool success, std::optional<PhotoLibraryError>) { added.set_value(success); });
    ASSERT_TRUE(added.get_future().get());

    const std::vector<ListedFile> card{{"DSC00001.ARW", reading(day, 10, 0), "the camera's own bytes"}};
    expectRun(road, cardOn(makeCameraConfiguration(), day, card), 0, 1);
    EXPECT_EQ(libraryAssets(road), 1u);
}

// The camera's clock reads 02:10 on the night the clocks spring forward: no
// such local time exists there, yet it is what the camera listed. Imported in
// one zone, the ledger lost, the card synced in another: every file is found
// again, none imported twice, in both directions.
TEST_F(LibraryKeyTest, AReadingInsideADaylightSavingGapIsFoundAgainInAnotherZone) {
    struct Case {
        const char* home;
        const char* away;
        DayKey springForward;
    };
    for (const Case& trip : {Case{"Europe/Berlin", "America/New_York", DayKey{2024, 3, 31}},
                             Case{"America/New_York", "Europe/Berlin", DayKey{2024, 3, 10}}}) {
        SCOPED_TRACE(std::string(trip.home) + " to " + trip.away);
        const DayKey day = trip.springForward;
        const std::vector<ListedFile> card{
            {"DSC00001.ARW", reading(day, 1, 50), "before the gap"},
            {"DSC00002.ARW", reading(day, 2, 10), "inside the gap"},
            {"DSC00003.ARW", reading(day, 2, 40), "inside the gap, later"},
            {"DSC00004.ARW", reading(day, 3, 10), "after the gap"},
        };
        const CameraConfiguration camera = makeCameraConfiguration();
        TemporaryFolder folder;
        PipelineRoad road(DestinationKind::photoLibrary, folder.path());

        Calendar::setCurrentTimeZone(trip.home);
        expectRun(road, cardOn(camera, day, card), card.size(), 0);
        const std::size_t stored = road.storedFileCount();

        removeLedgerRows(folder.path() / "ledger.sqlite");
        Calendar::setCurrentTimeZone(trip.away);
        expectRun(road, cardOn(camera, day, card), 0, static_cast<std::int64_t>(card.size()));
        EXPECT_EQ(road.storedFileCount(), stored);
        EXPECT_EQ(libraryAssets(road), card.size());
    }
}

}  // namespace
}  // namespace tavo::testing
