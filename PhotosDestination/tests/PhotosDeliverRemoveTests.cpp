/*
 * Checks deliver and remove against the scripted library. Deliver must turn one staged file, and
 * any alternates, into a single library asset named and keyed after the camera's files. It must
 * copy or move as told, refuse unknown media before touching the library, and turn the library's
 * refusals into delivery errors. Remove looks up each reference first and deletes only items whose
 * filename still matches. The user confirms the count, and a decline or any other failure leaves
 * the library as it was.
 */
#include "PhotosDestination/tests/PhotosTestSupport.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::cameraAsset;
using testing::libraryPhoto;
using testing::named;
using testing::utcDate;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The capture instant is given in UTC; what a file records as its local time depends on the zone
// set in SetUp.
const Date kCapture = utcDate(2024, 5, 1, 10);

class PhotosDeliverTest : public testing::PhotosDestinationFixture {
protected:
    void SetUp() override {
        PhotosDestinationFixture::SetUp();
        // The camera's clock, like the computer, reads Berlin time.
        Calendar::setCurrentTimeZone("Europe/Berlin");
        staging_ = root_ / "staging";
        fs::create_directories(staging_);
    }

    fs::path staged(const std::string& name) {
        const fs::path file = staging_ / name;
        // Each staged file holds distinct text, so two files never share contents; the text is no
        // valid image and carries no date of its own.
        std::ofstream(file, std::ios::binary) << "bytes of " << name;
        return file;
    }

    void TearDown() override {
        Calendar::setCurrentTimeZone(std::nullopt);
        PhotosDestinationFixture::TearDown();
    }

    fs::path staging_;
};

TEST_F(PhotosDeliverTest, APhotoAndItsRawBecomeOneAssetNamedAfterTheCameraFiles) {
    const fs::path heif = staged("staged-primary.heic");
    const fs::path raw = staged("DSC00001.ARW");
    // The staged file's name differs from the camera's, which shows the stored resource takes its
    // name from the camera asset.
    const auto asset = cameraAsset("a", "DSC00001.HEIC", kCapture);
    // The raw's camera name arrives in lower case, yet it is stored and keyed as DSC00001.ARW.
    const auto rawAsset = cameraAsset("r", "dsc00001.arw", kCapture + std::chrono::seconds(1));
    const DeliveryReceipt receipt =
        destination_->deliver(heif, asset, DeliveryOptions{false, {raw}, {rawAsset}, testing::testCamera()}, {});

    // Each file keeps the key of its camera and of what the camera said of it:
    // name, size and capture time as the camera's clock read it.
    const std::string heifKey = testing::importKey(testing::kTestCameraKeyField, "DSC00001.HEIC", "20240501T120000");
    const std::string rawKey = testing::importKey(testing::kTestCameraKeyField, "DSC00001.ARW", "20240501T120001");
    ASSERT_EQ(library_->assets().size(), 1u);
    const auto stored = library_->assets()[0];
    EXPECT_EQ(stored.asset.localIdentifier, receipt.externalIdentifier);
    // Both files land in one asset in delivery order: the primary as photo, the raw as alternate
    // photo.
    EXPECT_THAT(stored.resources,
                ElementsAre(PhotoAssetResource{PhotoAssetResourceType::photo, "DSC00001.HEIC", heifKey},
                            PhotoAssetResource{PhotoAssetResourceType::alternatePhoto, "DSC00001.ARW", rawKey}));
    // addedResources records what deliver passed to the library; the first option field false
    // means copy, matching DeliveryOptions' false.
    ASSERT_EQ(stored.addedResources.size(), 2u);
    EXPECT_EQ(stored.addedResources[0].fileURL, heif);
    EXPECT_EQ(stored.addedResources[0].options, (PhotoAssetResourceCreationOptions{false, "DSC00001.HEIC", heifKey}));
    EXPECT_EQ(stored.addedResources[1].options, (PhotoAssetResourceCreationOptions{false, "DSC00001.ARW", rawKey}));

    EXPECT_EQ(receipt.destinationKind.rawValue, "apple.photos");
    // Alternates become resources of the same asset, so the receipt lists no separate companion
    // identifiers.
    EXPECT_THAT(receipt.companionIdentifiers, IsEmpty());
    EXPECT_EQ(receipt.deliveredAt, clock_->now());
    // Copying leaves both staged files in place.
    EXPECT_TRUE(fs::exists(heif));
    EXPECT_TRUE(fs::exists(raw));
    EXPECT_TRUE(logged(SystemLogType::info,
                       "Adding DSC00001.HEIC to Photos as photo with 1 alternate (DSC00001.ARW), copying from staging"));
    EXPECT_TRUE(loggedFragment("Photos added DSC00001.HEIC as " + *receipt.externalIdentifier + " in "));
}

