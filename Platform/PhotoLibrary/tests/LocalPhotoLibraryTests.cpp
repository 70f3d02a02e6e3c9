/*
 * Drives a LocalPhotoLibrary opened over a temporary folder, with a scripted prompt standing in
 * for the user, a manual clock fixed at 2024-06-01 UTC and a UTC calendar. Each test stages files
 * in a folder beside the library, adds them through change blocks run with performAndWait, then
 * checks the result three ways: through fetches, through resource listings, and through the files
 * on disk. Replacing `library_` with a fresh `open()` over the same folder and prompt stands for a
 * restart, so checks made after it show what the catalogue keeps. Most tests call `grantAccess`
 * first, because changes made without access fail.
 */
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"

#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/MediaFixtures.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::ChangeResult;
using testing::ScriptedPrompt;
using testing::performAndWait;
using testing::requestAndWait;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the Date of a UTC wall time, with hour, minute and second defaulting to zero and the
// trailing field passed as 0. For example, utc(2024, 5, 1, 8) is 08:00 UTC on 1 May 2024.
Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *Calendar::utc().date({y, mo, d, h, mi, s, 0}); }

// Every test gets its own temporary folder, so no catalogue, staged file or decision is carried
// over from one test to another.
class LocalPhotoLibraryTest : public ::testing::Test {
protected:
    // The prompt is created before `open()`, because `open()` hands `prompt_` to the library. The
    // staging folder sits outside the library folder, so the library's own files never mix with
    // staged ones.
    void SetUp() override {
        staging_ = folder_.path() / "staging";
        fs::create_directories(staging_);
        prompt_ = std::make_shared<ScriptedPrompt>();
        library_ = open();
    }

    // Each call builds a new library over the same folder and the same prompt. Assigning the
    // result to `library_` destroys the old instance first, which is how tests simulate quitting
    // and starting again. The fixed clock keeps any time the library records the same on every
    // run.
    std::unique_ptr<LocalPhotoLibrary> open() {
        LocalPhotoLibrary::Options options;
        options.clock = std::make_shared<ManualClock>(utc(2024, 6, 1));
        options.calendar = [] { return Calendar::utc(); };
        return std::make_unique<LocalPhotoLibrary>(libraryFolder(), prompt_, options);
    }

    fs::path libraryFolder() const { return folder_.path() / "Photos Library"; }

