// The Photos destination end to end on the photo library of this machine,
// with real JPEG files carrying EXIF capture dates.

#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "PhotosDestination/tests/PhotosTestSupport.hpp"

#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/JpegFixture.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::cameraAsset;
using testing::utcDate;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Runs the destination on a real local photo library kept under the test's temporary root. A
// scripted prompt stands in for the user's answers to access and deletion questions.
class PhotosOnLocalLibraryTest : public testing::LoggingFixture {
protected:
    void SetUp() override {
        LoggingFixture::SetUp();
        staging_ = root_ / "Staging";
        fs::create_directories(staging_);
        prompt_ = std::make_shared<testing::ScriptedPrompt>();
        LocalPhotoLibrary::Options options;
        // Capture dates written into the JPEGs are read in UTC, so utcDate values compare with
        // them directly.
        options.calendar = [] { return Calendar::utc(); };
        library_ = std::make_shared<LocalPhotoLibrary>(root_ / "Photos Library", prompt_, options);
        // The destination is built the way the app builds it, from the shared default
        // configuration.
        destination_ = PhotosDestinationProvider(library_).makeDestination(PhotosDestinationProvider::sharedDefaultConfiguration());
    }

    // Writes a real JPEG of the given size with an EXIF capture date, so the library can read
    // dimensions and date from the file.
    fs::path stagedJpeg(const std::string& name, std::uint16_t w, std::uint16_t h, const std::string& date) {
        const fs::path file = staging_ / name;
        testing::writeCameraJpeg(file, w, h, date);
        return file;
    }

    fs::path staging_;
    std::shared_ptr<testing::ScriptedPrompt> prompt_;
    std::shared_ptr<LocalPhotoLibrary> library_;
    std::shared_ptr<ImportDestination> destination_;
};

TEST_F(PhotosOnLocalLibraryTest, DeliversRecognisesAndRemovesRealPhotos) {
    // Reading the state asks nothing; the first question comes only from prepare.
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::notDetermined());
    EXPECT_TRUE(prompt_->accessQuestions().empty());
    destination_->prepare({});
    EXPECT_THAT(prompt_->accessQuestions(), ElementsAre(PhotoAccessLevel::readWrite));

    // A RAW-and-JPEG pair, moved in; and a photo under a name no camera gives, copied.
    const fs::path jpeg = stagedJpeg("DSC00001.JPG", 64, 48, "2024:05:01 10:00:00");
    const fs::path raw = staging_ / "DSC00001.ARW";
    std::ofstream(raw, std::ios::binary) << "raw sensor data";
    // DeliveryOptions{true, {raw}} moves both files into one asset, so neither staged file is
    // left.
    const DeliveryReceipt pair = destination_->deliver(
        jpeg, cameraAsset("1", "DSC00001.JPG", utcDate(2024, 5, 1, 10), PixelSize{64, 48}), DeliveryOptions{true, {raw}}, {});
    ASSERT_TRUE(pair.externalIdentifier.has_value());
    EXPECT_FALSE(fs::exists(jpeg));
    EXPECT_FALSE(fs::exists(raw));

    const fs::path holiday = stagedJpeg("Holiday.jpg", 32, 24, "2024:05:01 12:00:00");
    const DeliveryReceipt single =
        destination_->deliver(holiday, cameraAsset("2", "Holiday.jpg", utcDate(2024, 5, 1, 12)), DeliveryOptions{}, {});
    EXPECT_TRUE(fs::exists(holiday));

    // Of five camera assets, three match. "d" has no entry although it shares the pair's size and
    // time under another name. "e" has no entry although it shares the pair's name with another
    // date.
    const auto matches = destination_->reconcile(
        {cameraAsset("a", "DSC00001.JPG", utcDate(2024, 5, 1, 10), PixelSize{64, 48}),
         cameraAsset("b", "dsc00001.arw", utcDate(2024, 5, 1, 10), PixelSize{64, 48}),
         cameraAsset("c", "DSC00002.JPG", utcDate(2024, 5, 1, 12, 0, 1), PixelSize{32, 24}),
         cameraAsset("d", "DSC00003.JPG", utcDate(2024, 5, 1, 10), PixelSize{64, 48}),
         cameraAsset("e", "DSC00001.JPG", utcDate(2024, 5, 3, 10), PixelSize{64, 48})},
        testing::testCamera(), {});
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches.at("a").confidence, DestinationMatch::Confidence::exact);
    EXPECT_EQ(matches.at("a").externalIdentifier, pair.externalIdentifier);
    EXPECT_EQ(matches.at("b").externalIdentifier, pair.externalIdentifier);
    // "c" is one second later than the holiday photo and named differently, yet it is matched by
    // size and time as probable.
    EXPECT_EQ(matches.at("c"), (DestinationMatch{DestinationMatch::Confidence::probable, single.externalIdentifier,
                                                 "Photos has HOLIDAY.JPG with the same dimensions and capture time as "
                                                 "DSC00002.JPG, under a different name"}));

    // The user declines first, then agrees; a renamed reference is never deleted.
    prompt_->setConfirmsDeletion(false);
    // The decline throws, and the asset is still present afterwards.
    EXPECT_THROW(destination_->remove({{*pair.externalIdentifier, "DSC00001.JPG"}}, {}), ImportDestinationError);
    EXPECT_EQ(library_->fetchAssetsWithLocalIdentifiers({*pair.externalIdentifier}).size(), 1u);

    prompt_->setConfirmsDeletion(true);
    // The holiday photo is referenced as DSC00002.JPG but stored as Holiday.jpg, so it is
    // mismatched and kept.
    const RemovalReport report =
        destination_->remove({{*pair.externalIdentifier, "DSC00001.JPG"}, {*single.externalIdentifier, "DSC00002.JPG"}}, {});
    EXPECT_EQ(report.removed.size(), 1u);
    EXPECT_EQ(report.mismatched.size(), 1u);
    // Each attempt asked about one item: the declined one and the agreed one.
    EXPECT_THAT(prompt_->deletionQuestions(), ElementsAre(1u, 1u));
    EXPECT_TRUE(library_->fetchAssetsWithLocalIdentifiers({*pair.externalIdentifier}).empty());
    EXPECT_EQ(library_->fetchAssetsWithLocalIdentifiers({*single.externalIdentifier}).size(), 1u);
    // The removed asset's files go to a recently-deleted folder named by its identifier, not
    // straight away.
    EXPECT_TRUE(fs::exists(root_ / "Photos Library" / "Recently Deleted" / *pair.externalIdentifier));

    // Removing the same reference again finds nothing, so it is reported missing with no question
    // asked.
    const RemovalReport again = destination_->remove({{*pair.externalIdentifier, "DSC00001.JPG"}}, {});
    EXPECT_EQ(again.missing.size(), 1u);
}