TEST_F(PhotosDeliverTest, AVideoIsMovedAsAVideoResource) {
    const fs::path clip = staged("C0001.MP4");
    destination_->deliver(clip, cameraAsset("v", "C0001.MP4", kCapture), DeliveryOptions{true, {}}, {});
    ASSERT_EQ(library_->assets().size(), 1u);
    EXPECT_EQ(library_->assets()[0].resources[0].type, PhotoAssetResourceType::video);
    // DeliveryOptions' first field true makes the library move the file, so the staged clip is
    // gone afterwards.
    EXPECT_EQ(library_->assets()[0].addedResources[0].options.shouldMoveFile, true);
    // Told no camera, the file gets no key: no camera's file is ever taken for it.
    EXPECT_EQ(library_->assets()[0].resources[0].importKey, "");
    // Dated to the shot should the file record no date of its own.
    EXPECT_EQ(library_->assets()[0].asset.creationDate, kCapture);
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_TRUE(logged(SystemLogType::info, "Adding C0001.MP4 to Photos as video, moving from staging"));
}

TEST_F(PhotosDeliverTest, AnUnknownMediaTypeIsRefusedBeforeTheLibraryIsAsked) {
    try {
        destination_->deliver(staged("NOTES.TXT"), cameraAsset("t", "NOTES.TXT", kCapture), {}, {});
        FAIL() << "delivered";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::unsupportedMedia("NOTES.TXT"));
    }
    // The media type is judged from the name before any change block, so the library records no
    // change at all.
    EXPECT_EQ(library_->changesPerformed(), 0u);
    EXPECT_TRUE(logged(SystemLogType::error, "Cannot deliver NOTES.TXT: its media type is unknown to Photos"));
    EXPECT_FALSE(loggedFragment("Adding NOTES.TXT"));
}

TEST_F(PhotosDeliverTest, ARefusalFailsTheDeliveryWithTheLibrarysReason) {
    library_->failNextChange(PhotoLibraryError{"PHPhotosErrorDomain", 3300, "The file is damaged."});
    try {
        destination_->deliver(staged("a.jpg"), cameraAsset("a", "DSC00001.JPG", kCapture), {}, {});
        FAIL() << "delivered";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::deliveryFailed("DSC00001.JPG", "The file is damaged."));
        EXPECT_STREQ(error.what(), "Could not add DSC00001.JPG: The file is damaged.");
    }
    EXPECT_TRUE(loggedFragment("Photos refused DSC00001.JPG after "));
    EXPECT_TRUE(loggedFragment(": The file is damaged."));

    // A failed change with no error object still fails the delivery, with a fixed reason in place
    // of the library's.
    library_->failNextChange(std::nullopt);
    try {
        destination_->deliver(staged("b.jpg"), cameraAsset("b", "DSC00002.JPG", kCapture), {}, {});
        FAIL() << "delivered";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::deliveryFailed("DSC00002.JPG", "The photo library gave no reason."));
    }
    // Neither failed delivery left an asset behind.
    EXPECT_THAT(library_->assets(), IsEmpty());
}

TEST_F(PhotosDeliverTest, WithoutAPlaceholderTheReceiptHasNoIdentifier) {
    // Without a placeholder the asset is still added, but the receipt cannot name it, and an error
    // line says a later review cannot find it.
    library_->setOffersPlaceholders(false);
    const DeliveryReceipt receipt = destination_->deliver(staged("a.jpg"), cameraAsset("a", "DSC00001.JPG", kCapture), {}, {});
    EXPECT_EQ(receipt.externalIdentifier, std::nullopt);
    EXPECT_EQ(library_->assets().size(), 1u);
    const auto lines = photosLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.type == SystemLogType::error && line.line.find("Photos added DSC00001.JPG in ") != std::string::npos &&
               line.line.ends_with(" but gave no identifier; a later review cannot locate it");
    }));
}

