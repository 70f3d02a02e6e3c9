// Before any Qt header: the log capture declares a member named like Qt's emit macro.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/tests/DestinationTestSupport.hpp"

#include "tests/support/FakeDestinationProvider.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

namespace tavo {
namespace {

using testing::DestinationFixture;
using testing::drainEvents;
using testing::LogCapture;
using testing::processEventsUntil;
using Readiness = DestinationModel::Readiness;

const ImportDestinationKind kPhotos{"apple.photos"};
const ImportDestinationKind kFolder{"filesystem.directory"};

// A destination whose access answers wait until the test gives them, one per
// question, in the order the questions came.
class GatedDestination final : public ImportDestination {
public:
    // This kind matches the fake provider and `gatedConfiguration` in the test that uses this
    // destination.
    ImportDestinationKind kind() const override { return ImportDestinationKind{"test.gated"}; }
    std::string displayName() const override { return "Gated"; }
    void prepare(std::stop_token) override {}
    // Imports never reach this destination; it exists only to answer access checks.
    DeliveryReceipt deliver(const std::filesystem::path&, const CameraAsset&, const DeliveryOptions&, std::stop_token) override {
        throw ImportDestinationError::unavailable("not for imports");
    }

    // Each call takes the next question number under the lock, wakes `waitForQuestions`, then
    // blocks until the slot for its number holds an answer. Calls therefore return in the order
    // the test answers, not the order they were asked. E.g. the second call gets `mine = 1` and
    // returns once `answer(1, ...)` runs, even while slot 0 is empty.
    AuthorizationState authorizationState() override {
        std::unique_lock lock(mutex_);
        const std::size_t mine = asked_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answers_.size() > mine && answers_[mine]; });
        return *answers_[mine];
    }

    // Blocks until at least `count` calls have started, whether or not they have been answered.
    void waitForQuestions(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return asked_ >= count; });
    }
    void answer(std::size_t question, AuthorizationState state) {
        {
            std::lock_guard lock(mutex_);
            // Growing fills the gap with empty optionals, so answering question 1 first leaves the
            // asker of question 0 waiting.
            if (answers_.size() <= question) answers_.resize(question + 1);
            answers_[question] = std::move(state);
        }
        changed_.notify_all();
    }
    // Fills every empty slot and adds slots up to eight past the calls so far, all `notRequired`,
    // so any waiting caller and the next few calls return at once.
    void answerAll() {
        std::lock_guard lock(mutex_);
        answers_.resize(asked_ + 8, AuthorizationState::notRequired());
        for (auto& a : answers_) {
            if (!a) a = AuthorizationState::notRequired();
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // Signalled both when a question arrives and when an answer is given.
    std::condition_variable changed_;
    // Counts calls to `authorizationState`; it is also the number the next call takes.
    std::size_t asked_ = 0;
    // Slot i holds the answer for the i-th call; an empty optional means that call still waits.
    std::vector<std::optional<AuthorizationState>> answers_;
};

// The provider's text for a path it will not take.
std::string refusalOf(const ImportDestinationProvider& provider, const std::filesystem::path& path) {
    try {
        provider.configuration(path);
    } catch (const std::exception& refusal) {
        return refusal.what();
    }
    return {};
}

// ---- the mapping of access states ------------------------------------------------

TEST(DestinationReadinessTests, EachAccessStateHasItsReadiness) {
    // Both authorized and notRequired map to plain ready; limited maps to ready with a text.
    const std::vector<std::pair<AuthorizationState, Readiness>> cases = {
        {AuthorizationState::unavailable("The folder is missing."), Readiness::unavailable("The folder is missing.")},
        {AuthorizationState::notDetermined(), Readiness::notYetAllowed()},
        {AuthorizationState::authorized(), Readiness::ready()},
        {AuthorizationState::limited(), Readiness::ready("Limited access")},
        {AuthorizationState::denied(), Readiness::denied()},
        {AuthorizationState::notRequired(), Readiness::ready()},
    };
    for (const auto& [state, readiness] : cases) {
        EXPECT_EQ(Readiness::from(state), readiness) << state.description();
    }
    // The text is part of equality, so the two readinesses differ.
    EXPECT_NE(Readiness::ready(), Readiness::ready("Limited access"));
    EXPECT_EQ(describe(Readiness::unavailable("gone")), "unavailable(\"gone\")");
}

// ---- start -----------------------------------------------------------------------------

TEST(DestinationModelTests, StartsWithTheBuildsKindsAndTheDefaultInForce) {
    // The capture is created before the fixture, so it sees the start-up log line.
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();

    ASSERT_EQ(model.choices().size(), 2u);
    EXPECT_EQ(model.choices()[0], (DestinationModel::Choice{kPhotos, "Pictavo Photos library", DestinationSetup::none}));
    EXPECT_EQ(model.choices()[1], (DestinationModel::Choice{kFolder, "A folder", DestinationSetup::chooseDirectory}));
    // Nothing is stored, so the default is in force and `hasChosen` is false; no refresh has run,
    // so the generation is 0.
    EXPECT_EQ(model.current(), PhotosDestinationProvider::sharedDefaultConfiguration());
    EXPECT_FALSE(model.hasChosen());
    EXPECT_EQ(model.selectedKind(), kPhotos);
    EXPECT_EQ(model.readiness(), Readiness::unknown());
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.isChoosingFolder());
    EXPECT_EQ(model.authorizationGeneration(), 0);
    // The "(default)" suffix marks a configuration that was not read from the store.
    EXPECT_TRUE(logs.contains("destination", "INFO",
                              "Destination choices: Pictavo Photos library [apple.photos], A folder [filesystem.directory]; "
                              "in force: Pictavo Photos library [apple.photos] (default)"))
        << logs.dump("destination");
}

