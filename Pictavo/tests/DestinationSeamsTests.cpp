/*
 * Tests the two desktop seams behind the destination model against real Qt and a real photo
 * library. The folder panel from desktopFolderPanel is found among the visible top-level
 * QFileDialogs. The test checks how the dialog is set up, closes it by accepting or rejecting, and
 * expects exactly one answer: the chosen folder or nothing. The access switch from
 * photoAccessSwitch is expected to move the library's read-write status to authorized, and must
 * not throw when built over a null library.
 */
#include "Pictavo/Views/DestinationSeams.hpp"
#include "Pictavo/tests/DestinationTestSupport.hpp"

#include <QApplication>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::DestinationFixture;
using testing::processEventsUntil;

// The first visible file dialog among the top-level widgets, or null; a hidden dialog counts as
// closed.
QFileDialog* openPanel() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

TEST(DestinationSeamsTests, TheFolderPanelAnswersOnceWithTheChosenFolderOrNothing) {
    DestinationFixture fixture;
    const auto start = fixture.makeFolder("Start");
    const auto chosen = fixture.makeFolder("Start/Chosen");
    const auto panel = desktopFolderPanel();

    // Each pass opens a fresh panel: the first chooses a folder, the second cancels.
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts);
        std::vector<std::optional<std::filesystem::path>> answers;
        panel({"Choose", "Choose the folder Pictavo saves photos into.", start},
              [&](std::optional<std::filesystem::path> folder) { answers.push_back(std::move(folder)); });
        // The events are pumped until the dialog shows, since the panel may appear only once the
        // event loop runs.
        ASSERT_TRUE(processEventsUntil([] { return openPanel() != nullptr; }));
        auto* dialog = openPanel();
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
        EXPECT_EQ(dialog->windowTitle(), "Choose the folder Pictavo saves photos into.");
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), start.string());

        if (accepts) {
            dialog->selectFile(QString::fromStdString(chosen.string()));
            QMetaObject::invokeMethod(dialog, "accept");  // the Choose button
        } else {
            dialog->reject();
        }
        // The dialog must be gone before the answers are counted; exactly one answer catches a
        // panel that answers twice or never.
        ASSERT_TRUE(processEventsUntil([] { return openPanel() == nullptr; }));
        ASSERT_EQ(answers.size(), 1u);
        if (accepts) {
            EXPECT_EQ(answers[0], chosen);
        } else {
            EXPECT_EQ(answers[0], std::nullopt);
        }
    }
}

TEST(DestinationSeamsTests, TheAccessSwitchAllowsPictavoIntoTheLibrary) {
    DestinationFixture fixture;
    // Starting from denied makes the switch's effect visible.
    fixture.setPhotosStatus(PhotoAuthorizationStatus::denied);
    photoAccessSwitch(fixture.library)();
    EXPECT_EQ(fixture.library->authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized);
    // The returned switch is called at once, so a null library must be tolerated when the switch
    // runs, not only when it is made.
    EXPECT_NO_THROW(photoAccessSwitch(nullptr)());
}

}  // namespace
}  // namespace tavo
