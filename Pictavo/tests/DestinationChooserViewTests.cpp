/*
 * Qt widget tests for `DestinationChooserView`, driven through a real `DestinationModel` built by
 * `DestinationFixture`. The fixture stands in the photo library, the access prompt, the folder
 * panel and the destination store. Widgets are found by object name, such as "radio:" plus the
 * kind, "statusLabel", "sentence" and the button names, so those names are part of what is tested.
 * Input goes through `QTest` mouse clicks, and asynchronous model work is awaited with
 * `processEventsUntil` or `drainEvents` before anything is checked. Some tests save screenshots
 * after `settle` has fitted the view at 480 px wide.
 */
#include "Pictavo/Views/DestinationChooserView.hpp"
#include "Pictavo/tests/DestinationTestSupport.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::DestinationFixture;
using testing::drainEvents;
using testing::processEventsUntil;
using testing::saveScreenshot;
using Readiness = DestinationModel::Readiness;

// These must equal the model's kinds, because each radio's object name is built from the raw
// value.
const ImportDestinationKind kPhotosChooserKind{"apple.photos"};
const ImportDestinationKind kFolderChooserKind{"filesystem.directory"};

// Returns `nullptr` when no radio carries that kind's name.
QRadioButton* radio(QWidget& view, const ImportDestinationKind& kind) {
    return view.findChild<QRadioButton*>(QString::fromStdString("radio:" + kind.rawValue));
}

// On its indicator: the button's free width to the right takes no clicks.
void clickRadio(QRadioButton* button) {
    // `ASSERT_NE` in a void helper only returns from the helper, so the calling test goes on after
    // the failure is recorded.
    ASSERT_NE(button, nullptr);
    // x = 8 lands on the indicator; the vertical position is the middle of the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

template <class T = QWidget>
T* namedChild(QWidget& view, const char* name) {
    return view.findChild<T*>(name);
}

// The status row is a container whose inner `QLabel` named "text" holds the words.
QString statusText(QWidget& view) {
    auto* status = namedChild(view, "statusLabel");
    // An empty string when either widget is missing, so polls in `processEventsUntil` keep waiting
    // instead of crashing.
    if (status == nullptr) return {};
    auto* text = status->findChild<QLabel*>("text");
    return text ? text->text() : QString();
}

QString sentence(QWidget& view) {
    auto* label = namedChild<QLabel>(view, "sentence");
    // `isVisibleTo(&view)` checks visibility relative to the view, so a hidden sentence reads as
    // empty.
    return label && label->isVisibleTo(&view) ? label->text() : QString();
}

// A chooser shown in a window of its own, at a fixed width.
struct ShownChooser {
    DestinationChooserView view;
    // The view is sized to 480 px and shown at once, so clicks and text elision happen at a known
    // width.
    ShownChooser(DestinationModel& model, bool showsLabel) : view(model, showsLabel) {
        view.resize(480, view.sizeHint().height());
        view.show();
    }
    // Pending events are drained first so the layout reflects the last model change. The view is
    // then refitted and the width pinned back to 480 for screenshots.
    void settle() {
        drainEvents();
        view.adjustSize();
        view.resize(480, view.sizeHint().height());
    }
};

// One fixture, one model, and a fresh view per loop pass. The label exists either way and is only
// hidden when not asked for; the photos radio starts checked because the model's default selection
// is the photo library.
TEST(DestinationChooserViewTests, TheGroupLabelShowsOnlyWhenAsked) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    for (const bool showsLabel : {false, true}) {
        ShownChooser chooser(model, showsLabel);
        auto* label = namedChild<QLabel>(chooser.view, "groupLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisibleTo(&chooser.view), showsLabel);
        EXPECT_EQ(label->text(), "Add photos to");
        ASSERT_NE(radio(chooser.view, kPhotosChooserKind), nullptr);
        EXPECT_EQ(radio(chooser.view, kPhotosChooserKind)->text(), "Pictavo Photos library");
        EXPECT_EQ(radio(chooser.view, kFolderChooserKind)->text(), "A folder");
        EXPECT_TRUE(radio(chooser.view, kPhotosChooserKind)->isChecked());
    }
}

TEST(DestinationChooserViewTests, PickingAFolderGoesThroughThePanel) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    // The library is authorized and refreshed before the view is built, so the photos section
    // starts from a known state.
    fixture.setPhotosStatus(PhotoAuthorizationStatus::authorized);
    fixture.refreshAndWait();
    ShownChooser chooser(model, true);
    const auto folder = fixture.makeFolder("Camera Roll");

    // The click checks the folder radio at once, and the model then opens the panel
    // asynchronously.
    clickRadio(radio(chooser.view, kFolderChooserKind));
    EXPECT_TRUE(radio(chooser.view, kFolderChooserKind)->isChecked());
    ASSERT_TRUE(processEventsUntil([&] { return fixture.panel.isOpen(); }));
    // While the panel is open the section still shows the photo library, and
    // nothing that would open the panel again can be used.
    EXPECT_TRUE(sentence(chooser.view).startsWith("New photos are added to Pictavo Photos library."));
    // "destinationKinds" is the radio group; it stays off while the panel is open.
    EXPECT_FALSE(namedChild(chooser.view, "destinationKinds")->isEnabled());

    // Cancelling puts the check back on the photo library and re-enables the group.
    fixture.panel.answer(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return radio(chooser.view, kPhotosChooserKind)->isChecked(); }));
    EXPECT_FALSE(radio(chooser.view, kFolderChooserKind)->isChecked());
    EXPECT_TRUE(namedChild(chooser.view, "destinationKinds")->isEnabled());

    clickRadio(radio(chooser.view, kFolderChooserKind));
    ASSERT_TRUE(processEventsUntil([&] { return fixture.panel.isOpen(); }));
    // Answering with a folder applies it; the status reads "Ready" only after the follow-up
    // readiness check.
    fixture.panel.answer(folder);
    ASSERT_TRUE(processEventsUntil([&] { return statusText(chooser.view) == "Ready"; }));
    EXPECT_TRUE(radio(chooser.view, kFolderChooserKind)->isChecked());
    EXPECT_TRUE(sentence(chooser.view).startsWith("New photos are saved in this folder"));
    auto* path = namedChild<QLabel>(chooser.view, "folderPath");
    ASSERT_NE(path, nullptr);
    // The tooltip holds the full path, which the label may shorten.
    EXPECT_EQ(path->toolTip().toStdString(), folder.string());
    chooser.settle();
    saveScreenshot(chooser.view, "destination-chooser-folder-ready");
}