TEST(DestinationModelTests, AStoredChoiceIsInForceFromTheStart) {
    LogCapture logs;
    // The probe makes a folder and its configuration; the fixture below starts with that
    // configuration stored.
    DestinationFixture probe;
    const auto folder = probe.makeFolder("Pictures");
    const auto configuration = probe.folders->configuration(folder);

    DestinationFixture fixture(std::nullopt, configuration);
    auto& model = fixture.makeModel();
    EXPECT_TRUE(model.hasChosen());
    EXPECT_EQ(model.current(), configuration);
    EXPECT_EQ(model.selectedKind(), kFolder);
    // A stored choice is logged without the "(default)" suffix.
    EXPECT_TRUE(logs.contains("destination", "INFO",
                              "Destination choices: Pictavo Photos library [apple.photos], A folder [filesystem.directory]; "
                              "in force: Pictures [filesystem.directory]"))
        << logs.dump("destination");
}

// ---- readiness ------------------------------------------------------------------------------

TEST(DestinationModelTests, ThePhotoLibrarysDecisionShowsAsReadiness) {
    const std::vector<std::pair<PhotoAuthorizationStatus, Readiness>> cases = {
        {PhotoAuthorizationStatus::notDetermined, Readiness::notYetAllowed()},
        {PhotoAuthorizationStatus::denied, Readiness::denied()},
        {PhotoAuthorizationStatus::restricted, Readiness::denied()},
        {PhotoAuthorizationStatus::authorized, Readiness::ready()},
        {PhotoAuthorizationStatus::limited, Readiness::ready("Limited access")},
    };
    for (const auto& [status, expected] : cases) {
        // Tags each failing loop pass with the status number.
        SCOPED_TRACE(static_cast<int>(status));
        // A fresh capture and fixture per case keep one case's logs and state out of the next.
        LogCapture logs;
        DestinationFixture fixture;
        fixture.setPhotosStatus(status);
        auto& model = fixture.makeModel();
        fixture.refreshAndWait();
        EXPECT_EQ(model.readiness(), expected) << describe(model.readiness());
        // The latest INFO entry comes from `refresh()` and starts with "Destination <name>: ".
        EXPECT_EQ(logs.entries("destination", "INFO").back().function, "refresh()");
        EXPECT_EQ(logs.entries("destination", "INFO").back().message.rfind("Destination Pictavo Photos library: ", 0), 0u);
    }
}

