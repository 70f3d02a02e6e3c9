/*
 * Tests how the Photos destination reconciles camera assets against a scripted photo library. A
 * reconcile first fetches one creation-date window, 26 h either side of the assets' captures and
 * with hidden items included, and then fetches items by the import keys of every asset. An item
 * under an asset's key is an exact match; so is the same whole name inside the window. A probable
 * match is the same dimensions within two seconds under a name that is not camera-style. The
 * fixture sets the current time zone to the camera clock's zone, so the keys built by keyOf agree
 * with the ones the destination derives. Other tests check the key format directly, the pure
 * matchLibraryItems function and the camera-style name pattern, and the assertions read the
 * library's recorded fetches and the "photos" log lines.
 */
#include "PhotosDestination/CameraStyleName.hpp"
#include "PhotosDestination/LibraryMatching.hpp"
#include "PhotosDestination/PhotosDateText.hpp"
#include "TavoCore/ImportKey.hpp"
#include "PhotosDestination/tests/PhotosTestSupport.hpp"
#include "tests/support/ForwardingDestination.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <set>

namespace tavo {
namespace {

using testing::cameraAsset;
using testing::libraryPhoto;
using testing::named;
using testing::utcDate;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// A UTC instant. In Berlin in May (UTC+2) it reads 12:00, which is why keys built from it end in
// 20240501T120000.
const Date kReconcileCapture = utcDate(2024, 5, 1, 10);
// Equals libraryPhoto's default 600×400, so assets given kSize can make probable matches against
// default-sized library photos.
const PixelSize kSize{600, 400};

// The camera's clock reads Berlin time; the computer is there too.
const Calendar kCameraClock("Europe/Berlin");

// Every test here runs with Berlin as the current zone, and the zone is cleared again afterwards.
class PhotosReconcileTest : public testing::PhotosDestinationFixture {
protected:
    // The base setup runs first, so the destination and library exist before the zone is set. The
    // zone is set so that the destination reads capture dates as the same wall-clock time that
    // keyOf computes with kCameraClock.
    void SetUp() override {
        PhotosDestinationFixture::SetUp();
        Calendar::setCurrentTimeZone(kCameraClock.timeZoneIdentifier());
    }
    void TearDown() override {
        // Clearing the override keeps Berlin from leaking into later tests, including ones that
        // set their own zone in a loop.
        Calendar::setCurrentTimeZone(std::nullopt);
        PhotosDestinationFixture::TearDown();
    }

    // Always reconciles as testCamera with an empty third argument, so every key the destination
    // looks up carries kTestCameraKeyField.
    DestinationMatches reconcile(const std::vector<CameraAsset>& assets) {
        return destination_->reconcile(assets, testing::testCamera(), {});
    }

