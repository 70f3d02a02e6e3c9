/*
 * Maps a destination model's state onto everything the chooser draws. make lists one radio per
 * choice, then finds the choice whose kind is in force. That choice's setup picks either a
 * photos-library section or a folder section. Each section gets a sentence and a status row built
 * from the readiness by photosStatus or folderStatus. The overload that takes the model only
 * copies its state into an Input, so the mapping can also run on an Input built by hand.
 */
#include "Pictavo/Models/DestinationChooserContent.hpp"

#include <algorithm>

namespace tavo {
namespace {

using Content = DestinationChooserContent;
using Readiness = DestinationModel::Readiness;

// A row with only a label: no button, no progress indicator and no waiting text.
Content::StatusRow labelRow(std::string text, Content::Symbol symbol, Content::Tint tint) {
    Content::StatusRow row;
    row.label = Content::Label{std::move(text), symbol, tint};
    return row;
}

}  // namespace

Content::StatusRow Content::photosStatus(const Readiness& readiness, const std::string& displayName) {
    switch (readiness.caseOf()) {
        // Unknown is shown like not yet allowed, so access can be requested from the first look.
        case Readiness::Case::unknown:
        case Readiness::Case::notYetAllowed: {
            StatusRow row = labelRow("Not yet allowed", Symbol::circle, Tint::secondary);
            row.button = Button{"Allow Access to " + displayName, Action::requestAccess, true};
            return row;
        }
        // While a request is waiting, the row has no button, so access cannot be asked for twice
        // from here.
        case Readiness::Case::checking: {
            StatusRow row;
            row.showsProgress = true;
            row.waitingText = "Waiting for your answer\u2026";
            return row;
        }
        case Readiness::Case::ready:
            // Readiness::from attaches a note only for limited access. A ready state with a note
            // gets a hollow orange check instead of the filled green one.
            if (readiness.text()) return labelRow(*readiness.text(), Symbol::checkmarkCircle, Tint::orange);
            return labelRow("Allowed", Symbol::checkmarkCircleFill, Tint::green);
        case Readiness::Case::unavailable:
            // An unavailable state without a reason shows an empty red label.
            return labelRow(readiness.text().value_or(""), Symbol::xmarkCircleFill, Tint::red);
        case Readiness::Case::denied: {
            // Access is switched back on in Pictavo itself: the button is that switch.
            StatusRow row = labelRow("Denied. Allow access here to turn Pictavo on.", Symbol::xmarkCircleFill, Tint::red);
            row.button = Button{"Allow Access", Action::openSystemSettings, true};
            return row;
        }
    }
    return {};
}

Content::StatusRow Content::folderStatus(const Readiness& readiness) {
    switch (readiness.caseOf()) {
        case Readiness::Case::unknown:
        // A folder has no request step, so unknown and checking both show only a progress
        // indicator, with no text.
        case Readiness::Case::checking: {
            StatusRow row;
            row.showsProgress = true;
            return row;
        }
        case Readiness::Case::ready:
            return labelRow(readiness.text().value_or("Ready"), Symbol::checkmarkCircleFill, Tint::green);
        case Readiness::Case::unavailable:
            return labelRow(readiness.text().value_or(""), Symbol::xmarkCircleFill, Tint::red);
        case Readiness::Case::notYetAllowed:
        // A folder is never asked for access again here; the only way back is to pick the folder
        // anew.
        case Readiness::Case::denied:
            return labelRow("Not accessible. Choose the folder again.", Symbol::xmarkCircleFill, Tint::red);
    }
    return {};
}

Content Content::make(const Input& input) {
    Content content;
    for (const auto& choice : input.choices) {
        content.radios.push_back(Radio{choice.kind, choice.displayName, choice.kind == input.selectedKind});
    }
    // The radios are locked while the folder panel is open.
    content.radiosEnabled = !input.isChoosingFolder;
    if (input.error) content.error = Label{*input.error, Symbol::exclamationmarkTriangle, Tint::red};

    const auto inForce = std::find_if(input.choices.begin(), input.choices.end(),
                                      [&](const DestinationModel::Choice& c) { return c.kind == input.current.kind; });
    // A kind in force that is not among the choices leaves the section as none. The chooser then
    // shows only the radios and any error.
    if (inForce == input.choices.end()) return content;

    // Every setup other than choosing a directory is treated as a photos library.
    if (inForce->setup != DestinationSetup::chooseDirectory) {
        content.section = Section::photos;
        content.sentence =
            "New photos are added to " + inForce->displayName + ". Photos that are already there are skipped.";
        content.statusRow = photosStatus(input.readiness, inForce->displayName);
        return content;
    }

    content.section = Section::folder;
    const auto* directory = input.current.location.getIf<DestinationLocation::Directory>();
    // The folder sentence changes only in whether a folder is already set.
    content.sentence = std::string("New photos are saved in ") + (directory ? "this folder" : "a folder you choose") +
                       ", in a subfolder for each day. Files that are already there are skipped.";
    if (directory) {
        content.folderRow = FolderRow{directory->path, Button{"Show in File Manager", Action::revealInFinder, true},
                                      Button{"Choose Another\u2026", Action::chooseFolder, !input.isChoosingFolder}};
        content.statusRow = folderStatus(input.readiness);
        return content;
    }
    // A folder kind in force with no directory location gets no folder row, and the status row
    // offers the first choice.
    StatusRow row = labelRow("No folder chosen yet", Symbol::circle, Tint::secondary);
    row.button = Button{"Choose Folder\u2026", Action::chooseFolder, !input.isChoosingFolder};
    content.statusRow = row;
    return content;
}

Content Content::make(const DestinationModel& model) {
    return make(Input{model.choices(), model.selectedKind(), model.current(), model.readiness(), model.error(),
                      model.isChoosingFolder()});
}

}  // namespace tavo