// A destination file that could not be read leaves nothing in force: the
// chooser says which file is damaged and asks for a choice, which then holds.
TEST(DestinationModelTests, ADamagedDestinationFileAsksForAChoice) {
    LogCapture logs;
    // The third argument is the store file's content, here JSON cut off mid-object, so the store
    // cannot read it.
    DestinationFixture fixture(std::nullopt, std::nullopt, std::string("{\"version\": 1, \"destination\": "));
    fixture.setPhotosStatus(PhotoAuthorizationStatus::authorized);
    auto& model = fixture.makeModel();
    fixture.refreshAndWait();
    EXPECT_FALSE(model.hasChosen());
    // Readiness names the damaged file even though the photo library is authorized.
    EXPECT_EQ(model.readiness(), Readiness::unavailable("The destination settings file " + fixture.storeFile().string() +
                                                        " is damaged. Choose the destination again; nothing is "
                                                        "imported until then."))
        << describe(model.readiness());

    // Selecting a kind records a choice and clears the damaged-file mark.
    model.select(kPhotos);
    EXPECT_TRUE(model.hasChosen());
    EXPECT_EQ(fixture.destinationStore->damagedFile(), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));
}

TEST(DestinationModelTests, AFolderIsReadyWhileItIsThereAndUnavailableOnceItIsGone) {
    LogCapture logs;
    DestinationFixture probe;
    const auto folder = probe.makeFolder("Imports");
    DestinationFixture fixture(std::nullopt, probe.folders->configuration(folder));
    auto& model = fixture.makeModel();

    fixture.refreshAndWait();
    EXPECT_EQ(model.readiness(), Readiness::ready());
    // `rfind(..., 0) == 0` checks for a prefix.
    EXPECT_EQ(logs.entries("destination", "INFO").back().message.rfind("Destination Imports: ", 0), 0u)
        << logs.dump("destination");

    // After the folder is deleted, the next refresh reports unavailable with a text naming the
    // folder's display name.
    std::filesystem::remove_all(folder);
    fixture.refreshAndWait();
    ASSERT_EQ(model.readiness().caseOf(), Readiness::Case::unavailable);
    EXPECT_NE(model.readiness().text()->find("Imports"), std::string::npos) << *model.readiness().text();
}

TEST(DestinationModelTests, AKindThisBuildCannotBuildIsUnavailableWithTheEnginesReason) {
    // No provider in this build offers "cloud.drive".
    DestinationConfiguration stranger{ImportDestinationKind{"cloud.drive"}, "Cloud", DestinationLocation::builtIn(), {}};
    DestinationFixture fixture(std::nullopt, stranger);
    auto& model = fixture.makeModel();
    fixture.refreshAndWait();
    ASSERT_EQ(model.readiness().caseOf(), Readiness::Case::unavailable);
    // The reason comes from the engine and contains the raw kind.
    EXPECT_NE(model.readiness().text()->find("cloud.drive"), std::string::npos) << *model.readiness().text();
}