    // Builds the expected value for an exact match, so whole matches can be compared with
    // EXPECT_EQ.
    static DestinationMatch exact(const std::string& id, const std::string& detail) {
        return DestinationMatch{DestinationMatch::Confidence::exact, id, detail};
    }
    // The probable counterpart of exact.
    static DestinationMatch probable(const std::string& id, const std::string& detail) {
        return DestinationMatch{DestinationMatch::Confidence::probable, id, detail};
    }
};

// The key of a test camera's file as the destination gives it to the library.
std::string keyOf(const std::string& filename, std::optional<Date> capture, std::int64_t bytes = 1000,
                  const std::string& cameraField = testing::kTestCameraKeyField) {
    // "-" is the clock field for an asset with no capture date, as in the importKey format.
    std::string clock = "-";
    if (capture) {
        const DateComponents at = kCameraClock.components(*capture);
        // Formats the Berlin wall-clock reading as YYYYMMDDTHHMMSS. For example, kReconcileCapture
        // gives 20240501T120000. Every component is dereferenced, so components() must fill each
        // field it reads.
        clock = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", *at.year, *at.month, *at.day, *at.hour, *at.minute, *at.second);
    }
    // The default of 1000 bytes equals the fixed size cameraAsset gives every asset, so default
    // keys name a file of the same size.
    return testing::importKey(cameraField, filename, clock, bytes);
}

// Unlike named, each resource built here carries an import key, which makes the item one that
// Pictavo added.
std::vector<PhotoAssetResource> keyed(std::initializer_list<std::pair<const char*, std::string>> resources) {
    std::vector<PhotoAssetResource> result;
    for (const auto& [name, key] : resources) result.push_back(PhotoAssetResource{PhotoAssetResourceType::photo, name, key});
    return result;
}

TEST_F(PhotosReconcileTest, WithoutCaptureDatesOnlyTheFilesPictavoAddedAreLookedUp) {
    // An empty batch makes no fetch at all and logs the skip.
    EXPECT_THAT(reconcile({}), IsEmpty());
    EXPECT_TRUE(logged(SystemLogType::info, "Reconcile of 0 assets skipped: none has a capture date to search by"));
    EXPECT_THAT(library_->fetches(), IsEmpty());

    // Same name, but not added under this file's key: there is no window to
    // judge it by, so it is not taken for the camera file.
    library_->addAsset(libraryPhoto("L1", kReconcileCapture), named({"DSC01234.JPG"}));
    // The asset has no date, so no window is fetched, and the same-named L1 is not reached by
    // name.
    EXPECT_THAT(reconcile({cameraAsset("a", "DSC01234.JPG", std::nullopt)}), IsEmpty());
    EXPECT_TRUE(logged(SystemLogType::info, "Reconciling 1 assets against the files Pictavo added to Photos only: none has "
                                            "a capture date to search by"));
    // The only fetch is by key: hidden items are included, no date range is given, and the one key
    // has "-" for its clock.
    ASSERT_EQ(library_->fetches().size(), 1u);
    EXPECT_EQ(library_->fetches()[0],
              (PhotoFetchOptions{true, std::nullopt, std::vector<std::string>{keyOf("DSC01234.JPG", std::nullopt)}}));
}

TEST_F(PhotosReconcileTest, FetchesOneWindowWithHiddenAssetsAndLogsIt) {
    reconcile({cameraAsset("a", "A.JPG", kReconcileCapture + 1h), cameraAsset("b", "B.JPG", kReconcileCapture),
               cameraAsset("c", "C.JPG", std::nullopt)});
    // Two fetches in order: the date window first, then the keys.
    ASSERT_EQ(library_->fetches().size(), 2u);
    const PhotoFetchOptions options = library_->fetches()[0];
    EXPECT_TRUE(options.includeHiddenAssets);
    EXPECT_FALSE(options.importKeys.has_value());
    ASSERT_TRUE(options.creationDateRange.has_value());
    // The window runs from the earliest capture minus 26 h to the latest plus 26 h. The undated
    // C.JPG does not widen it.
    EXPECT_EQ(options.creationDateRange->earliest, kReconcileCapture - 26h);
    EXPECT_EQ(options.creationDateRange->latest, kReconcileCapture + 1h + 26h);
    // Then the files Pictavo added under the assets' keys, whatever their dates.
    EXPECT_EQ(library_->fetches()[1],
              (PhotoFetchOptions{true, std::nullopt,
                                 std::vector<std::string>{keyOf("A.JPG", kReconcileCapture + 1h), keyOf("B.JPG", kReconcileCapture),
                                                          keyOf("C.JPG", std::nullopt)}}));
    // Capture times are logged in UTC (+0000) even though the current zone is Berlin.
    EXPECT_TRUE(logged(SystemLogType::info, "Reconciling 3 assets against Photos: captures from 2024-05-01 10:00:00 +0000 "
                                            "to 2024-05-01 11:00:00 +0000, window ±26 h"));
    // Only fragments are checked because the lines end with elapsed times that vary.
    EXPECT_TRUE(loggedFragment("Photos window held 0 items, read in "));
    EXPECT_TRUE(loggedFragment("; 0 of 3 assets matched (0 exact, 0 probable) in "));
}

TEST_F(PhotosReconcileTest, AnExactMatchIsTheNameWithinTwentySixHours) {
    // +25 h lies inside the window. The lowercase name still matches the asset's uppercase one, so
    // name comparison ignores case.
    library_->addAsset(libraryPhoto("NEXT-DAY", kReconcileCapture + 25h), named({"dsc01234.jpg"}));
    // Exactly −26 h still matches, so the window's edge is inclusive.
    library_->addAsset(libraryPhoto("EDGE", kReconcileCapture - 26h), named({"DSC00002.JPG"}));
    // +27 h falls outside the window, so asset c gets no match.
    library_->addAsset(libraryPhoto("TOO-LATE", kReconcileCapture + 27h), named({"DSC00003.JPG"}));
    const auto matches = reconcile({cameraAsset("a", "DSC01234.JPG", kReconcileCapture), cameraAsset("b", "DSC00002.JPG", kReconcileCapture),
                                    cameraAsset("c", "DSC00003.JPG", kReconcileCapture)});
    EXPECT_EQ(matches.size(), 2u);
    // The detail gives the asset's filename as listed and the library item's creation date, not
    // the camera's.
    EXPECT_EQ(matches.at("a"),
              exact("NEXT-DAY", "DSC01234.JPG is already in Photos (captured " + userDateDescription(kReconcileCapture + 25h) + ")"));
    EXPECT_EQ(matches.at("b").externalIdentifier, "EDGE");
    EXPECT_FALSE(matches.contains("c"));
    // Each exact match is also logged at debug level with its detail.
    EXPECT_TRUE(logged(SystemLogType::debug, "DSC01234.JPG: exact match NEXT-DAY: " + matches.at("a").detail));
    EXPECT_TRUE(loggedFragment("; 2 of 3 assets matched (2 exact, 0 probable) in "));
}

// A file Pictavo added is found by its key whatever date the library gave it:
// the file's own (days from the camera's), or the import moment. Only the
// same name, size and capture second is that key.
TEST_F(PhotosReconcileTest, FilesPictavoAddedAreFoundByTheirKeyWhateverTheirDate) {
    // Forty days after capture, far outside any window, so only the key fetch can find these
    // items.
    const Date importMoment = kReconcileCapture + 24h * 40;
    // One item carries two keyed resources. The ARW's key names a capture one second later, and
    // that key alone finds the raw asset.
    library_->addAsset(libraryPhoto("OWN-DATE", kReconcileCapture + 72h),
                       keyed({{"DSC00001.JPG", keyOf("DSC00001.JPG", kReconcileCapture)},
                              {"DSC00001.ARW", keyOf("DSC00001.ARW", kReconcileCapture + 1s)}}));
    library_->addAsset(libraryPhoto("UNDATED", importMoment), keyed({{"C0002.MP4", keyOf("C0002.MP4", std::nullopt)}}));
    // Its key names a capture 72 h earlier than the asset's, and the item lies outside the window
    // too, so it is found by neither route.
    library_->addAsset(libraryPhoto("ANOTHER-SHOT", kReconcileCapture - 72h),
                       keyed({{"DSC00003.JPG", keyOf("DSC00003.JPG", kReconcileCapture - 72h)}}));
    // The key says 999 bytes against the asset's 1000, so the key differs.
    library_->addAsset(libraryPhoto("OTHER-SIZE", kReconcileCapture + 72h),
                       keyed({{"DSC00004.JPG", keyOf("DSC00004.JPG", kReconcileCapture, 999)}}));
    // No key, and outside the window at +72 h, so it is unreachable.
    library_->addAsset(libraryPhoto("NO-KEY", kReconcileCapture + 72h), named({"DSC00005.JPG"}));
    const auto matches = reconcile({
        cameraAsset("jpeg", "dsc00001.jpg", kReconcileCapture, kSize),
        cameraAsset("raw", "DSC00001.ARW", kReconcileCapture + 1s, kSize, std::nullopt),
        cameraAsset("undated", "C0002.MP4", std::nullopt),
        cameraAsset("another-shot", "DSC00003.JPG", kReconcileCapture, kSize),
        cameraAsset("other-size", "DSC00004.JPG", kReconcileCapture, kSize),
        cameraAsset("no-key", "DSC00005.JPG", kReconcileCapture, kSize),
    });
    // The asset's lowercase name still meets the key: keys uppercase the name, as the key-format
    // test shows.
    EXPECT_EQ(matches.at("jpeg"),
              exact("OWN-DATE", "dsc00001.jpg is already in Photos (captured " + userDateDescription(kReconcileCapture + 72h) + ")"));
    EXPECT_EQ(matches.at("raw").externalIdentifier, "OWN-DATE") << "a companion is found by its own key";
    EXPECT_EQ(matches.at("undated"),
              exact("UNDATED", "C0002.MP4 is already in Photos (captured " + userDateDescription(importMoment) + ")"));
    EXPECT_FALSE(matches.contains("another-shot"));
    EXPECT_FALSE(matches.contains("other-size"));
    EXPECT_FALSE(matches.contains("no-key"));
    // Three matches: jpeg, raw and undated.
    EXPECT_TRUE(loggedFragment("; 3 of 6 assets matched (3 exact, 0 probable) in "));
    // OWN-DATE is counted once although two of its resources carry keys.
    EXPECT_TRUE(logged(SystemLogType::debug, "Photos holds 2 items that Pictavo added under the keys of these 6 assets"));
}

TEST_F(PhotosReconcileTest, TheFileAddedUnderTheKeyOutranksTheSameNameEarlierInTheWindow) {
    // Listed first and in the window, but it is only a name match.
    library_->addAsset(libraryPhoto("SAME-NAME", kReconcileCapture), named({"DSC00001.JPG"}));
    library_->addAsset(libraryPhoto("OURS", kReconcileCapture + 1s), keyed({{"DSC00001.JPG", keyOf("DSC00001.JPG", kReconcileCapture)}}));
    const auto matches = reconcile({cameraAsset("a", "DSC00001.JPG", kReconcileCapture, kSize)});
    // The keyed item wins over the earlier same-named item.
    EXPECT_EQ(matches.at("a").externalIdentifier, "OURS");
}

// Two bodies of one model with unset clocks, shooting clips of one fixed size:
// the other body's C0001.MP4 is not this camera's. Keys written before they
// named the camera (NAME|bytes|second) match nothing; such files are found by
// the window as before.
TEST_F(PhotosReconcileTest, OnlyThisCamerasKeysFindItsFilesAndKeysOfTheFirstFormFindNone) {
    const Date importMoment = kReconcileCapture + 24h * 40;
    // Its key's serial reads "4 3", not the test camera's "4 2".
    library_->addAsset(libraryPhoto("OTHER-BODY", importMoment),
                       keyed({{"C0001.MP4", keyOf("C0001.MP4", std::nullopt, 1000, "Testa%7CT-1%7CS/N%204%203")}}));
    library_->addAsset(libraryPhoto("MINE", importMoment), keyed({{"C0002.MP4", keyOf("C0002.MP4", std::nullopt)}}));
    // An old-form key with no "v2" and no camera field. The item lies outside the window, so
    // nothing finds it.
    library_->addAsset(libraryPhoto("FIRST-FORM", importMoment), keyed({{"C0003.MP4", "C0003.MP4|1000|-"}}));
    library_->addAsset(libraryPhoto("FIRST-FORM-IN-WINDOW", kReconcileCapture + 1h),
                       keyed({{"DSC00004.JPG", "DSC00004.JPG|1000|" + std::to_string(wholeSecondsSince1970(kReconcileCapture))}}));
    const auto matches = reconcile({cameraAsset("other", "C0001.MP4", std::nullopt), cameraAsset("mine", "C0002.MP4", std::nullopt),
                                    cameraAsset("first-form", "C0003.MP4", std::nullopt),
                                    cameraAsset("in-window", "DSC00004.JPG", kReconcileCapture)});
    // Same model, name and size, but the key belongs to the other body.
    EXPECT_FALSE(matches.contains("other"));
    EXPECT_EQ(matches.at("mine").externalIdentifier, "MINE");
    EXPECT_FALSE(matches.contains("first-form"));
    EXPECT_EQ(matches.at("in-window").externalIdentifier, "FIRST-FORM-IN-WINDOW");

}

// An item Pictavo added under a key is the file that key names: another
// camera's file of the same name, a same-named file of other size, or one
// shot two hours later is not this camera file, though its date lies well
// inside the window. Items that carry no key of the current form (added by
// other means) are still matched by name, and by size and time.
TEST_F(PhotosReconcileTest, AnItemUnderAnotherFilesKeyIsNeverThisFileButAnUnkeyedOneStillIs) {
    // The same key field as the test camera except for the serial, which is "4 3".
    const std::string otherCamera = "Testa%7CT-1%7CS/N%204%203";
    // Same name and second, but the key belongs to another camera.
    library_->addAsset(libraryPhoto("OTHER-CAMERA", kReconcileCapture),
                       keyed({{"DSC00001.JPG", keyOf("DSC00001.JPG", kReconcileCapture, 1000, otherCamera)}}));
    library_->addAsset(libraryPhoto("OTHER-SIZE", kReconcileCapture),
                       keyed({{"DSC00002.JPG", keyOf("DSC00002.JPG", kReconcileCapture, 999)}}));
    library_->addAsset(libraryPhoto("TWO-HOURS-LATER", kReconcileCapture + 2h),
                       keyed({{"DSC00003.JPG", keyOf("DSC00003.JPG", kReconcileCapture + 2h)}}));
    // Unkeyed and two hours off, yet within the window and with the same name, so it matches
    // exactly.
    library_->addAsset(libraryPhoto("BY-HAND", kReconcileCapture + 2h), named({"DSC00004.JPG"}));
    // Same dimensions and second under a name no camera gives: only the
    // unkeyed one may be this photo, renamed.
    library_->addAsset(libraryPhoto("KEYED-RENAMED", kReconcileCapture + 3h),
                       keyed({{"Holiday.jpg", keyOf("Holiday.jpg", kReconcileCapture + 3h, 1000, otherCamera)}}));
    library_->addAsset(libraryPhoto("RENAMED", kReconcileCapture + 3h), named({"Holiday 2.jpg"}));

    const auto matches = reconcile({
        cameraAsset("other-camera", "DSC00001.JPG", kReconcileCapture, kSize),
        cameraAsset("other-size", "DSC00002.JPG", kReconcileCapture, kSize),
        cameraAsset("other-time", "DSC00003.JPG", kReconcileCapture, kSize),
        cameraAsset("by-hand", "DSC00004.JPG", kReconcileCapture, kSize),
        cameraAsset("renamed", "DSC00005.JPG", kReconcileCapture + 3h, kSize),
    });
    EXPECT_FALSE(matches.contains("other-camera"));
    EXPECT_FALSE(matches.contains("other-size"));
    EXPECT_FALSE(matches.contains("other-time"));
    // The detail shows the item's creation date (+2 h), not the asset's.
    EXPECT_EQ(matches.at("by-hand"),
              exact("BY-HAND", "DSC00004.JPG is already in Photos (captured " + userDateDescription(kReconcileCapture + 2h) + ")"));
    ASSERT_TRUE(matches.contains("renamed"));
    // A name match is impossible here, so only the size-and-time rule applies.
    EXPECT_EQ(matches.at("renamed").confidence, DestinationMatch::Confidence::probable);
    EXPECT_EQ(matches.at("renamed").externalIdentifier, "RENAMED");
}

// The key's time is the camera's clock reading as the card listed it. 02:10
// on the night Berlin's clocks spring forward is no local time there (the
// capture date it names reads 03:10), yet it is what the camera said, and the
// key keeps it whatever zone the computer is in when it asks.
TEST_F(PhotosReconcileTest, TheKeysTimeIsTheReadingAsListedEvenInsideADaylightSavingGap) {
    // A Berlin wall-clock reading inside the spring-forward gap, with its last component left
    // unset.
    const DateComponents gap{2024, 3, 31, 2, 10, 0, std::nullopt};
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        // Each pass asks from a different current zone. TearDown clears whichever is left.
        Calendar::setCurrentTimeZone(zone);
        // The capture date depends on the zone that turns the reading into an instant, so the
        // three passes give different instants.
        CameraAsset listed = cameraAsset("a", "DSC00001.ARW", Calendar::current().date(gap));
        // The listed reading is set explicitly, and the key takes its time from it, so all three
        // zones yield the same key.
        listed.cameraClock = gap;
        EXPECT_EQ(importKey(listed, testing::testCamera()), "v2|Testa%7CT-1%7CS/N%204%202|DSC00001.ARW|1000|20240331T021000");
    }
}

// A destination wrapped the ordinary way, forwarding what it overrides: the
// camera reaches the photo library through it, so a clip Pictavo added
// undated is found by its key and not imported again.
TEST_F(PhotosReconcileTest, AWrapperThatForwardsReconcileStillFindsFilesByTheirKey) {
    // Forty days later, outside any window, so only the key lookup can find the clip.
    const Date importMoment = kReconcileCapture + 24h * 40;
    library_->addAsset(libraryPhoto("CLIP", importMoment), keyed({{"C0001.MP4", keyOf("C0001.MP4", std::nullopt)}}));
    // Wraps the fixture's destination, and the call below goes through the wrapper.
    testing::ForwardingDestination wrapper(destination_);
    const auto matches = wrapper.reconcile({cameraAsset("clip", "C0001.MP4", std::nullopt)}, testing::testCamera(), {});
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches.at("clip").externalIdentifier, "CLIP");
}

