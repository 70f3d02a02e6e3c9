/*
 * Tests the pure mapping from destination-model state to what the chooser shows. `photosStatus`
 * and `folderStatus` turn a `Readiness` into a `StatusRow`, made of a label with symbol and tint,
 * an optional button, a progress flag and waiting text. `make` builds the whole content from six
 * inputs: the choices, the selected kind, the configuration in force, its readiness, an optional
 * error and whether the folder panel is open. Expected values are whole structs compared with
 * `==`, so every field counts, including ones a test never sets. The radios follow the selected
 * kind, while the section, sentence and rows follow the configuration in force.
 */
#include "Pictavo/Models/DestinationChooserContent.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using Content = DestinationChooserContent;
using Readiness = DestinationModel::Readiness;
using Symbol = Content::Symbol;
using Tint = Content::Tint;
using Action = Content::Action;

// These raw values are the kinds `buildChoices` offers; a configuration of any other kind matches
// no radio.
const ImportDestinationKind kPhotosKind{"apple.photos"};
const ImportDestinationKind kFolderKind{"filesystem.directory"};

// The order here is the order of `content.radios`: the photo library needs no setup, while the
// folder kind needs a directory chosen first.
std::vector<DestinationModel::Choice> buildChoices() {
    return {{kPhotosKind, "Pictavo Photos library", DestinationSetup::none},
            {kFolderKind, "A folder", DestinationSetup::chooseDirectory}};
}

// A photo library configuration at the built-in location, so it carries no folder path.
DestinationConfiguration photos() {
    return {kPhotosKind, "Pictavo Photos library", DestinationLocation::builtIn(), {}};
}

// Only the path reaches the content, as `folderRow->path`; the `Bytes` value is never checked
// here.
DestinationConfiguration folder(const std::string& path = "/home/ana/Pictures") {
    return {kFolderKind, "Pictures", DestinationLocation::directory(Bytes{1, 2, 3}, path), {}};
}

// Only the label is set, so the button stays empty and `showsProgress` stays false; comparing
// against this row also checks that neither is shown.
Content::StatusRow label(std::string text, Symbol symbol, Tint tint) {
    Content::StatusRow row;
    row.label = Content::Label{std::move(text), symbol, tint};
    return row;
}

// The photo library's name is passed in and ends up in the request button's text, e.g. "Allow
// Access to Pictavo Photos library".
TEST(DestinationChooserContentTests, ThePhotoLibrarysStatusRowFollowsReadiness) {
    const std::string name = "Pictavo Photos library";
    Content::StatusRow notYet = label("Not yet allowed", Symbol::circle, Tint::secondary);
    notYet.button = Content::Button{"Allow Access to Pictavo Photos library", Action::requestAccess, true};
    // The waiting row has no label at all, only progress and its text.
    Content::StatusRow waiting;
    waiting.showsProgress = true;
    waiting.waitingText = "Waiting for your answer\u2026";
    Content::StatusRow denied = label("Denied. Allow access here to turn Pictavo on.", Symbol::xmarkCircleFill, Tint::red);
    denied.button = Content::Button{"Allow Access", Action::openSystemSettings, true};

    // Unknown and not-yet-allowed map to the same row, so access can be requested before the state
    // is known. Ready with a text switches to the hollow checkmark and orange; the folder case
    // below keeps green.
    const std::vector<std::pair<Readiness, Content::StatusRow>> cases = {
        {Readiness::unknown(), notYet},
        {Readiness::notYetAllowed(), notYet},
        {Readiness::checking(), waiting},
        {Readiness::ready(), label("Allowed", Symbol::checkmarkCircleFill, Tint::green)},
        {Readiness::ready("Limited access"), label("Limited access", Symbol::checkmarkCircle, Tint::orange)},
        {Readiness::unavailable("The library cannot be opened."),
         label("The library cannot be opened.", Symbol::xmarkCircleFill, Tint::red)},
        {Readiness::denied(), denied},
    };
    // `describe(readiness)` names the failing case in the test output.
    for (const auto& [readiness, row] : cases) {
        EXPECT_EQ(Content::photosStatus(readiness, name), row) << describe(readiness);
    }
}

// For a folder, unknown and checking both show bare progress with no text. Not-yet-allowed and
// denied both ask for the folder to be chosen again, with no button in the row.
TEST(DestinationChooserContentTests, AFoldersStatusRowFollowsReadiness) {
    Content::StatusRow busy;
    busy.showsProgress = true;
    const auto again = label("Not accessible. Choose the folder again.", Symbol::xmarkCircleFill, Tint::red);
    const std::vector<std::pair<Readiness, Content::StatusRow>> cases = {
        {Readiness::unknown(), busy},
        {Readiness::checking(), busy},
        {Readiness::ready(), label("Ready", Symbol::checkmarkCircleFill, Tint::green)},
        {Readiness::ready("Almost full"), label("Almost full", Symbol::checkmarkCircleFill, Tint::green)},
        {Readiness::unavailable("Pictures is missing."), label("Pictures is missing.", Symbol::xmarkCircleFill, Tint::red)},
        {Readiness::notYetAllowed(), again},
        {Readiness::denied(), again},
    };
    for (const auto& [readiness, row] : cases) {
        EXPECT_EQ(Content::folderStatus(readiness), row) << describe(readiness);
    }
}