TEST(DestinationModelTests, ALateReadinessAnswerIsDropped) {
    auto gated = std::make_shared<GatedDestination>();
    auto provider = std::make_shared<testing::FakeDestinationProvider>(ImportDestinationKind{"test.gated"}, "Gated",
                                                                       DestinationSetup::none, gated);
    DestinationConfiguration gatedConfiguration{ImportDestinationKind{"test.gated"}, "Gated", DestinationLocation::builtIn(), {}};
    // This provider has a built-in configuration, unlike the one in
    // `AKindWithoutABuiltInConfigurationIsRefused`.
    provider->setDefaultConfiguration(gatedConfiguration);
    DestinationFixture fixture(std::vector<std::shared_ptr<ImportDestinationProvider>>{provider}, gatedConfiguration);
    auto& model = fixture.makeModel();
    // The destructor answers everything even when an `ASSERT` ends the test early, so no caller
    // stays blocked in `authorizationState`.
    struct Release {
        GatedDestination& gate;
        ~Release() { gate.answerAll(); }
    } release{*gated};

    bool firstDone = false;
    bool secondDone = false;
    model.refresh([&] { firstDone = true; });
    // Waiting for question 0 before starting the second refresh ties question 0 to the first
    // refresh and question 1 to the second.
    gated->waitForQuestions(1);
    model.refresh([&] { secondDone = true; });
    gated->waitForQuestions(2);

    // The second refresh is answered first and sets ready.
    gated->answer(1, AuthorizationState::authorized());
    ASSERT_TRUE(processEventsUntil([&] { return secondDone; }));
    EXPECT_EQ(model.readiness(), Readiness::ready());

    // The first refresh's late answer is discarded. Its completion still runs, and readiness stays
    // ready.
    gated->answer(0, AuthorizationState::unavailable("stale"));
    ASSERT_TRUE(processEventsUntil([&] { return firstDone; }));
    EXPECT_EQ(model.readiness(), Readiness::ready());
}

// ---- choosing a kind without setup --------------------------------------------------------

TEST(DestinationModelTests, PickingThePhotoLibraryWhileItIsTheDefaultRecordsItAsChosen) {
    LogCapture logs;
    DestinationFixture fixture;
    fixture.setPhotosStatus(PhotoAuthorizationStatus::authorized);
    auto& model = fixture.makeModel();

    // Selecting the kind that is already in force as the default still saves it and marks it
    // chosen.
    model.select(kPhotos);
    EXPECT_TRUE(model.hasChosen());
    EXPECT_EQ(fixture.destinationStore->destination(), PhotosDestinationProvider::sharedDefaultConfiguration());
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));
    // A saved choice is logged at NOTICE level.
    EXPECT_TRUE(logs.contains("destination", "NOTICE", "Destination set to Pictavo Photos library [apple.photos]"));
}

TEST(DestinationModelTests, PickingThePhotoLibraryAgainSavesAgainWithoutARefresh) {
    LogCapture logs;
    // The store already holds the default photos configuration, so selecting it changes nothing in
    // force.
    DestinationFixture fixture(std::nullopt, PhotosDestinationProvider::sharedDefaultConfiguration());
    auto& model = fixture.makeModel();
    drainEvents();
    const int generation = model.authorizationGeneration();

    model.select(kPhotos);
    // `readConfiguration` reports false, because the stored configuration equals the one in force.
    EXPECT_FALSE(model.readConfiguration());
    drainEvents();
    // Draining twice gives any queued refresh the chance to start.
    drainEvents();
    EXPECT_EQ(model.authorizationGeneration(), generation);  // no refresh started
    EXPECT_EQ(model.readiness(), Readiness::unknown());
    // The save is logged once, for this select.
    EXPECT_EQ(logs.entries("destination", "NOTICE").size(), 1u) << logs.dump("destination");
}

TEST(DestinationModelTests, AKindThatIsNotOfferedChangesNothing) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    // Leave an error behind first: a file is not a folder.
    model.chooseFolder();
    fixture.panel.answer(fixture.makeFile("photo.jpg"));
    ASSERT_TRUE(processEventsUntil([&] { return !model.isChoosingFolder(); }));
    ASSERT_TRUE(model.error());
    const auto error = model.error();

    // Counts every `changed` emission from here on.
    QSignalSpy spy(&model, &DestinationModel::changed);
    model.select(ImportDestinationKind{"cloud.drive"});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model.error(), error);
    EXPECT_EQ(model.selectedKind(), kPhotos);
}