// The key's camera and name are fields of their own: a "|" in either, or a
// name spelling the escape, forges no other key; the time is the camera's own
// clock reading, and names of any bytes give ASCII keys.
TEST_F(PhotosReconcileTest, ImportKeysKeepEveryFieldApart) {
    const CameraIdentity camera = testing::testCamera();
    // In Berlin the capture reads 12:00, and the name is uppercased in the key.
    EXPECT_EQ(importKey(cameraAsset("a", "dsc00001.jpg", kReconcileCapture), camera),
              "v2|Testa%7CT-1%7CS/N%204%202|DSC00001.JPG|1000|20240501T120000");
    // With no byte count and no date, both trailing fields are "-".
    EXPECT_EQ(importKey(CameraAsset(CameraAsset::ID{"b"}, std::nullopt, "C0001.MP4", std::nullopt, std::nullopt, std::nullopt),
                              camera),
              "v2|Testa%7CT-1%7CS/N%204%202|C0001.MP4|-|-");
    // The name holds a byte that is not printable ASCII. The key must still consist of printable
    // ASCII with no spaces.
    const std::string invalid = importKey(cameraAsset("c", "DSC\xff" "1.JPG", std::nullopt), camera);
    EXPECT_TRUE(std::all_of(invalid.begin(), invalid.end(), [](char c) { return c > 0x20 && c < 0x7F; })) << invalid;

    // Joined without escaping, these camera and name pairs would run into each other. The rows
    // that spell "%7C" literally check that the escape form itself is escaped.
    const std::pair<CameraIdentity, const char*> lookalikes[] = {
        {CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("X")}, "Y|Z.JPG"},
        {CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("X|Y")}, "Z.JPG"},
        {CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("X%7CY")}, "Z.JPG"},
        {CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("X")}, "Y%7CZ.JPG"},
        {CameraIdentity{"V|M", "", HardwareIdentifier::serialNumber("X")}, "Y|Z.JPG"},
    };
    std::set<std::string> keys;
    for (const auto& [identity, name] : lookalikes) keys.insert(importKey(cameraAsset("d", name, kReconcileCapture), identity));
    // Five distinct keys means no pair forged another pair's key.
    EXPECT_EQ(keys.size(), std::size(lookalikes));
}