    // Requires that a read-write request comes back authorized. This relies on the scripted prompt
    // granting by default; the tests that want a refusal switch that off explicitly.
    void grantAccess() { ASSERT_EQ(requestAndWait(*library_, PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized); }

    // Writes a real baseline JPEG of `w` by `h` pixels, with its EXIF capture date (and its
    // offset, when given) written by exiv2. Those pixels become the asset's pixel size.
    fs::path stagedJpeg(const std::string& name, std::uint16_t w, std::uint16_t h, const std::string& date,
                        const std::string& offset = {}) {
        const fs::path file = staging_ / name;
        testing::writeCameraJpeg(file, w, h, date, offset);
        return file;
    }

    // Writes bytes that carry no metadata, for files the library cannot date or size from their
    // content.
    fs::path stagedBytes(const std::string& name, const std::string& bytes) {
        const fs::path file = staging_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // One asset from a primary file and alternates; returns the change's answer
    // and the placeholder's identifier.
    std::pair<ChangeResult, std::string> create(const fs::path& primary, const std::string& originalName,
                                                const std::vector<fs::path>& alternates = {}, bool move = false) {
        // The block stores the placeholder's identifier here. The block may run on another thread,
        // and the value is read only after performAndWait has returned.
        auto identifier = std::make_shared<std::string>();
        ChangeResult result = performAndWait(*library_, [&, identifier](PhotoLibraryChange& change) {
            auto& request = change.creationRequestForAsset();
            // The first option chooses between moving and copying the staged file; the second is
            // the original name recorded for it. Alternates keep their own file names as original
            // names.
            request.addResource(PhotoAssetResourceType::photo, primary, {move, originalName});
            for (const auto& alternate : alternates) {
                request.addResource(PhotoAssetResourceType::alternatePhoto, alternate, {move, alternate.filename().string()});
            }
            *identifier = request.placeholderForCreatedAsset()->localIdentifier;
        });
        return {result, *identifier};
    }

    // Fetches with no creation window, so the result is every asset the fetch can see.
    std::vector<PhotoAsset> everything() { return library_->fetchAssets(PhotoFetchOptions{true, std::nullopt}); }

    // Owns the temporary folder that holds both the staging folder and the library folder.
    testing::TemporaryFolder folder_;
    fs::path staging_;
    std::shared_ptr<ScriptedPrompt> prompt_;
    std::unique_ptr<LocalPhotoLibrary> library_;
};

TEST_F(LocalPhotoLibraryTest, AccessIsAskedOnceKeptAndAnsweredOnTheLibrarysThread) {
    // Before any request the status is notDetermined, and the prompt has not been asked anything.
    EXPECT_EQ(library_->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::notDetermined);
    EXPECT_THAT(prompt_->accessQuestions(), IsEmpty());

    std::thread::id answeredOn;
    EXPECT_EQ(requestAndWait(*library_, PhotoAccessLevel::readWrite, &answeredOn), PhotoAuthorizationStatus::authorized);
    // The completion ran on a thread other than the test's own.
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    // A second request is answered from the stored decision. The list of questions asked shows
    // that only one was put to the user.
    EXPECT_EQ(requestAndWait(*library_, PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized);
    EXPECT_THAT(prompt_->accessQuestions(), ElementsAre(PhotoAccessLevel::readWrite));

    // Read-write access covers adding; the decision outlives the process.
    library_ = open();
    // After reopening, the stored read-write decision still holds, and it also answers for
    // add-only access.
    EXPECT_EQ(library_->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(library_->authorizationStatus(PhotoAccessLevel::addOnly), PhotoAuthorizationStatus::authorized);
}

// A quit answers the open question no; the user never answered, so the next
// start asks again instead of finding access denied.
TEST_F(LocalPhotoLibraryTest, ANoGivenByAQuitIsNotKeptAsTheUsersDecision) {
    // While answers are held, the request stays open until the test calls declineAll. It runs
    // under std::async so that the test thread is free to wait for the question.
    prompt_->holdAnswers();
    auto answer = std::async(std::launch::async, [&] { return requestAndWait(*library_, PhotoAccessLevel::readWrite); });
    prompt_->waitUntilAsked();
    prompt_->declineAll();
    // The caller is told denied, but no decision is stored: the status stays notDetermined, both
    // now and after a reopen.
    EXPECT_EQ(answer.get(), PhotoAuthorizationStatus::denied);
    EXPECT_EQ(library_->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::notDetermined);

    library_ = open();
    EXPECT_EQ(library_->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::notDetermined);
}

TEST_F(LocalPhotoLibraryTest, TheCatalogueAndItsJournalFilesAreTheUsersOnly) {
    // Access has to be granted first, so that the catalogue is written and its WAL and
    // shared-memory files exist to be checked.
    grantAccess();  // written to the catalogue
    for (const char* name : {"Photos.sqlite", "Photos.sqlite-wal", "Photos.sqlite-shm"}) {
        const fs::path path = libraryFolder() / name;
        ASSERT_TRUE(fs::exists(path)) << path;
        // Masking with perms::all keeps only the permission bits, so the file must be exactly
        // owner read-write (0600) and the folder exactly owner-only (0700).
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << path;
    }
    EXPECT_EQ(fs::status(libraryFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(LocalPhotoLibraryTest, ADeniedLibraryShowsNothingAndTakesNothingUntilAllowedInTheSettings) {
    // A refusal is stored: the second request returns denied without asking again, so the prompt
    // sees exactly one question.
    prompt_->setGrantsAccess(false);
    EXPECT_EQ(requestAndWait(*library_, PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::denied);
    EXPECT_EQ(requestAndWait(*library_, PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::denied);
    EXPECT_EQ(prompt_->accessQuestions().size(), 1u);

    const auto [result, identifier] = create(stagedJpeg("DSC00001.JPG", 16, 8, "2024:05:01 10:00:00"), "DSC00001.JPG");
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->code, PhotoLibraryErrorCode::accessUserDenied);

    // This simulates the user allowing access in the settings. The failed change before it added
    // nothing, and its staged copy is still there to be reused on the next line.
    library_->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
    EXPECT_THAT(everything(), IsEmpty());
    EXPECT_TRUE(create(staging_ / "DSC00001.JPG", "DSC00001.JPG").first.success);
    EXPECT_EQ(everything().size(), 1u);
}

TEST_F(LocalPhotoLibraryTest, AnAssetKeepsItsNamesCaptureDateAndSizeAndCopiesLeaveTheStagedFiles) {
    grantAccess();
    const fs::path jpeg = stagedJpeg("staged-1.jpg", 64, 48, "2024:05:01 10:00:00", "+02:00");
    const fs::path raw = stagedBytes("DSC00001.ARW", "not really a raw file");

    // The raw file is an alternate made of arbitrary bytes. The asset's date and size come from
    // the primary JPEG.
    const auto [result, identifier] = create(jpeg, "DSC00001.JPG", {raw});
    ASSERT_TRUE(result.success) << result.error->localizedDescription;
    EXPECT_NE(result.thread, std::this_thread::get_id());

    const auto assets = library_->fetchAssetsWithLocalIdentifiers({identifier});
    ASSERT_EQ(assets.size(), 1u);
    // A capture time of 10:00 at +02:00 is stored as 08:00 UTC.
    EXPECT_EQ(assets[0].creationDate, utc(2024, 5, 1, 8));
    EXPECT_EQ(assets[0].pixelWidth, 64);
    EXPECT_EQ(assets[0].pixelHeight, 48);
    EXPECT_EQ(assets[0].mediaType, PhotoAssetMediaType::image);
    EXPECT_THAT(library_->assetResources(assets[0]),
                ElementsAre(PhotoAssetResource{PhotoAssetResourceType::photo, "DSC00001.JPG"},
                            PhotoAssetResource{PhotoAssetResourceType::alternatePhoto, "DSC00001.ARW"}));
    // Copying is the default, so both staged files stay where they were.
    EXPECT_TRUE(fs::exists(jpeg));
    EXPECT_TRUE(fs::exists(raw));
    const auto files = library_->resourceFiles(identifier);
    ASSERT_EQ(files.size(), 2u);
    // The stored primary has the same byte count as the staged JPEG it was copied from.
    EXPECT_EQ(fs::file_size(files[0]), fs::file_size(jpeg));
}

TEST_F(LocalPhotoLibraryTest, ADateWithoutOffsetIsReadInTheCalendarsZoneAndAFileWithoutOneTakesItsFileTime) {
    grantAccess();
    const auto [withDate, first] = create(stagedJpeg("a.jpg", 8, 8, "2024:05:01 10:00:00"), "A.JPG");
    ASSERT_TRUE(withDate.success);
    // With no offset in the file, 10:00 is read in the calendar's zone. Here that zone is UTC, so
    // the stored time is 10:00 UTC.
    EXPECT_EQ(library_->fetchAssetsWithLocalIdentifiers({first})[0].creationDate, utc(2024, 5, 1, 10));

    const fs::path plain = stagedBytes("clip.bin", "no metadata here");
    const Date fileTime = utc(2024, 4, 1, 9, 30) + Microseconds(123456);
    // The access time is left untouched (UTIME_OMIT). The modification time is set to fileTime
    // down to 123456000 ns, so the asset's date keeps the 123456 microseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {wholeSecondsSince1970(fileTime), 123456000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);
    const auto [withoutDate, second] = create(plain, "CLIP.BIN");
    ASSERT_TRUE(withoutDate.success);
    const PhotoAsset asset = library_->fetchAssetsWithLocalIdentifiers({second})[0];
    ASSERT_TRUE(asset.creationDate.has_value());
    EXPECT_EQ(*asset.creationDate, fileTime);
    // A file the library cannot read gets zero for its pixel size.
    EXPECT_EQ(asset.pixelWidth, 0);
}

// The adder's capture time stands in only for a file that records no date;
// a file just written (a copy in staging) never dates the asset to the import.
TEST_F(LocalPhotoLibraryTest, AFileWithoutADateTakesTheGivenCaptureTimeAndADateInTheFileWins) {
    grantAccess();
    const Date given = utc(2023, 1, 2, 3, 4, 5);
    struct Case {
        fs::path file;
        PhotoAssetResourceType type;
        Date expected;
    };
    const fs::path movie = staging_ / "C0001.MP4";
    testing::writeMovie(movie, "isom", utc(2024, 5, 1, 9));
    // A movie whose header counts from 1970; one nested far deeper than cameras
    // nest, whose whole movie header still dates it.
    const fs::path from1970 = staging_ / "C0002.MP4";
    // This movie header holds a time counted from 1970, not from 1904. The case below expects the
    // given fallback date, not a date read from this header.
    testing::writeBytes(from1970, testing::movieBytes("isom", testing::movieHeader(0, 1714557600)));
    const fs::path tooDeep = staging_ / "C0003.MOV";
    // The header comes first and is followed by 5000 nested 'trak' boxes. The case below expects
    // the header's date, even though the nesting runs that deep.
    testing::writeBytes(tooDeep,
                        testing::movieBytes("qt  ", testing::joined({testing::movieHeader(0, testing::since1904(utc(2024, 5, 1, 9))),
                                                                     testing::nestedBoxes("trak", 5000)})));
    const Case cases[] = {
        {stagedBytes("DSC00009.ARW", "no metadata here"), PhotoAssetResourceType::photo, given},
        {from1970, PhotoAssetResourceType::video, given},
        {tooDeep, PhotoAssetResourceType::video, utc(2024, 5, 1, 9)},
        {stagedJpeg("DSC00010.JPG", 8, 8, "2024:05:01 10:00:00"), PhotoAssetResourceType::photo, utc(2024, 5, 1, 10)},
        {movie, PhotoAssetResourceType::video, utc(2024, 5, 1, 9)},
    };
    for (const Case& c : cases) {
        auto identifier = std::make_shared<std::string>();
        const ChangeResult result = performAndWait(*library_, [&c, given, identifier](PhotoLibraryChange& change) {
            auto& request = change.creationRequestForAsset();
            // Each case moves its staged file, and each calls setFallbackCreationDate with `given`
            // on the line that follows.
            request.addResource(c.type, c.file, {true, c.file.filename().string()});
            request.setFallbackCreationDate(given);
            *identifier = request.placeholderForCreatedAsset()->localIdentifier;
        });
        ASSERT_TRUE(result.success) << c.file;
        const auto assets = library_->fetchAssetsWithLocalIdentifiers({*identifier});
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].creationDate, c.expected) << c.file;
    }
}

TEST_F(LocalPhotoLibraryTest, MovedFilesLeaveStagingOnlyOnceTheChangeIsCommitted) {
    grantAccess();
    const fs::path jpeg = stagedJpeg("one.jpg", 8, 8, "2024:05:01 10:00:00");
    const fs::path gone = staging_ / "missing.arw";

    // A missing alternate fails the whole change: nothing added, nothing taken.
    const auto [failed, unused] = create(jpeg, "ONE.JPG", {gone}, true);
    ASSERT_FALSE(failed.success);
    EXPECT_EQ(failed.error->code, PhotoLibraryErrorCode::invalidResource);
    EXPECT_TRUE(fs::exists(jpeg));
    EXPECT_THAT(everything(), IsEmpty());
    EXPECT_TRUE(fs::is_empty(libraryFolder() / "Resources"));
    EXPECT_TRUE(fs::is_empty(libraryFolder() / ".incoming"));

    const auto [moved, identifier] = create(jpeg, "ONE.JPG", {}, true);
    ASSERT_TRUE(moved.success);
    // Once a change with a move is committed, the staged file is gone, and the asset owns one
    // stored file.
    EXPECT_FALSE(fs::exists(jpeg));
    EXPECT_EQ(library_->resourceFiles(identifier).size(), 1u);
}

TEST_F(LocalPhotoLibraryTest, ANameFromOutsideNeverShapesWhereTheFileGoes) {
    grantAccess();
    // The original name carries parent-directory parts.
    const auto [result, identifier] = create(stagedJpeg("x.jpg", 8, 8, "2024:05:01 10:00:00"), "../../evil/../x.JPG");
    ASSERT_TRUE(result.success);
    const auto files = library_->resourceFiles(identifier);
    ASSERT_EQ(files.size(), 1u);
    // The stored file is named from the asset's identifier and the resource's position ("0.jpg"),
    // never from the given name. The given name is kept verbatim only as the recorded original
    // filename.
    EXPECT_EQ(files[0].parent_path(), libraryFolder() / "Resources" / identifier);
    EXPECT_EQ(files[0].filename(), "0.jpg");
    EXPECT_EQ(library_->assetResources(library_->fetchAssetsWithLocalIdentifiers({identifier})[0])[0].originalFilename,
              "../../evil/../x.JPG");
}

TEST_F(LocalPhotoLibraryTest, FetchesSelectByInclusiveCreationWindowInLibraryOrder) {
    grantAccess();
    // The assets are added in the order a, b, c, but their dates run a, c, b.
    const std::string a = create(stagedJpeg("a.jpg", 8, 8, "2024:05:01 10:00:00"), "A.JPG").second;
    const std::string b = create(stagedJpeg("b.jpg", 8, 8, "2024:05:03 10:00:00"), "B.JPG").second;
    const std::string c = create(stagedJpeg("c.jpg", 8, 8, "2024:05:02 10:00:00"), "C.JPG").second;

    const auto ids = [](const std::vector<PhotoAsset>& assets) {
        std::vector<std::string> result;
        for (const auto& asset : assets) result.push_back(asset.localIdentifier);
        return result;
    };
    // Both ends of the window are inclusive: a sits exactly at its start and c exactly at its end.
    // Results come in the order the assets were added.
    EXPECT_THAT(ids(library_->fetchAssets({true, PhotoCreationDateRange{utc(2024, 5, 1, 10), utc(2024, 5, 2, 10)}})),
                ElementsAre(a, c));
    EXPECT_THAT(ids(library_->fetchAssets({true, PhotoCreationDateRange{utc(2024, 5, 2, 11), utc(2024, 5, 9)}})), ElementsAre(b));
    // Unknown identifiers are dropped and duplicates are collapsed. Results come in library order
    // (a, c), not in the order they were asked for.
    EXPECT_THAT(ids(library_->fetchAssetsWithLocalIdentifiers({c, "nothing", a, c})), ElementsAre(a, c));
}

TEST_F(LocalPhotoLibraryTest, ADeletionIsConfirmedForItsExactCountAndADeclineChangesNothing) {
    grantAccess();
    const std::string a = create(stagedJpeg("a.jpg", 8, 8, "2024:05:01 10:00:00"), "A.JPG").second;
    const std::string b = create(stagedJpeg("b.jpg", 8, 8, "2024:05:01 11:00:00"), "B.JPG").second;
    const auto deleteBoth = [&](PhotoLibraryChange& change) {
        change.deleteAssets(library_->fetchAssetsWithLocalIdentifiers({a, b}));
    };

    // A declined confirmation fails the change with error 3072 in the photos domain, and both
    // assets remain.
    prompt_->setConfirmsDeletion(false);
    const ChangeResult declined = performAndWait(*library_, deleteBoth);
    ASSERT_FALSE(declined.success);
    EXPECT_EQ(declined.error->domain, PhotoLibraryError::photosErrorDomain);
    EXPECT_EQ(declined.error->code, 3072);
    EXPECT_EQ(everything().size(), 2u);

    prompt_->setConfirmsDeletion(true);
    ASSERT_TRUE(performAndWait(*library_, deleteBoth).success);
    // Each attempt asks for confirmation with the exact count, 2, declined or not.
    EXPECT_THAT(prompt_->deletionQuestions(), ElementsAre(2u, 2u));
    EXPECT_THAT(everything(), IsEmpty());
    EXPECT_TRUE(library_->resourceFiles(a).empty());
    // Deleted files move to Recently Deleted under the asset's identifier, and nothing stays under
    // Resources.
    EXPECT_TRUE(fs::exists(libraryFolder() / "Recently Deleted" / a / "0.jpg"));
    EXPECT_FALSE(fs::exists(libraryFolder() / "Resources" / b));
}

// What an adder keys its files by is kept with each file and selects a fetch,
// however the asset is dated. Keys are data: quotes and brackets select
// nothing but themselves.
TEST_F(LocalPhotoLibraryTest, FilesAreFetchedByTheImportKeysTheyWereAddedUnder) {
    grantAccess();
    // Both keys are meant to test key handling as data. One holds quotes, brackets and SQL text;
    // the other is non-ASCII.
    const std::vector<std::string> strange = {R"(A.JPG|1|"]); DROP TABLE assets;--)", "\u00C9T\u00C9.JPG|2|-"};
    std::string keyed;
    ASSERT_TRUE(performAndWait(*library_, [&](PhotoLibraryChange& change) {
                    auto& request = change.creationRequestForAsset();
                    request.addResource(PhotoAssetResourceType::photo, stagedJpeg("p.jpg", 8, 8, "2024:05:04 10:00:00"),
                                        {false, "P.JPG", strange[0]});
                    request.addResource(PhotoAssetResourceType::alternatePhoto, stagedBytes("p.arw", "raw"),
                                        {false, "P.ARW", strange[1]});
                    keyed = request.placeholderForCreatedAsset()->localIdentifier;
                }).success);
    const std::string plain = create(stagedJpeg("q.jpg", 8, 8, "2024:05:01 10:00:00"), "Q.JPG").second;

    const auto ids = [&](PhotoFetchOptions options) {
        std::vector<std::string> result;
        for (const auto& asset : library_->fetchAssets(options)) result.push_back(asset.localIdentifier);
        return result;
    };
    using Keys = std::vector<std::string>;
    const PhotoCreationDateRange mayFirst{utc(2024, 5, 1), utc(2024, 5, 2)};
    EXPECT_THAT(ids({true, std::nullopt, Keys{strange[1]}}), ElementsAre(keyed)) << "a companion's key finds its asset";
    EXPECT_THAT(ids({true, std::nullopt, Keys{"nothing", strange[0]}}), ElementsAre(keyed));
    // An empty key list matches no asset, unlike nullopt, which does not filter by key at all.
    EXPECT_THAT(ids({true, std::nullopt, Keys{}}), IsEmpty());
    EXPECT_THAT(ids({true, std::nullopt, Keys{"A.JPG|1|"}}), IsEmpty()) << "keys compare whole";
    // The key matches `keyed`, but that asset's date (4 May) lies outside the window, so nothing
    // is returned.
    EXPECT_THAT(ids({true, mayFirst, Keys{strange[0]}}), IsEmpty()) << "every criterion given must hold";
    EXPECT_THAT(ids({true, std::nullopt, std::nullopt}), ElementsAre(keyed, plain));

    // After reopening, every resource still carries its own key, and an asset added without keys
    // shows none.
    library_ = open();
    const auto assets = library_->fetchAssetsWithLocalIdentifiers({keyed, plain});
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_THAT(library_->assetResources(assets[0]),
                ElementsAre(PhotoAssetResource{PhotoAssetResourceType::photo, "P.JPG", strange[0]},
                            PhotoAssetResource{PhotoAssetResourceType::alternatePhoto, "P.ARW", strange[1]}));
    EXPECT_THAT(library_->assetResources(assets[1]), ElementsAre(PhotoAssetResource{PhotoAssetResourceType::photo, "Q.JPG"}));
}

// A key is looked up byte for byte as it was stored, bytes that are not valid
// UTF-8 included: neither their repaired spelling nor another ill-formed byte
// finds the file.
TEST_F(LocalPhotoLibraryTest, KeysThatAreNotValidUTF8AreFoundByTheirOwnBytes) {
    grantAccess();
    // The 0xFF byte makes this key invalid UTF-8.
    const std::string key = "DSC\xff" "0041.JPG|1000|-";
    std::string keyed;
    ASSERT_TRUE(performAndWait(*library_, [&](PhotoLibraryChange& change) {
                    auto& request = change.creationRequestForAsset();
                    request.addResource(PhotoAssetResourceType::photo, stagedJpeg("k.jpg", 8, 8, "2024:05:04 10:00:00"),
                                        {false, "DSC\xff" "0041.JPG", key});
                    keyed = request.placeholderForCreatedAsset()->localIdentifier;
                }).success);
    const auto ids = [&](const std::string& lookedUp) {
        std::vector<std::string> result;
        for (const auto& asset : library_->fetchAssets({true, std::nullopt, std::vector<std::string>{lookedUp}})) {
            result.push_back(asset.localIdentifier);
        }
        return result;
    };
    EXPECT_THAT(ids(key), ElementsAre(keyed));
    // Looking up with 0xFF replaced by the UTF-8 replacement character (EF BF BD) finds nothing.
    // So does looking up with a different invalid byte.
    EXPECT_THAT(ids("DSC\xef\xbf\xbd" "0041.JPG|1000|-"), IsEmpty());
    EXPECT_THAT(ids("DSC\xfe" "0041.JPG|1000|-"), IsEmpty());
    library_ = open();
    EXPECT_THAT(ids(key), ElementsAre(keyed));
}

// A catalogue written before files had import keys opens as it was: its assets
// are fetched by date as before, carry no key, and new ones get theirs.
TEST_F(LocalPhotoLibraryTest, ACatalogueFromBeforeImportKeysOpensWithItsAssets) {
    // The library is closed before its folder is removed, so the catalogue is not open while an
    // older one is written in its place.
    library_.reset();
    fs::remove_all(libraryFolder());
    fs::create_directories(libraryFolder() / "Resources" / "OLD-1");
    std::ofstream(libraryFolder() / "Resources" / "OLD-1" / "0.jpg") << "old bytes";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((libraryFolder() / "Photos.sqlite").c_str(), &db), SQLITE_OK);
    // This schema's resources table has no key column. The single access row uses the stored
    // status codes as they stand.
    const char* before = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE assets (position INTEGER PRIMARY KEY AUTOINCREMENT, local_identifier TEXT NOT NULL UNIQUE,
  creation_date REAL, pixel_width INTEGER NOT NULL, pixel_height INTEGER NOT NULL, media_type INTEGER NOT NULL,
  hidden INTEGER NOT NULL DEFAULT 0, added_at REAL NOT NULL, deleted_at REAL);
CREATE INDEX assets_by_creation_date ON assets(creation_date);
CREATE TABLE resources (asset_position INTEGER NOT NULL REFERENCES assets(position), ordinal INTEGER NOT NULL,
  type INTEGER NOT NULL, original_filename TEXT NOT NULL, stored_name TEXT NOT NULL, PRIMARY KEY (asset_position, ordinal));
CREATE TABLE access (level INTEGER PRIMARY KEY, status INTEGER NOT NULL);
INSERT INTO access VALUES (2, 3);
INSERT INTO assets(local_identifier, creation_date, pixel_width, pixel_height, media_type, added_at)
  VALUES ('OLD-1', 1714557600, 8, 8, 1, 1714557700);
INSERT INTO resources VALUES (1, 0, 1, 'DSC00001.JPG', '0.jpg');
)sql";
    char* message = nullptr;
    const int result = sqlite3_exec(db, before, nullptr, nullptr, &message);
    // The error text is copied before sqlite3_free releases it. The database is closed before the
    // assertion, so it is closed whether exec failed or not.
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << error;

    library_ = open();
    // The stored creation date of OLD-1 lies inside this two-hour window, so a date fetch still
    // finds the old asset after the catalogue is opened.
    const auto found = library_->fetchAssets({true, PhotoCreationDateRange{utc(2024, 5, 1, 9), utc(2024, 5, 1, 11)}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].localIdentifier, "OLD-1");
    EXPECT_THAT(library_->assetResources(found[0]), ElementsAre(PhotoAssetResource{PhotoAssetResourceType::photo, "DSC00001.JPG"}));
    EXPECT_EQ(library_->resourceFiles("OLD-1"), std::vector<fs::path>{libraryFolder() / "Resources" / "OLD-1" / "0.jpg"});
    // Even an empty-string key does not match a file that was stored without any key.
    EXPECT_THAT(library_->fetchAssets({true, std::nullopt, std::vector<std::string>{""}}), IsEmpty())
        << "a file without a key is found by none";

    std::string added;
    ASSERT_TRUE(performAndWait(*library_, [&](PhotoLibraryChange& change) {
                    auto& request = change.creationRequestForAsset();
                    request.addResource(PhotoAssetResourceType::photo, stagedJpeg("n.jpg", 8, 8, "2024:05:01 10:00:00"),
                                        {false, "DSC00002.JPG", "DSC00002.JPG|9|1"});
                    added = request.placeholderForCreatedAsset()->localIdentifier;
                }).success);
    library_ = open();
    const auto byKey = library_->fetchAssets({true, std::nullopt, std::vector<std::string>{"DSC00002.JPG|9|1"}});
    ASSERT_EQ(byKey.size(), 1u);
    EXPECT_EQ(byKey[0].localIdentifier, added);
    // The old asset and the new one are both listed, and the new asset's key is found after a
    // reopen.
    EXPECT_EQ(library_->fetchAssets({true, std::nullopt}).size(), 2u);
}

TEST_F(LocalPhotoLibraryTest, TheCatalogueSurvivesReopening) {
    grantAccess();
    const std::string a = create(stagedJpeg("a.jpg", 32, 16, "2024:05:01 10:00:00"), "A.JPG").second;
    // Pixel width and original filename come back from the catalogue after reopening.
    library_ = open();
    const auto assets = library_->fetchAssetsWithLocalIdentifiers({a});
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].pixelWidth, 32);
    EXPECT_EQ(library_->assetResources(assets[0]).at(0).originalFilename, "A.JPG");
}