TEST(DestinationModelTests, AKindWithoutABuiltInConfigurationIsRefused) {
    LogCapture logs;
    auto provider = std::make_shared<testing::FakeDestinationProvider>(
        ImportDestinationKind{"test.none"}, "Nowhere", DestinationSetup::none, std::make_shared<GatedDestination>());
    DestinationFixture fixture;
    // The list holds the photo library plus a provider that needs no setup but has no default
    // configuration.
    DestinationFixture withStranger(std::vector<std::shared_ptr<ImportDestinationProvider>>{fixture.photos, provider});
    auto& model = withStranger.makeModel();

    model.select(ImportDestinationKind{"test.none"});
    // The user sees the display name and build message, while the log gives the reason.
    EXPECT_EQ(model.error(), "Nowhere is not available in this build.");
    EXPECT_EQ(model.selectedKind(), kPhotos);
    EXPECT_FALSE(model.hasChosen());
    EXPECT_TRUE(logs.contains("destination", "ERROR", "Nowhere needs no setup but has no built-in configuration"));
}

TEST(DestinationModelTests, ASaveThatFailsLeavesTheDestinationAndSaysWhy) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    // `breakStore` makes every later save fail.
    fixture.breakStore();

    model.select(kPhotos);
    ASSERT_TRUE(model.error());
    // The user-facing error starts with "Could not save the destination: ".
    EXPECT_EQ(model.error()->rfind("Could not save the destination: ", 0), 0u) << *model.error();
    EXPECT_FALSE(model.hasChosen());
    EXPECT_EQ(model.selectedKind(), kPhotos);
    // Nothing was saved, so no refresh runs and readiness stays unknown.
    EXPECT_EQ(model.readiness(), Readiness::unknown());
    ASSERT_EQ(logs.entries("destination", "ERROR").size(), 1u);
    // Exactly one ERROR entry is logged, naming the destination that could not be saved.
    EXPECT_EQ(logs.entries("destination", "ERROR")[0].message.rfind("Could not save the destination Pictavo Photos library: ", 0), 0u);
}

// ---- choosing a folder --------------------------------------------------------------------------

TEST(DestinationModelTests, PickingTheFolderKindOpensThePanelAndAChosenFolderIsApplied) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    const auto folder = fixture.makeFolder("Camera Roll");

    model.select(kFolder);
    EXPECT_EQ(model.selectedKind(), kFolder);  // at once, before the panel
    ASSERT_TRUE(processEventsUntil([&] { return fixture.panel.isOpen(); }));
    EXPECT_TRUE(model.isChoosingFolder());
    EXPECT_EQ(model.current().kind, kPhotos);  // the photo library stays until a folder is chosen
    ASSERT_EQ(fixture.panel.requests.size(), 1u);
    // The request carries the button text and message; the starting folder is empty because the
    // photo library is in force.
    EXPECT_EQ(fixture.panel.requests[0],
              (DestinationModel::FolderPanelRequest{"Choose", "Choose the folder Pictavo saves photos into.", std::nullopt}));

    bool secondAnswer = true;
    // A second request while the panel is open completes at once with false.
    model.chooseFolder([&](bool applied) { secondAnswer = applied; });
    EXPECT_FALSE(secondAnswer);  // one panel at a time
    EXPECT_EQ(fixture.panel.requests.size(), 1u);

    fixture.panel.answer(folder);
    ASSERT_TRUE(processEventsUntil([&] { return !model.isChoosingFolder(); }));
    EXPECT_EQ(model.current().kind, kFolder);
    // The applied location is the one the folder provider builds from the chosen path.
    EXPECT_EQ(model.current().location, fixture.folders->configuration(folder).location);
    EXPECT_EQ(model.selectedKind(), kFolder);
    EXPECT_TRUE(model.hasChosen());
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));

    EXPECT_TRUE(logs.contains("destination", "INFO", "Asking the user for a folder"));
    EXPECT_TRUE(logs.contains("destination", "NOTICE", "User chose the folder " + folder.string()));
    EXPECT_TRUE(logs.contains("destination", "NOTICE",
                              "Destination set to Camera Roll [filesystem.directory] at " + folder.string()))
        << logs.dump("destination");

    // The next panel starts in the folder in force.
    model.chooseFolder();
    ASSERT_EQ(fixture.panel.requests.size(), 2u);
    // The next panel starts in the folder in force, since one is now applied.
    EXPECT_EQ(fixture.panel.requests[1].startingFolder, folder);
    // Cancelling here keeps the panel from being left open when the fixture is destroyed.
    fixture.panel.answer(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !model.isChoosingFolder(); }));
}