TEST_F(PhotosReconcileTest, TheWholeNameCountsExtensionIncluded) {
    library_->addAsset(libraryPhoto("JPEG-ONLY", kReconcileCapture), named({"DSC01234.JPG"}));
    // PAIR carries a JPG and an ARW resource, and any resource name can match.
    library_->addAsset(libraryPhoto("PAIR", kReconcileCapture), named({"DSC05678.JPG", "DSC05678.ARW"}));
    const auto matches = reconcile({cameraAsset("raw1", "DSC01234.ARW", kReconcileCapture, kSize),
                                    cameraAsset("raw2", "DSC05678.ARW", kReconcileCapture, kSize)});
    // The same stem with a different extension is no match.
    EXPECT_FALSE(matches.contains("raw1"));
    EXPECT_EQ(matches.at("raw2").externalIdentifier, "PAIR");
}

TEST_F(PhotosReconcileTest, AnAssetWithoutCaptureDateMatchesByNameAlone) {
    // The other asset's capture date sets the window.
    library_->addAsset(libraryPhoto("DATED", kReconcileCapture + 30h), named({"DSC00002.JPG"}));
    const auto matches = reconcile({cameraAsset("a", "DSC00002.JPG", std::nullopt), cameraAsset("b", "X.JPG", kReconcileCapture + 20h)});
    // The undated asset matches by name within the window the other asset set.
    EXPECT_EQ(matches.at("a").externalIdentifier, "DATED");
}