// prepare waits on another thread for a held answer. The state read on this thread returns
// meanwhile, which shows the waiting operation gives up its turn.
TEST_F(PhotosOnLocalLibraryTest, OtherOperationsRunWhileTheUserDecidesOnAccess) {
    prompt_->holdAnswers();
    std::thread preparing([this] { EXPECT_NO_THROW(destination_->prepare({})); });
    prompt_->waitUntilAsked();
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::notDetermined());
    prompt_->release();
    preparing.join();
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::authorized());
}

TEST_F(PhotosOnLocalLibraryTest, PrepareStopsWaitingForAnAccessAnswerWhenItsRunIsStopped) {
    prompt_->holdAnswers();
    std::stop_source run;
    std::thread preparing([&] {
        try {
            destination_->prepare(run.get_token());
            ADD_FAILURE() << "prepared without an answer";
        } catch (const ImportDestinationError& error) {
            EXPECT_EQ(error.caseOf(), ImportDestinationError::Case::notAuthorized);
        }
    });
    prompt_->waitUntilAsked();
    // The run is stopped (a cancel, a quit) while nobody answers: prepare
    // returns without the answer, and the question stays open by itself.
    run.request_stop();
    preparing.join();
    const auto messages = systemLog_->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) {
        return m.line.find("Stopped waiting for the Photos library access answer: the import was stopped") != std::string::npos;
    }));
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::notDetermined());

    // The late answer still counts for the next run.
    prompt_->release();
    EXPECT_NO_THROW(destination_->prepare({}));
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::authorized());
}

TEST_F(PhotosOnLocalLibraryTest, ADeniedLibraryStopsTheRunUntilAllowed) {
    prompt_->setGrantsAccess(false);
    EXPECT_THROW(destination_->prepare({}), ImportDestinationError);
    // requestAuthorization returns the recorded denial without asking again: one question in all.
    EXPECT_EQ(destination_->requestAuthorization(), AuthorizationState::denied());
    EXPECT_EQ(prompt_->accessQuestions().size(), 1u);
    // Access granted outside the app lets prepare succeed on the next run.
    library_->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
    EXPECT_NO_THROW(destination_->prepare({}));
}

}  // namespace
}  // namespace tavo