TEST(DestinationModelTests, ChooseFolderTellsWhetherAFolderWasApplied) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    const auto folder = fixture.makeFolder("Pictures");

    std::optional<bool> applied;
    // The completion reports true only once the folder has been configured and saved.
    model.chooseFolder([&](bool a) { applied = a; });
    fixture.panel.answer(folder);
    ASSERT_TRUE(processEventsUntil([&] { return applied.has_value(); }));
    EXPECT_TRUE(*applied);

    // A folder that cannot be saved is not applied, and the answer says so.
    fixture.breakStore();
    applied.reset();
    model.chooseFolder([&](bool a) { applied = a; });
    fixture.panel.answer(fixture.makeFolder("Elsewhere"));
    ASSERT_TRUE(processEventsUntil([&] { return applied.has_value(); }));
    EXPECT_FALSE(*applied);
    // The failed save leaves the earlier folder, "Pictures", in force.
    EXPECT_EQ(model.current().displayName, "Pictures");
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->rfind("Could not save the destination: ", 0), 0u);
}

TEST(DestinationModelTests, ACancelledPanelLeavesTheDestinationInForce) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();

    model.select(kFolder);
    ASSERT_TRUE(processEventsUntil([&] { return fixture.panel.isOpen(); }));
    // After a cancel, the selection goes back to the kind in force and nothing counts as chosen.
    fixture.panel.answer(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !model.isChoosingFolder(); }));
    EXPECT_EQ(model.current(), PhotosDestinationProvider::sharedDefaultConfiguration());
    EXPECT_EQ(model.selectedKind(), kPhotos);
    EXPECT_FALSE(model.hasChosen());
    // The cancel is logged at INFO level, naming the destination that stays in force.
    EXPECT_TRUE(logs.contains("destination", "INFO", "Folder panel cancelled; Pictavo Photos library stays in force"));
}

TEST(DestinationModelTests, AChosenPathThatIsNoFolderShowsTheProvidersReason) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    const auto file = fixture.makeFile("notes.txt");

    std::optional<bool> applied;
    model.chooseFolder([&](bool a) { applied = a; });
    // A file answers the panel; the folder provider refuses it, and `applied` is false.
    fixture.panel.answer(file);
    ASSERT_TRUE(processEventsUntil([&] { return applied.has_value(); }));
    EXPECT_FALSE(*applied);
    const std::string reason = refusalOf(*fixture.folders, file);
    EXPECT_NE(reason.find(file.string()), std::string::npos);  // the provider names the path
    // The model shows the provider's refusal text unchanged, as its error.
    EXPECT_EQ(model.error(), reason);
    EXPECT_EQ(model.current().kind, kPhotos);
    EXPECT_FALSE(model.isChoosingFolder());
    EXPECT_TRUE(logs.contains("destination", "ERROR",
                              "The chosen folder " + file.string() + " could not be set up: " + reason));
}

TEST(DestinationModelTests, PickingTheFolderKindWhileAFolderIsInForceOpensNoPanel) {
    LogCapture logs;
    DestinationFixture probe;
    // A folder configuration is stored, so the folder kind is already in force.
    DestinationFixture fixture(std::nullopt, probe.folders->configuration(probe.makeFolder("Pictures")));
    auto& model = fixture.makeModel();

    model.select(kFolder);
    // Events are drained so that a panel opened asynchronously would show up here.
    drainEvents();
    EXPECT_FALSE(fixture.panel.isOpen());
    EXPECT_FALSE(model.isChoosingFolder());
    EXPECT_TRUE(logs.contains("destination", "DEBUG", "A folder is already in force; nothing to change"));
}