TEST_F(PhotosDeliverTest, TheLibraryAnswersOnItsOwnThread) {
    destination_->deliver(staged("a.jpg"), cameraAsset("a", "DSC00001.JPG", kCapture), {}, {});
    library_->setAnswerWhenAsked(PhotoAuthorizationStatus::authorized);
    destination_->requestAuthorization();
    const auto threads = library_->handlerThreads();
    ASSERT_FALSE(threads.empty());
    // Every handler, from the delivery and from the access request, ran on a thread other than the
    // caller's, so deliver and requestAuthorization wait for answers arriving from elsewhere.
    for (const auto& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

class PhotosRemoveTest : public testing::PhotosDestinationFixture {
protected:
    void SetUp() override {
        PhotosDestinationFixture::SetUp();
        // L1 carries two names, L2 a name no reference uses, and L3 none, covering the verified,
        // renamed and nameless cases.
        library_->addAsset(libraryPhoto("L1", kCapture), named({"DSC01234.JPG", "DSC01234.ARW"}));
        library_->addAsset(libraryPhoto("L2", kCapture), named({"Renamed.jpg"}));
        library_->addAsset(libraryPhoto("L3", kCapture), {});
    }

    std::vector<std::string> remaining() const {
        std::vector<std::string> ids;
        for (const auto& stored : library_->assets()) ids.push_back(stored.asset.localIdentifier);
        return ids;
    }
};

TEST_F(PhotosRemoveTest, NothingToRemoveAsksNothing) {
    // An empty list returns an empty report without a lookup or a change.
    EXPECT_EQ(destination_->remove({}, {}), RemovalReport{});
    EXPECT_TRUE(logged(SystemLogType::debug, "Remove called with nothing to remove"));
    EXPECT_THAT(library_->identifierFetches(), IsEmpty());
    EXPECT_EQ(library_->changesPerformed(), 0u);
}

TEST_F(PhotosRemoveTest, OnlyItemsStillCarryingTheirNameAreDeleted) {
    const DestinationItemReference verified{"L1", "dsc01234.arw"};
    const DestinationItemReference gone{"GONE", "DSC09999.JPG"};
    const DestinationItemReference renamed{"L2", "DSC05555.JPG"};
    const DestinationItemReference nameless{"L3", "DSC06666.JPG"};
    // The references are given out of order, and GONE has no asset in the library.
    const RemovalReport report = destination_->remove({gone, verified, renamed, nameless}, {});

    // The report's lists are removed, missing and mismatched. dsc01234.arw verifies against L1's
    // DSC01234.ARW, so names compare without regard to case and against any of an asset's names.
    EXPECT_EQ(report, (RemovalReport{{verified}, {gone}, {renamed, nameless}}));
    EXPECT_THAT(remaining(), ElementsAre("L2", "L3"));
    // One confirmation is asked, for the count of verified items only (1), not the four looked up.
    EXPECT_THAT(library_->deletionConfirmations(), ElementsAre(1u));
    EXPECT_TRUE(logged(SystemLogType::info, "Looking up 4 items in Photos before removing them"));
    EXPECT_TRUE(logged(SystemLogType::debug, "DSC09999.JPG: GONE is no longer in Photos"));
    EXPECT_TRUE(logged(SystemLogType::debug, "dsc01234.arw: found as L1, name verified"));
    // The name found is logged in upper case, although L2 was stored as Renamed.jpg.
    EXPECT_TRUE(logged(SystemLogType::error, "DSC05555.JPG: L2 is in Photos under RENAMED.JPG; left alone"));
    EXPECT_TRUE(logged(SystemLogType::error, "DSC06666.JPG: L3 is in Photos under no filename; left alone"));
    EXPECT_TRUE(logged(SystemLogType::info, "Photos lookup of 4 items: 1 verified, 1 missing, 2 mismatched"));
    EXPECT_TRUE(logged(SystemLogType::info, "Asking Photos to delete 1 items; Photos will ask the user to confirm"));
    EXPECT_TRUE(loggedFragment("Photos removed 1 items in "));
}

TEST_F(PhotosRemoveTest, WhenNothingVerifiesTheUserIsNotAsked) {
    // One missing and one mismatched reference leave nothing verified, so no change is made and
    // the user is never asked.
    const RemovalReport report = destination_->remove({{"GONE", "A.JPG"}, {"L2", "B.JPG"}}, {});
    EXPECT_THAT(report.removed, IsEmpty());
    EXPECT_EQ(report.missing.size(), 1u);
    EXPECT_EQ(report.mismatched.size(), 1u);
    EXPECT_EQ(library_->changesPerformed(), 0u);
    EXPECT_THAT(library_->deletionConfirmations(), IsEmpty());
    EXPECT_TRUE(logged(SystemLogType::info, "Nothing verified to remove; Photos not asked"));
}

TEST_F(PhotosRemoveTest, ADeclinedConfirmationIsACancellationThatChangesNothing) {
    library_->setConfirmsDeletion(false);
    try {
        // One item verifies and the other is missing; the decline still fails the whole call.
        destination_->remove({{"L1", "DSC01234.JPG"}, {"GONE", "X.JPG"}}, {});
        FAIL() << "removed";
    } catch (const ImportDestinationError& error) {
        EXPECT_EQ(error, ImportDestinationError::removalCancelled());
    }
    EXPECT_THAT(remaining(), ElementsAre("L1", "L2", "L3"));
    // A decline is logged at default level as the user's choice, not as an error.
    EXPECT_TRUE(logged(SystemLogType::defaultType, "The user declined the removal of 1 items in Photos; nothing removed"));
}

TEST_F(PhotosRemoveTest, AnyOtherFailureMakesTheLibraryUnavailable) {
    library_->failNextChange(PhotoLibraryError{"PHPhotosErrorDomain", 3305, "The disk is full."});
    try {
        destination_->remove({{"L1", "DSC01234.JPG"}}, {});
        FAIL() << "removed";
    } catch (const ImportDestinationError& error) {
        // Only a decline counts as a cancellation; any other library error becomes "unavailable"
        // carrying the library's description.
        EXPECT_EQ(error, ImportDestinationError::unavailable("Photos could not remove the items: The disk is full."));
    }
    // The log line keeps the error's domain and code, which the thrown error leaves out.
    EXPECT_TRUE(logged(SystemLogType::error, "Photos could not remove 1 items (PHPhotosErrorDomain 3305): The disk is full."));
    EXPECT_THAT(remaining(), ElementsAre("L1", "L2", "L3"));
}

}  // namespace
}  // namespace tavo
