/*
 * Checks the Photos destination's provider and its access handling against the scripted photo
 * library from the shared fixture. The provider tests pin the fixed kind, display name and
 * built-in configuration, and the refusal of folders and of foreign kinds. The access tests set
 * the library's status or its answer first and then call the destination. They check the mapped
 * states, whether the user was really asked, and the log lines and errors that prepare produces.
 * Each test reads the library's counters and the captured system log afterwards.
 */
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "PhotosDestination/tests/PhotosTestSupport.hpp"

#include <gmock/gmock.h>

namespace tavo {
namespace {

using testing::PhotosDestinationFixture;

class PhotosProviderTest : public PhotosDestinationFixture {
protected:
    void SetUp() override {
        PhotosDestinationFixture::SetUp();
        // The provider is built on the fixture's library, so its destinations and this test's
        // expectations share one scripted library and one log.
        provider_ = std::make_unique<PhotosDestinationProvider>(library_);
    }

    std::unique_ptr<PhotosDestinationProvider> provider_;
};

TEST_F(PhotosProviderTest, NamesItselfAndOffersTheOneBuiltInConfiguration) {
    EXPECT_EQ(provider_->kind().rawValue, "apple.photos");
    EXPECT_EQ(provider_->displayName(), "Pictavo Photos library");
    EXPECT_EQ(provider_->setup(), DestinationSetup::none);
    const DestinationConfiguration expected{ImportDestinationKind{"apple.photos"}, "Pictavo Photos library",
                                            DestinationLocation::builtIn(), {}};
    EXPECT_EQ(provider_->defaultConfiguration(), expected);
    // Both calls must return the same address, so the shared default configuration is one object
    // that lives for the program, not a fresh copy per call.
    EXPECT_EQ(&PhotosDestinationProvider::sharedDefaultConfiguration(), &PhotosDestinationProvider::sharedDefaultConfiguration());
    EXPECT_EQ(PhotosDestinationProvider::staticKind(), provider_->kind());
}

TEST_F(PhotosProviderTest, TakesNoFolder) {
    try {
        provider_->configuration("/tmp");
        FAIL() << "a folder was taken";
    } catch (const ImportDestinationError& error) {
        EXPECT_STREQ(error.what(), "This destination does not support choosing a folder for Pictavo Photos library.");
    }
}

// The configuration's name, folder location and extra entries are all ignored: only its kind
// decides whether a destination is built.
TEST_F(PhotosProviderTest, BuildsForItsKindWhateverTheConfigurationSays) {
    const DestinationConfiguration odd{ImportDestinationKind{"apple.photos"}, "Someone's Pictures",
                                       DestinationLocation::directory(Bytes{1, 2, 3}, "/somewhere"), {{"x", "y"}}};
    const auto destination = provider_->makeDestination(odd);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->displayName(), "Pictavo Photos library");
    EXPECT_EQ(destination->instanceIdentifier(), "default");
    // The ledger key joins the kind and the instance identifier with a bar, here "apple.photos"
    // and "default".
    EXPECT_EQ(destination->ledgerKey(), "apple.photos|default");
    // Each call builds a new destination, so two builds from the same configuration compare
    // unequal as pointers.
    EXPECT_NE(provider_->makeDestination(odd), destination);
    EXPECT_TRUE(logged(SystemLogType::info, "Built the Photos destination"));
}

TEST_F(PhotosProviderTest, RefusesAnyOtherKindIncludingOneThatDiffersOnlyInCase) {
    // "Apple.Photos" differs only in case and is still refused, so the kind comparison is exact
    // and case-sensitive.
    for (const std::string kind : {"filesystem.directory", "Apple.Photos"}) {
        const DestinationConfiguration configuration{ImportDestinationKind{kind}, "X", DestinationLocation::builtIn(), {}};
        try {
            provider_->makeDestination(configuration);
            FAIL() << kind;
        } catch (const ImportDestinationError& error) {
            EXPECT_EQ(error, ImportDestinationError::unavailable(kind + " is not apple.photos"));
            EXPECT_EQ(std::string(error.what()), "The destination is unavailable: " + kind + " is not apple.photos");
        }
        // The refusal is logged as an error for each kind before the exception leaves
        // makeDestination.
        EXPECT_TRUE(logged(SystemLogType::error, "Asked to build a Photos destination for a configuration of kind " + kind));
    }
}

using PhotosAccessTest = PhotosDestinationFixture;

TEST_F(PhotosAccessTest, MapsEveryLibraryStatus) {
    // The cast from raw integers lets the table also feed values the enum may not name. The
    // header's rule sends unknown values to denied, as the last rows expect.
    const std::pair<std::int64_t, AuthorizationState> table[] = {
        {0, AuthorizationState::notDetermined()}, {1, AuthorizationState::denied()},  {2, AuthorizationState::denied()},
        {3, AuthorizationState::authorized()},    {4, AuthorizationState::limited()}, {5, AuthorizationState::denied()},
        {-1, AuthorizationState::denied()},
    };
    for (const auto& [raw, state] : table) {
        library_->setAuthorizationStatus(static_cast<PhotoAuthorizationStatus>(raw));
        EXPECT_EQ(destination_->authorizationState(), state) << raw;
    }
    // Limited access is noted with a debug line, though it counts as usable access.
    EXPECT_TRUE(logged(SystemLogType::debug, "Photos authorization is limited"));
    // Reading the state never asks the user: the request counter stays at zero after all seven
    // reads.
    EXPECT_EQ(library_->authorizationRequests(), 0u);
    // Every status query, here and in requests, is made for read-write access.
    EXPECT_THAT(library_->levelsAsked(), ::testing::Each(PhotoAccessLevel::readWrite));
}

TEST_F(PhotosAccessTest, AFreshInstallationIsAskedAndTheAnswerNoticed) {
    library_->setAnswerWhenAsked(PhotoAuthorizationStatus::denied);
    // Before asking, the state reads as not determined; the scripted answer applies only once
    // requestAuthorization asks.
    EXPECT_EQ(destination_->authorizationState(), AuthorizationState::notDetermined());
    EXPECT_EQ(destination_->requestAuthorization(), AuthorizationState::denied());
    EXPECT_TRUE(logged(SystemLogType::defaultType, "Asked the photo library for Photos access; answer: denied"));
    EXPECT_EQ(library_->authorizationRequests(), 1u);
    EXPECT_THAT(library_->levelsAsked(), ::testing::Each(PhotoAccessLevel::readWrite));
}

TEST_F(PhotosAccessTest, AnAlreadyDecidedRequestIsOnlyADebugLine) {
    library_->setAuthorizationStatus(PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(destination_->requestAuthorization(), AuthorizationState::authorized());
    EXPECT_TRUE(logged(SystemLogType::debug, "Photos authorization requested; already authorized"));
    // When the status is already decided, no question reaches the user and no "Asked" notice is
    // logged.
    EXPECT_FALSE(loggedFragment("Asked the photo library"));
}

TEST_F(PhotosAccessTest, PrepareAcceptsFullAndLimitedAccessAndRefusesTheRest) {
    struct Case {
        PhotoAuthorizationStatus status;
        std::optional<ImportDestinationError> failure;
        std::string line;
    };
    // Restricted and denied share this text, so the user is told the same remedy for both.
    const std::string denied = "Photos library access was denied. Allow it in Pictavo's Settings → Destination.";
    const Case cases[] = {
        {PhotoAuthorizationStatus::authorized, std::nullopt, "Photos library ready"},
        {PhotoAuthorizationStatus::limited, std::nullopt, "Photos library ready"},
        {PhotoAuthorizationStatus::notDetermined,
         ImportDestinationError::notAuthorized("Photos library access has not been granted."),
         "Photos library access has not been decided; the import cannot proceed"},
        {PhotoAuthorizationStatus::denied, ImportDestinationError::notAuthorized(denied),
         "Photos library access is denied; the import cannot proceed"},
        {PhotoAuthorizationStatus::restricted, ImportDestinationError::notAuthorized(denied),
         "Photos library access is denied; the import cannot proceed"},
    };
    for (const Case& c : cases) {
        library_->setAuthorizationStatus(c.status);
        // Authorized and limited log the same line, and so do denied and restricted. The count is
        // taken before each case so that exactly one new line is demanded per case, which a plain
        // presence check could not show.
        const auto before = countLogged(c.failure ? SystemLogType::error : SystemLogType::info, c.line);
        if (c.failure) {
            try {
                // An empty stop token can never be stopped, so prepare runs to its answer.
                destination_->prepare({});
                ADD_FAILURE() << "prepared with status " << static_cast<int>(c.status);
            } catch (const ImportDestinationError& error) {
                EXPECT_EQ(error, *c.failure);
            }
        } else {
            EXPECT_NO_THROW(destination_->prepare({}));
        }
        EXPECT_EQ(countLogged(c.failure ? SystemLogType::error : SystemLogType::info, c.line), before + 1) << c.line;
    }
    EXPECT_EQ(std::string(ImportDestinationError::notAuthorized(denied).what()), "Not authorized: " + denied);
}

TEST_F(PhotosAccessTest, TheRemovalNoteNamesTheLibrary) {
    EXPECT_EQ(destination_->removalNote(), "Pictavo Photos library will ask you to confirm the exact number before removing.");
    EXPECT_EQ(destination_->kind().rawValue, "apple.photos");
}

}  // namespace
}  // namespace tavo