TEST(DestinationModelTests, ABuildWithoutAFolderKindCannotChooseAFolder) {
    LogCapture logs;
    DestinationFixture photosOnly;
    // This build offers only the photo library provider.
    DestinationFixture fixture(std::vector<std::shared_ptr<ImportDestinationProvider>>{photosOnly.photos});
    auto& model = fixture.makeModel();

    std::optional<bool> applied;
    model.chooseFolder([&](bool a) { applied = a; });
    // The completion runs synchronously with false, checked before any events are processed, and
    // no panel is requested.
    EXPECT_EQ(applied, false);
    EXPECT_EQ(model.error(), "This build cannot save to a folder.");
    EXPECT_TRUE(fixture.panel.requests.empty());
    EXPECT_TRUE(logs.contains("destination", "ERROR", "No destination kind in this build takes a folder"));
}

// ---- access ---------------------------------------------------------------------------------------

TEST(DestinationModelTests, AskingForPhotoAccessShowsTheUsersAnswer) {
    for (const bool allows : {true, false}) {
        SCOPED_TRACE(allows);
        LogCapture logs;
        DestinationFixture fixture;
        // `allow` decides the prompt's answer for this loop pass.
        fixture.prompt->allow(allows);
        auto& model = fixture.makeModel();

        bool done = false;
        model.requestAccess([&] { done = true; });
        // Readiness turns to checking synchronously, within `requestAccess`.
        EXPECT_EQ(model.readiness(), Readiness::checking());
        // The access-request generation is set while a request is pending and cleared once it
        // ends.
        EXPECT_TRUE(model.accessRequestGeneration());
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_EQ(model.readiness(), allows ? Readiness::ready() : Readiness::denied());
        EXPECT_FALSE(model.accessRequestGeneration());
        EXPECT_TRUE(logs.contains("destination", "INFO", "Requesting access to Pictavo Photos library"));
        EXPECT_TRUE(logs.contains("destination", "NOTICE",
                                  std::string("Pictavo Photos library access: ") + (allows ? "authorized" : "denied")));
    }
}

TEST(DestinationModelTests, WhileTheUserIsAskedARefreshAndASecondRequestChangeNothing) {
    DestinationFixture fixture;
    fixture.prompt->hold();
    auto& model = fixture.makeModel();

    bool done = false;
    model.requestAccess([&] { done = true; });
    fixture.prompt->waitForQuestion();

    bool refreshed = false;
    // A refresh during a pending request completes at once without changing readiness.
    model.refresh([&] { refreshed = true; });
    EXPECT_TRUE(refreshed);
    bool secondDone = false;
    // A second request also completes at once, and the prompt is asked only once.
    model.requestAccess([&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    drainEvents();
    EXPECT_EQ(model.readiness(), Readiness::checking());

    fixture.prompt->answer(true);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model.readiness(), Readiness::ready());
    EXPECT_EQ(fixture.prompt->questions(), 1);
}

TEST(DestinationModelTests, AnAnswerForADestinationNoLongerInForceIsDropped) {
    DestinationFixture fixture;
    fixture.prompt->hold();
    auto& model = fixture.makeModel();
    const auto folder = fixture.makeFolder("Pictures");

    bool done = false;
    model.requestAccess([&] { done = true; });
    fixture.prompt->waitForQuestion();

    // Applying a folder during the request resets readiness to unknown and clears the
    // pending-request generation.
    model.apply(fixture.folders->configuration(folder));
    EXPECT_EQ(model.readiness(), Readiness::unknown());
    EXPECT_FALSE(model.accessRequestGeneration());
    // The new folder's own refresh then sets ready.
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));

    fixture.prompt->answer(false);
    // The old request's completion still runs after its answer is dropped.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model.readiness(), Readiness::ready());  // the photo library's "denied" is not shown
    EXPECT_FALSE(model.accessRequestGeneration());
}