TEST(DestinationChooserViewTests, WhileThePanelIsOpenTheFolderButtonsThatOpenItAreOff) {
    // The probe fixture only makes a real folder and turns it into a configuration; the second
    // fixture starts with that configuration stored.
    DestinationFixture probe;
    DestinationFixture fixture(std::nullopt, probe.folders->configuration(probe.makeFolder("Pictures")));
    auto& model = fixture.makeModel();
    ShownChooser chooser(model, true);

    // Clicking Choose Another opens the panel, and `isChoosingFolder` turns true.
    QTest::mouseClick(namedChild<QPushButton>(chooser.view, "chooseAnotherButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return model.isChoosingFolder(); }));
    drainEvents();
    EXPECT_FALSE(namedChild<QPushButton>(chooser.view, "chooseAnotherButton")->isEnabled());
    EXPECT_TRUE(namedChild<QPushButton>(chooser.view, "revealButton")->isEnabled());
    EXPECT_FALSE(namedChild(chooser.view, "destinationKinds")->isEnabled());

    // Reveal works while the panel is open, and the fixture records it synchronously, before any
    // events are processed.
    QTest::mouseClick(namedChild<QPushButton>(chooser.view, "revealButton"), Qt::LeftButton);
    ASSERT_EQ(fixture.revealed.size(), 1u);
    EXPECT_EQ(fixture.revealed[0].filename(), "Pictures");
    fixture.panel.answer(std::nullopt);
    // After cancelling, Choose Another comes back on.
    ASSERT_TRUE(processEventsUntil([&] { return namedChild<QPushButton>(chooser.view, "chooseAnotherButton")->isEnabled(); }));
}

TEST(DestinationChooserViewTests, AskingForAccessShowsTheWaitAndThenTheAnswer) {
    DestinationFixture fixture;
    // `hold` keeps the prompt from answering until `answer` is called.
    fixture.prompt->hold();
    auto& model = fixture.makeModel();
    ShownChooser chooser(model, false);
    EXPECT_EQ(statusText(chooser.view), "Not yet allowed");  // unknown offers the button too
    auto* allow = namedChild<QPushButton>(chooser.view, "allowAccessButton");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->text(), "Allow Access to Pictavo Photos library");

    QTest::mouseClick(allow, Qt::LeftButton);
    // `waitForQuestion` blocks until the prompt has been asked; draining events lets the view show
    // the checking state.
    fixture.prompt->waitForQuestion();
    drainEvents();
    auto* waiting = namedChild<QLabel>(chooser.view, "waitingText");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(), "Waiting for your answer\u2026");
    // Progress is checked only for existence, because its animation is not stable to compare.
    EXPECT_NE(namedChild<QProgressBar>(chooser.view, "progress"), nullptr);
    chooser.settle();
    saveScreenshot(chooser.view, "destination-chooser-photos-waiting");

    // Allowing access ends the wait, and the status becomes "Allowed".
    fixture.prompt->answer(true);
    ASSERT_TRUE(processEventsUntil([&] { return statusText(chooser.view) == "Allowed"; }));
}