TEST_F(PhotosReconcileTest, ProbableMatchesAreSameSizeWithinTwoSecondsUnderNoCameraName) {
    // Same time and size, but a camera-style name, so it is not a probable candidate.
    library_->addAsset(libraryPhoto("CAMERA", kReconcileCapture + 1500ms), named({"IMG_0001.HEIC"}));
    // 1.5 s off, same default 600×400, and a non-camera name, so it is a probable candidate.
    library_->addAsset(libraryPhoto("EXPORT", kReconcileCapture + 1500ms), named({"Export 1.jpg"}));
    const auto matches = reconcile({cameraAsset("a", "DSC05555.JPG", kReconcileCapture, kSize)});
    // The detail shows the library name uppercased.
    EXPECT_EQ(matches.at("a"), probable("EXPORT", "Photos has EXPORT 1.JPG with the same dimensions and capture time as "
                                                  "DSC05555.JPG, under a different name"));
    // The logged tally counts probable matches separately.
    EXPECT_TRUE(loggedFragment("(0 exact, 1 probable)"));
}

TEST_F(PhotosReconcileTest, ProbableBoundariesAndRefusals) {
    // Exactly 2 s off, so the two-second limit is inclusive.
    library_->addAsset(libraryPhoto("AT-TWO", kReconcileCapture + 2s), named({"Edited.jpg"}));
    // Swapped dimensions. The rotated asset also sits 10 s away from it.
    library_->addAsset(libraryPhoto("ROTATED", kReconcileCapture, 400, 600), named({"Rotated.jpg"}));
    // No resources at all, so there is no name to judge. It can still be a probable match.
    library_->addAsset(libraryPhoto("NAMELESS", kReconcileCapture - 1s, 300, 200), {});
    // 2.5 s off, past the limit.
    library_->addAsset(libraryPhoto("LATE", kReconcileCapture + 2500ms, 800, 600), named({"Late.jpg"}));
    // A video of matching size and time. Videos get no probable match.
    library_->addAsset(libraryPhoto("CLIP", kReconcileCapture, 1920, 1080, PhotoAssetMediaType::video), named({"Clip.mov"}));
    const auto matches = reconcile({
        cameraAsset("edge", "DSC00001.JPG", kReconcileCapture, PixelSize{600, 400}),
        cameraAsset("rotated", "DSC00002.JPG", kReconcileCapture + 10s, PixelSize{600, 400}),
        cameraAsset("nameless", "DSC00003.JPG", kReconcileCapture, PixelSize{300, 200}),
        cameraAsset("late", "DSC00004.JPG", kReconcileCapture, PixelSize{800, 600}),
        cameraAsset("video", "C0001.MP4", kReconcileCapture, PixelSize{1920, 1080}),
        cameraAsset("unsized", "DSC00005.JPG", kReconcileCapture),
        cameraAsset("unknown", "DSC00006.XYZ", kReconcileCapture, PixelSize{300, 200}),
    });
    EXPECT_EQ(matches.at("edge").externalIdentifier, "AT-TWO");
    EXPECT_FALSE(matches.contains("rotated"));
    // With no name on the item, the detail says "an item".
    EXPECT_EQ(matches.at("nameless"),
              probable("NAMELESS", "Photos has an item with the same dimensions and capture time as DSC00003.JPG, under a "
                                   "different name"));
    EXPECT_FALSE(matches.contains("late"));
    EXPECT_FALSE(matches.contains("video"));
    // An asset with no pixel size gets no probable match.
    EXPECT_FALSE(matches.contains("unsized"));
    // The .XYZ name gets no probable match, even though NAMELESS fits its size and time.
    EXPECT_FALSE(matches.contains("unknown"));
}