TEST(DestinationModelTests, AllowingAccessInPictavoTurnsADenialIntoReady) {
    LogCapture logs;
    DestinationFixture fixture;
    fixture.setPhotosStatus(PhotoAuthorizationStatus::denied);
    auto& model = fixture.makeModel();
    fixture.refreshAndWait();
    ASSERT_EQ(model.readiness(), Readiness::denied());

    bool done = false;
    // In this fixture, opening settings grants access, and the model refreshes afterwards.
    model.openSystemSettings([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(model.readiness(), Readiness::ready());
    // The library itself now reports authorized for read-write access.
    EXPECT_EQ(fixture.library->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized);
    EXPECT_TRUE(logs.contains("destination", "INFO",
                              "Allowing Photos access in Pictavo's Settings for Pictavo Photos library"));
}

// ---- following the engine ---------------------------------------------------------------------------

TEST(DestinationModelTests, AChangeMadeElsewhereIsFollowedAndChecked) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    const auto folder = fixture.makeFolder("Shared");

    // The store is written from outside the model, and the model follows it through queued events.
    fixture.destinationStore->set(fixture.folders->configuration(folder));
    ASSERT_TRUE(processEventsUntil([&] { return model.current().kind == kFolder; }));
    EXPECT_TRUE(model.hasChosen());
    EXPECT_EQ(model.selectedKind(), kFolder);
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));
    // A change the model did not make itself is logged at INFO level as "Destination in force is
    // now …".
    EXPECT_TRUE(logs.contains("destination", "INFO", "Destination in force is now Shared [filesystem.directory]"));

    // Clearing the store puts the default photo library back in force and drops the chosen flag.
    fixture.destinationStore->set(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return model.current().kind == kPhotos; }));
    EXPECT_FALSE(model.hasChosen());
}

TEST(DestinationModelTests, OneSavedChangeRunsOneRefresh) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    // The generation is read before the change, so only the increments from this apply are
    // counted.
    const int before = model.authorizationGeneration();

    model.apply(fixture.folders->configuration(fixture.makeFolder("Once")));
    // Waiting for ready and then draining twice lets any second refresh show up in the count.
    ASSERT_TRUE(processEventsUntil([&] { return model.readiness() == Readiness::ready(); }));
    drainEvents();
    drainEvents();
    // One raise for the change of configuration, one for its single refresh.
    EXPECT_EQ(model.authorizationGeneration(), before + 2);
}

TEST(DestinationModelTests, ChangedIsSentOncePerRealChange) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    QSignalSpy spy(&model, &DestinationModel::changed);

    // A read that finds nothing new emits no signal.
    EXPECT_FALSE(model.readConfiguration());
    EXPECT_EQ(spy.count(), 0);

    model.apply(fixture.folders->configuration(fixture.makeFolder("Batch")));
    EXPECT_EQ(spy.count(), 1);  // current, chosen flag and selection together
}

// ---- showing the folder ----------------------------------------------------------------------------

TEST(DestinationModelTests, OnlyAFolderIsRevealed) {
    LogCapture logs;
    DestinationFixture fixture;
    auto& model = fixture.makeModel();

    // With the photo library in force, reveal does nothing.
    model.revealInFinder();
    EXPECT_TRUE(fixture.revealed.empty());
    EXPECT_TRUE(logs.entries("destination", "INFO").size() == 1u);  // the start line only

    const auto folder = fixture.makeFolder("Shown");
    // After a folder is applied, reveal hands its path to the fixture and logs it.
    model.apply(fixture.folders->configuration(folder));
    model.revealInFinder();
    EXPECT_EQ(fixture.revealed, std::vector<std::filesystem::path>{folder});
    EXPECT_TRUE(logs.contains("destination", "INFO", "Revealing " + folder.string() + " in the file manager"));
}

}  // namespace
}  // namespace tavo