TEST(DestinationChooserViewTests, ADenialIsLiftedFromTheChooser) {
    DestinationFixture fixture;
    fixture.setPhotosStatus(PhotoAuthorizationStatus::denied);
    auto& model = fixture.makeModel();
    fixture.refreshAndWait();
    ShownChooser chooser(model, true);
    // A denied library shows the denial text, with the Open System Settings button.
    EXPECT_EQ(statusText(chooser.view), "Denied. Allow access here to turn Pictavo on.");
    chooser.settle();
    saveScreenshot(chooser.view, "destination-chooser-photos-denied");

    QTest::mouseClick(namedChild<QPushButton>(chooser.view, "openSystemSettingsButton"), Qt::LeftButton);
    // In this fixture, opening settings grants access, so the status follows to "Allowed".
    ASSERT_TRUE(processEventsUntil([&] { return statusText(chooser.view) == "Allowed"; }));
}

TEST(DestinationChooserViewTests, ComingBackToTheApplicationRefreshesTheStatus) {
    DestinationFixture fixture;
    fixture.setPhotosStatus(PhotoAuthorizationStatus::denied);
    auto& model = fixture.makeModel();
    fixture.refreshAndWait();
    ShownChooser chooser(model, true);
    ASSERT_EQ(model.readiness(), Readiness::denied());

    fixture.setPhotosStatus(PhotoAuthorizationStatus::limited);  // changed while the user was away
    // `applicationBecameActive` makes the view refresh, which reads the library's status again;
    // limited shows as "Limited access".
    chooser.view.applicationBecameActive();
    ASSERT_TRUE(processEventsUntil([&] { return statusText(chooser.view) == "Limited access"; }));
}

TEST(DestinationChooserViewTests, AnErrorShowsUnderTheSections) {
    DestinationFixture fixture;
    auto& model = fixture.makeModel();
    ShownChooser chooser(model, true);
    const auto file = fixture.makeFile("holiday.jpg");

    // The panel is opened through the model, and a file answers it, which the folder provider
    // refuses.
    model.chooseFolder();
    fixture.panel.answer(file);
    ASSERT_TRUE(processEventsUntil([&] { return namedChild(chooser.view, "errorLabel") != nullptr; }));
    auto* error = namedChild(chooser.view, "errorLabel")->findChild<QLabel*>("text");
    // The expected text comes from the provider's own exception, so the test follows its wording;
    // if the call did not throw, `expected` would stay empty.
    std::string expected;
    try {
        fixture.folders->configuration(file);
    } catch (const std::exception& refusal) {
        expected = refusal.what();
    }
    EXPECT_EQ(error->text().toStdString(), expected);
    chooser.settle();
    saveScreenshot(chooser.view, "destination-chooser-error");
}

TEST(DestinationChooserViewTests, AFolderKindWithoutAFolderOffersToChooseOne) {
    // A folder kind at the built-in location, meaning no folder has been chosen yet.
    DestinationConfiguration unset{kFolderChooserKind, "A folder", DestinationLocation::builtIn(), {}};
    DestinationFixture fixture(std::nullopt, unset);
    auto& model = fixture.makeModel();
    ShownChooser chooser(model, true);

    EXPECT_TRUE(sentence(chooser.view).contains("a folder you choose"));
    EXPECT_EQ(statusText(chooser.view), "No folder chosen yet");
    // There is no path to show, so the folder row is not built at all.
    EXPECT_EQ(namedChild(chooser.view, "folderRow"), nullptr);
    auto* choose = namedChild<QPushButton>(chooser.view, "chooseFolderButton");
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->text(), "Choose Folder\u2026");
    // The click opens the panel synchronously, which is checked before any events are processed.
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_TRUE(fixture.panel.isOpen());
    // Cancelling and draining leave no panel or pending work behind when the fixture is destroyed.
    fixture.panel.answer(std::nullopt);
    drainEvents();
}

TEST(DestinationChooserViewTests, ALongPathStaysOnOneLineShortenedInTheMiddle) {
    DestinationFixture probe;
    // Nested levels make the path longer than the 480 px view can show.
    const auto deep = probe.makeFolder("a-rather-long-folder-name/with/several/levels/of/subfolders/for/the/imports");
    DestinationFixture fixture(std::nullopt, probe.folders->configuration(deep));
    auto& model = fixture.makeModel();
    ShownChooser chooser(model, true);
    chooser.settle();

    auto* path = namedChild<QLabel>(chooser.view, "folderPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->toolTip().toStdString(), deep.string());
    // After `settle`, the label holds an ellipsis (U+2026), keeps the last component at its end
    // and does not wrap, so the shortening is in the middle; the tooltip keeps the full path.
    EXPECT_TRUE(path->text().contains(QChar(0x2026))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith("imports"));
    EXPECT_FALSE(path->wordWrap());
}

}  // namespace
}  // namespace tavo