TEST_F(LocalPhotoLibraryTest, OpeningTidiesWhatAnInterruptedChangeLeft) {
    grantAccess();
    const std::string kept = create(stagedJpeg("a.jpg", 8, 8, "2024:05:01 10:00:00"), "A.JPG").second;
    const std::string deleted = create(stagedJpeg("b.jpg", 8, 8, "2024:05:01 10:00:00"), "B.JPG").second;
    ASSERT_TRUE(performAndWait(*library_, [&](PhotoLibraryChange& change) {
        change.deleteAssets(library_->fetchAssetsWithLocalIdentifiers({deleted}));
    }).success);
    library_.reset();

    // As if the process died: before a commit, and between a deletion's commit
    // and the move of its files.
    const fs::path resources = libraryFolder() / "Resources";
    // These two folders are left as if a change had been interrupted before its commit. Neither
    // has a catalogue row.
    fs::create_directories(resources / "UNCOMMITTED");
    fs::create_directories(libraryFolder() / ".incoming" / "HALF-PLACED");
    // The deleted asset's files are put back under Resources, as if its deletion had been
    // committed but the files never moved.
    fs::rename(libraryFolder() / "Recently Deleted" / deleted, resources / deleted);

    // Opening removes the uncommitted folder, empties .incoming, and moves the deleted asset's
    // files back into Recently Deleted. The kept asset's file is left untouched.
    library_ = open();
    EXPECT_FALSE(fs::exists(resources / "UNCOMMITTED"));
    EXPECT_TRUE(fs::is_empty(libraryFolder() / ".incoming"));
    EXPECT_TRUE(fs::exists(libraryFolder() / "Recently Deleted" / deleted / "0.jpg"));
    EXPECT_FALSE(fs::exists(resources / deleted));
    EXPECT_EQ(library_->resourceFiles(kept).size(), 1u);
    EXPECT_TRUE(fs::exists(library_->resourceFiles(kept)[0]));
}

}  // namespace
}  // namespace tavo