// The arguments to `make` are: choices, selected kind, configuration in force, readiness, error
// and whether the panel is open.
TEST(DestinationChooserContentTests, ThePhotoLibraryInForceShowsItsSentence) {
    const auto content = Content::make({buildChoices(), kPhotosKind, photos(), Readiness::ready(), std::nullopt, false});
    ASSERT_EQ(content.radios.size(), 2u);
    EXPECT_EQ(content.radios[0], (Content::Radio{kPhotosKind, "Pictavo Photos library", true}));
    EXPECT_EQ(content.radios[1], (Content::Radio{kFolderKind, "A folder", false}));
    EXPECT_TRUE(content.radiosEnabled);
    EXPECT_EQ(content.section, Content::Section::photos);
    EXPECT_EQ(content.sentence,
              "New photos are added to Pictavo Photos library. Photos that are already there are skipped.");
    // The photo library section has no folder row and, with no error given, no error label.
    EXPECT_FALSE(content.folderRow);
    EXPECT_FALSE(content.error);
}

// A folder location with a path selects the folder section, and the sentence speaks of "this
// folder".
TEST(DestinationChooserContentTests, AFolderInForceShowsItsPathAndButtons) {
    const auto content = Content::make({buildChoices(), kFolderKind, folder(), Readiness::ready(), std::nullopt, false});
    EXPECT_EQ(content.section, Content::Section::folder);
    EXPECT_EQ(content.sentence, "New photos are saved in this folder, in a subfolder for each day. "
                                "Files that are already there are skipped.");
    ASSERT_TRUE(content.folderRow);
    EXPECT_EQ(content.folderRow->path, "/home/ana/Pictures");
    EXPECT_EQ(content.folderRow->reveal, (Content::Button{"Show in File Manager", Action::revealInFinder, true}));
    EXPECT_EQ(content.folderRow->chooseAnother, (Content::Button{"Choose Another\u2026", Action::chooseFolder, true}));
    // The status row comes from `folderStatus(ready)`, the same row as in the table above.
    EXPECT_EQ(content.statusRow, label("Ready", Symbol::checkmarkCircleFill, Tint::green));
}

// A folder kind whose location is built-in counts as no folder chosen. The sentence changes to "a
// folder you choose", no folder row appears, and the status row carries a Choose Folder button.
TEST(DestinationChooserContentTests, AFolderKindWithoutAFolderAsksForOne) {
    DestinationConfiguration unset{kFolderKind, "A folder", DestinationLocation::builtIn(), {}};
    const auto content = Content::make({buildChoices(), kFolderKind, unset, Readiness::unknown(), std::nullopt, false});
    EXPECT_EQ(content.sentence, "New photos are saved in a folder you choose, in a subfolder for each day. "
                                "Files that are already there are skipped.");
    EXPECT_FALSE(content.folderRow);
    auto expected = label("No folder chosen yet", Symbol::circle, Tint::secondary);
    expected.button = Content::Button{"Choose Folder\u2026", Action::chooseFolder, true};
    EXPECT_EQ(content.statusRow, expected);
}

// The last argument is true here: the radios and every button that would open the folder panel
// again are off, while Reveal stays on.
TEST(DestinationChooserContentTests, WhileThePanelIsOpenOnlyTheControlsThatOpenItAreOff) {
    const auto withFolder = Content::make({buildChoices(), kFolderKind, folder(), Readiness::ready(), std::nullopt, true});
    EXPECT_FALSE(withFolder.radiosEnabled);
    EXPECT_FALSE(withFolder.folderRow->chooseAnother.isEnabled);
    EXPECT_TRUE(withFolder.folderRow->reveal.isEnabled);

    DestinationConfiguration unset{kFolderKind, "A folder", DestinationLocation::builtIn(), {}};
    const auto withoutFolder = Content::make({buildChoices(), kFolderKind, unset, Readiness::unknown(), std::nullopt, true});
    // Without a folder, the one button that opens the panel is the status row's Choose Folder, so
    // it is off.
    EXPECT_FALSE(withoutFolder.statusRow->button->isEnabled);

    // With the photo library in force and denied, the row comes from the photos section. Its Open
    // System Settings button opens no panel, so it stays enabled.
    const auto denied = Content::make({buildChoices(), kFolderKind, photos(), Readiness::denied(), std::nullopt, true});
    EXPECT_TRUE(denied.statusRow->button->isEnabled);
    EXPECT_EQ(denied.statusRow->button->action, Action::openSystemSettings);
}

// A kind missing from the choices gives no section, sentence, status row or folder row. No radio
// is selected, and only the error label is shown, with a red triangle.
TEST(DestinationChooserContentTests, AKindNoChoiceOffersShowsOnlyTheRadiosAndTheError) {
    DestinationConfiguration stranger{ImportDestinationKind{"cloud.drive"}, "Cloud", DestinationLocation::builtIn(), {}};
    const auto content =
        Content::make({buildChoices(), stranger.kind, stranger, Readiness::unknown(), "Cloud is gone.", false});
    EXPECT_EQ(content.section, Content::Section::none);
    EXPECT_TRUE(content.sentence.empty());
    EXPECT_FALSE(content.statusRow);
    EXPECT_FALSE(content.folderRow);
    EXPECT_EQ(content.error, (Content::Label{"Cloud is gone.", Symbol::exclamationmarkTriangle, Tint::red}));
    EXPECT_FALSE(content.radios[0].isSelected);
    EXPECT_FALSE(content.radios[1].isSelected);
}

// The folder radio is selected while the photo library is still in force and the panel is open.
TEST(DestinationChooserContentTests, TheSelectionMayRunAheadOfTheKindInForce) {
    const auto content = Content::make({buildChoices(), kFolderKind, photos(), Readiness::ready(), std::nullopt, true});
    EXPECT_TRUE(content.radios[1].isSelected);
    EXPECT_EQ(content.section, Content::Section::photos);  // the section shows what is in force
}

}  // namespace
}  // namespace tavo