TEST_F(PhotosReconcileTest, AnExactlyMatchedItemIsNobodysProbableMatchButVideosStillMatchByName) {
    // Matched exactly by a. Its second, non-camera name must not also make it b's probable match.
    library_->addAsset(libraryPhoto("CLAIMED", kReconcileCapture), named({"DSC00001.JPG", "Holiday.jpg"}));
    library_->addAsset(libraryPhoto("MOVIE", kReconcileCapture, 1920, 1080, PhotoAssetMediaType::video), named({"C0001.MP4"}));
    const auto matches = reconcile({cameraAsset("a", "DSC00001.JPG", kReconcileCapture, kSize),
                                    cameraAsset("b", "DSC00002.JPG", kReconcileCapture, kSize),
                                    cameraAsset("v", "C0001.MP4", kReconcileCapture, PixelSize{1920, 1080})});
    EXPECT_EQ(matches.at("a").confidence, DestinationMatch::Confidence::exact);
    // b has CLAIMED's size and time, but an exactly matched item is excluded from the probable
    // pass.
    EXPECT_FALSE(matches.contains("b"));
    // The video is matched by name even though videos get no probable match.
    EXPECT_EQ(matches.at("v"), exact("MOVIE", "C0001.MP4 is already in Photos (captured " + userDateDescription(kReconcileCapture) + ")"));
}

