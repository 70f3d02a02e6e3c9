#pragma once

// What the destination chooser shows for a state of the destination model:
// every text, symbol, colour and enablement, worked out here so the view only
// lays it out and so it is tested without a window.

#include "Pictavo/Models/DestinationModel.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

struct DestinationChooserContent {
    // The symbols the chooser uses (named as in the platform's symbol set;
    // the view maps them onto theme icons).
    enum class Symbol { circle, checkmarkCircle, checkmarkCircleFill, xmarkCircleFill, exclamationmarkTriangle, folderFill };
    enum class Tint { secondary, green, orange, red };

    struct Label {
        std::string text;
        Symbol symbol = Symbol::circle;
        Tint tint = Tint::secondary;
        friend bool operator==(const Label&, const Label&) = default;
    };

    // The model operation behind a button.
    enum class Action { requestAccess, openSystemSettings, revealInFinder, chooseFolder };

    struct Button {
        std::string title;
        Action action = Action::requestAccess;
        bool isEnabled = true;
        friend bool operator==(const Button&, const Button&) = default;
    };

    // One line under the section's sentence: an optional button or progress
    // indicator, then an optional label or waiting text.
    struct StatusRow {
        std::optional<Button> button;
        bool showsProgress = false;
        std::optional<std::string> waitingText;
        std::optional<Label> label;
        friend bool operator==(const StatusRow&, const StatusRow&) = default;
    };

    struct FolderRow {
        std::string path;  // shown on one line, shortened in the middle; whole as the tooltip
        Button reveal;
        Button chooseAnother;
        friend bool operator==(const FolderRow&, const FolderRow&) = default;
    };

    struct Radio {
        ImportDestinationKind kind;
        std::string title;
        bool isSelected = false;
        friend bool operator==(const Radio&, const Radio&) = default;
    };

    enum class Section { none, photos, folder };

    static constexpr std::string_view groupLabel = "Add photos to";

    std::vector<Radio> radios;
    bool radiosEnabled = true;
    Section section = Section::none;
    std::string sentence;                  // empty when no section is shown
    std::optional<FolderRow> folderRow;    // a folder is set
    std::optional<StatusRow> statusRow;
    std::optional<Label> error;

    friend bool operator==(const DestinationChooserContent&, const DestinationChooserContent&) = default;

    // The model's state, as the chooser shows it.
    struct Input {
        std::vector<DestinationModel::Choice> choices;
        ImportDestinationKind selectedKind;
        DestinationConfiguration current;
        DestinationModel::Readiness readiness = DestinationModel::Readiness::unknown();
        std::optional<std::string> error;
        bool isChoosingFolder = false;
    };

    static DestinationChooserContent make(const Input& input);
    static DestinationChooserContent make(const DestinationModel& model);

    // The status rows on their own, for the two kinds of section.
    static StatusRow photosStatus(const DestinationModel::Readiness& readiness, const std::string& displayName);
    static StatusRow folderStatus(const DestinationModel::Readiness& readiness);
};

}  // namespace tavo