TEST_F(PhotosReconcileTest, HiddenItemsMatchAndTheFirstListedWinsInBothPasses) {
    // Hidden, and listed before SECOND under the same name.
    library_->addAsset(libraryPhoto("HIDDEN", kReconcileCapture, 600, 400, PhotoAssetMediaType::image, true), named({"DSC00001.JPG"}));
    library_->addAsset(libraryPhoto("SECOND", kReconcileCapture), named({"DSC00001.JPG"}));
    // Listed first but 1 s off, while SECOND-P is at the exact second. The first listed wins, not
    // the nearest in time.
    library_->addAsset(libraryPhoto("FIRST-P", kReconcileCapture + 1s, 30, 20), named({"a.png"}));
    library_->addAsset(libraryPhoto("SECOND-P", kReconcileCapture, 30, 20), named({"b.png"}));
    const auto matches = reconcile({cameraAsset("a", "DSC00001.JPG", kReconcileCapture, kSize),
                                    cameraAsset("b", "DSC00009.JPG", kReconcileCapture, PixelSize{30, 20}),
                                    cameraAsset("c", "DSC00010.JPG", kReconcileCapture, PixelSize{30, 20})});
    // The hidden item is found, which relies on the fetch including hidden assets.
    EXPECT_EQ(matches.at("a").externalIdentifier, "HIDDEN");
    // Probable matches are not claimed: two assets may share one.
    EXPECT_EQ(matches.at("b").externalIdentifier, "FIRST-P");
    EXPECT_EQ(matches.at("c").externalIdentifier, "FIRST-P");
}

TEST(LibraryMatchingTest, AnUndatedItemMatchesByNameWithAnUnknownDate) {
    // An item with no creation date; its fields follow LibraryItem's aggregate order.
    const std::vector<LibraryItem> items = {LibraryItem{"U", std::nullopt, 10, 10, false, {"DSC00001.JPG"}}};
    const auto matches = matchLibraryItems({testing::cameraAsset("a", "dsc00001.jpg", kReconcileCapture, PixelSize{10, 10})}, items,
                                           [](Date) { return std::string("never"); });
    EXPECT_EQ(matches.at("a").detail, "dsc00001.jpg is already in Photos (captured unknown date)");
}

TEST(CameraStyleNameTest, FollowsTheCameraPattern) {
    // Judging by the cases, a camera-style name is a letter or underscore prefix, four to seven
    // digits (non-ASCII letters and digits included) and an extension. Suffixes such as "-2",
    // IMG_E, a missing extension and too few or too many digits are refused.
    const std::pair<const char*, bool> cases[] = {
        {"DSC01234.ARW", true},    {"_DSC1234.JPG", true},     {"IMG_1234.HEIC", true},  {"C0001.MP4", true},
        {"0001234.JPG", true},     {"ÉTÉ1234.JPG", true},      {"DSC١٢٣٤.JPG", true},    {"IMG_E1234.JPG", false},
        {"DSC01234-2.JPG", false}, {"PHOTO.JPG", false},       {"DSC12345", false},      {"DSC123.JPG", false},
        {"DSC01234567.JPG", false}, {"EXPORT 1.JPG", false},   {".JPG", false},          {"AB-1234.JPG", false},
    };
    // Each failure is reported with the name that caused it.
    for (const auto& [name, expected] : cases) EXPECT_EQ(isCameraStyleName(name), expected) << name;
}

}  // namespace
}  // namespace tavo
