/*
 * Exercises the Cameras pane, its camera form and the add-camera sheet over a SettingsFixture,
 * whose engine, store, scripted browsers and fake camera sources stand in for real cameras. Each
 * test seeds the store, builds the model and then the view, drives widgets by object name through
 * child, shown and typeInto, and checks the widgets, the model and the store. ScriptedPermissions
 * holds every local-network check on a condition variable until the test answers it. Because of
 * that, a test must answer before or while a request runs, and the model must exist before any
 * pane or sheet is built over it.
 */
#include "Pictavo/tests/CamerasTestSupport.hpp"

#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Views/AddCameraSheet.hpp"
#include "Pictavo/Views/AddCameraSheetRules.hpp"
#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/CameraDetailForm.hpp"
#include "Pictavo/Views/CamerasPane.hpp"
#include "Pictavo/Views/SettingsView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

namespace tavo {
namespace {

using testing::processEventsUntil;
using testing::saveScreenshot;
using testing::ScriptedBrowser;
using testing::SettingsFixture;
using testing::sightingOf;
using Access = PermissionsModel::Access;
using Draft = SettingsModel::Draft;

// Looks up a descendant by object name and type. A missing widget is a non-fatal failure that
// names it, and the function then returns nullptr, so callers that dereference the result at once
// depend on the name being right.
template <class W = QWidget>
W* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shown in its window's terms: not hidden by itself or by a hidden parent up to `root`.
bool shown(QWidget& root, const char* name) {
    // A missing widget counts as not shown. isVisibleTo asks whether the widget would be visible
    // if root were, so the answer does not depend on whether the window has been mapped yet.
    auto* widget = child(root, name);
    return widget && widget->isVisibleTo(&root);
}

// Replaces the field's text through key events rather than setText: select-all followed by
// Backspace clears the field, then each character is typed, so the field's edit signals fire as
// they would for a user.
void typeInto(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, text);
}

// ---- the sheet's gate rules ------------------------------------------------------------

TEST(AddCameraSheetRules, GateAppearanceAndScanOnChange) {
    // One row per access state: whether the permission gate covers the sheet, and what opening the
    // sheet does. For example, checking shows the gate and does nothing, while granted hides the
    // gate and starts a quick scan.
    const struct {
        Access access;
        bool gate;
        SheetAppearAction onAppear;
    } states[] = {
        {Access::unknown(), false, SheetAppearAction::requestAccess},
        {Access::undetermined("no reply"), false, SheetAppearAction::requestAccess},
        {Access::checking(), true, SheetAppearAction::nothing},
        {Access::granted(), false, SheetAppearAction::quickScan},
        {Access::denied(), true, SheetAppearAction::nothing},
    };
    // Both rules are checked for every state, and the state's description is attached so a failure
    // says which one broke.
    for (const auto& s : states) {
        EXPECT_EQ(showsPermissionGate(s.access), s.gate) << s.access.description();
        EXPECT_EQ(appearAction(s.access), s.onAppear) << s.access.description();
    }
    // Only a way out of the gate starts a scan, whatever state it leads to.
    for (const auto& before : states) {
        // Every ordered pair of distinct states, which is 20 pairs for the 5 rows. A scan is
        // expected only when the gate goes from shown to hidden. So denied to granted scans,
        // denied to unknown also scans (unknown shows no gate), and unknown to granted does not.
        for (const auto& after : states) {
            // A state paired with itself is no change, so it is skipped.
            if (before.access == after.access) continue;
            EXPECT_EQ(scansAfterAccessChange(before.access, after.access), before.gate && !after.gate)
                << before.access.description() << " -> " << after.access.description();
        }
    }
}

// ---- the Cameras pane ---------------------------------------------------------------------

class CamerasPaneTest : public ::testing::Test {
protected:
    // The fixture owns the fake engine, its store and provider, and the model once makeModel has
    // run.
    SettingsFixture f;
    // Shared by makePane and screenshotInSettings, so a settings window built later sees the same
    // model.
    ViewEnvironment env;

    // The pane as the Settings window shows it, at the window's own size.
    void screenshotInSettings(const char* name) {
        // Builds a separate Settings window over the same environment. env.settings must already
        // be set, which makePane does, so this is called only after a pane exists.
        SettingsView window(env);
        window.setSection(SettingsModel::Pane::cameras);
        window.show();
        testing::drainEvents();
        saveScreenshot(window, name);
    }

    std::unique_ptr<CamerasPane> makePane() {
        // Reuses the fixture's model if a test already made one, so cameras added earlier and the
        // model's state carry over; otherwise it creates the model here.
        env.settings = f.model ? f.model.get() : &f.makeModel();
        auto pane = std::make_unique<CamerasPane>(env);
        pane->resize(880, 600);
        pane->show();
        return pane;
    }
};

// With no settings model in the environment the pane still builds, but without the camera list.
TEST(CamerasPaneWithoutModel, BuildsWithoutTheSettingsModel) {
    ViewEnvironment empty;
    CamerasPane pane(empty);
    EXPECT_EQ(pane.findChild<QListWidget*>("cameraList"), nullptr);
}

TEST_F(CamerasPaneTest, WithoutCamerasShowsTheEmptyStateAndOffersToAdd) {
    auto pane = makePane();
    // A fresh fixture has no cameras: the list is empty and remove has nothing to act on.
    EXPECT_EQ(child<QListWidget>(*pane, "cameraList")->count(), 0);
    EXPECT_FALSE(child<QToolButton>(*pane, "removeCameraButton")->isEnabled());
    EXPECT_TRUE(shown(*pane, "noCamerasState"));
    EXPECT_FALSE(shown(*pane, "cameraDetailForm"));
    // The empty state's own Add button presents the sheet, both in the model and as a visible
    // widget.
    QTest::mouseClick(child<QPushButton>(*pane, "emptyAddButton"), Qt::LeftButton);
    EXPECT_TRUE(f.model->isAddPresented());
    ASSERT_NE(pane->addSheet(), nullptr);
    EXPECT_TRUE(pane->addSheet()->isVisible());
}

TEST_F(CamerasPaneTest, ListFollowsTheModelAndAClickSelects) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    f.addCamera("A camera with a very long name that cannot fit in its row", "00:00:00:00:00:02");
    auto pane = makePane();
    auto* list = child<QListWidget>(*pane, "cameraList");
    // The first camera is selected as soon as the pane opens, so the form is shown and filled at
    // once.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(shown(*pane, "cameraDetailForm"));
    EXPECT_TRUE(child<QToolButton>(*pane, "removeCameraButton")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*pane, "nameField")->text(), "Garden");

    // A long name is cut to one line in its row.
    auto* longName = list->itemWidget(list->item(1))->findChild<QLabel*>("cameraName");
    // The row label is elided with a trailing U+2026 rather than wrapped or widened.
    EXPECT_TRUE(longName->text().endsWith(QString::fromUtf8("\u2026")));

    // Changing the list row writes the selection back to the model, and the form follows it.
    list->setCurrentRow(1);
    EXPECT_EQ(f.model->selectedCameraID(), f.idOf("A camera with a very long name that cannot fit in its row"));
    EXPECT_EQ(child<QLineEdit>(*pane, "nameField")->text(), "A camera with a very long name that cannot fit in its row");

    // Nothing selected while cameras are listed: the empty state, remove disabled.
    f.model->setSelectedCameraID(std::nullopt);
    // Clearing the selection from the model side is reflected in the pane: the empty state returns
    // even though the list still has two rows.
    EXPECT_TRUE(shown(*pane, "noCamerasState"));
    EXPECT_FALSE(child<QToolButton>(*pane, "removeCameraButton")->isEnabled());
    EXPECT_EQ(list->currentRow(), -1);

    // The selection is restored before the screenshot so the picture shows a filled form.
    f.model->setSelectedCameraID(f.idOf("Garden"));
    screenshotInSettings("cameras-pane-selected");
}

// Checks how the tile and the list's toolbar buttons are drawn, by their pixels.
TEST_F(CamerasPaneTest, CameraTilesAndListButtonsShowTheirOwnSymbols) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    auto* list = child<QListWidget>(*pane, "cameraList");
    auto* tile = list->itemWidget(list->item(0))->findChild<QWidget*>("cameraTile");
    ASSERT_NE(tile, nullptr);
    // The white camera on the tile: a glyph of a good size, in the middle.
    const QRect glyph = testing::inkBounds(tile->grab().toImage(), [](const QColor& c) {
        return c.red() > 235 && c.green() > 235 && c.blue() > 235;
    });
    EXPECT_GE(glyph.width(), 14);
    EXPECT_NEAR(QRectF(glyph).center().x(), tile->width() / 2.0, 2.0);
    EXPECT_NEAR(QRectF(glyph).center().y(), tile->height() / 2.0, 2.0);
    const struct {
        const char* button;
        const char* symbol;
    } buttons[] = {{"addCameraButton", "plus"}, {"removeCameraButton", "minus"}};
    for (const auto& b : buttons) {
        auto* button = child<QToolButton>(*pane, b.button);
        // Each button's icon must match the named app symbol drawn in the palette's text colour,
        // compared as 12×12 images.
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        EXPECT_EQ(button->icon().pixmap(12, 12).toImage(), appSymbol(b.symbol, text).pixmap(12, 12).toImage()) << b.button;
    }
}

TEST_F(CamerasPaneTest, RemovalAsksFirstAndRemovesOnlyOnConfirmation) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    f.addCamera("Studio", "00:00:00:00:00:02");
    auto pane = makePane();
    // Garden, being row 0, is the selected camera, so the confirmation names it.
    QTest::mouseClick(child<QToolButton>(*pane, "removeCameraButton"), Qt::LeftButton);
    EXPECT_TRUE(f.model->isRemoving());
    auto* box = pane->removalConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remove Garden?");
    EXPECT_TRUE(box->informativeText().startsWith("Its password is deleted from the keyring."));

    // Cancel leaves everything as it was.
    child<QPushButton>(*box, "cancelRemoveButton")->click();
    // Cancelling clears the model's removing flag at once.
    EXPECT_FALSE(f.model->isRemoving());
    testing::drainEvents();
    // Queued work is drained first, so a removal that slipped through would already show in the
    // store.
    EXPECT_EQ(f.engine.store->cameras().size(), 2u);

    QTest::mouseClick(child<QToolButton>(*pane, "removeCameraButton"), Qt::LeftButton);
    ASSERT_NE(pane->removalConfirmation(), nullptr);
    child<QPushButton>(*pane->removalConfirmation(), "confirmRemoveButton")->click();
    EXPECT_FALSE(f.model->isRemoving());
    // The removal reaches the list through events, so the test waits for the row count rather than
    // reading it at once.
    ASSERT_TRUE(processEventsUntil([&] { return child<QListWidget>(*pane, "cameraList")->count() == 1; }));
    // After Garden goes, the selection moves to the camera that is left, and the form shows it.
    EXPECT_EQ(f.model->selectedCameraID(), f.idOf("Studio"));
    EXPECT_EQ(child<QLineEdit>(*pane, "nameField")->text(), "Studio");
}

TEST_F(CamerasPaneTest, AnAddThroughTheSheetClosesItAndSelectsTheNewCamera) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    QTest::mouseClick(child<QToolButton>(*pane, "addCameraButton"), Qt::LeftButton);
    auto* sheet = pane->addSheet();
    ASSERT_NE(sheet, nullptr);
    typeInto(*child<QLineEdit>(*sheet, "addNameField"), "Porch");
    typeInto(*child<QLineEdit>(*sheet, "addMacField"), "00:00:00:00:00:02");
    QTest::mouseClick(child<QPushButton>(*sheet, "addButton"), Qt::LeftButton);
    // The sheet is gone as soon as Add is clicked, before the store's change reaches the list.
    EXPECT_EQ(pane->addSheet(), nullptr);
    // The list taking the focus back from the sheet does not move the selection.
    child<QListWidget>(*pane, "cameraList")->setFocus(Qt::OtherFocusReason);
    // The new camera becomes row 1 and stays selected even after the list regains focus.
    ASSERT_TRUE(processEventsUntil([&] { return child<QListWidget>(*pane, "cameraList")->count() == 2; }));
    EXPECT_EQ(child<QListWidget>(*pane, "cameraList")->currentRow(), 1);
    EXPECT_EQ(child<QLineEdit>(*pane, "nameField")->text(), "Porch");
}

TEST_F(CamerasPaneTest, ConfirmationWithoutSelectionNamesThisCameraAndRemovesNothing) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    // The removing flag is set with no camera selected, as if the dialog were raised without a
    // selection.
    f.model->setSelectedCameraID(std::nullopt);
    f.model->setIsRemoving(true);
    ASSERT_NE(pane->removalConfirmation(), nullptr);
    // With no selection the confirmation uses a generic title, and confirming it leaves the one
    // stored camera in place.
    EXPECT_EQ(pane->removalConfirmation()->text(), "Remove this camera?");
    child<QPushButton>(*pane->removalConfirmation(), "confirmRemoveButton")->click();
    testing::drainEvents();
    EXPECT_EQ(f.engine.store->cameras().size(), 1u);
}

// ---- the camera form ----------------------------------------------------------------------

TEST_F(CamerasPaneTest, RevertAndSaveShowOnlyWithUnsavedEdits) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    // For each of the seven fields, typing an X at the end makes Save and Revert appear. Deleting
    // it hides them again, so their visibility follows a comparison with the saved values, not the
    // edit history.
    for (const char* field : {"nameField", "modelField", "macField", "ipField", "usernameField", "passwordField",
                              "fingerprintField"}) {
        auto* edit = child<QLineEdit>(*pane, field);
        EXPECT_FALSE(shown(*pane, "saveButton")) << field;
        edit->setFocus();
        // Moves the cursor to the end without selecting, so the X is appended rather than
        // replacing the text.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_X);
        EXPECT_TRUE(shown(*pane, "saveButton")) << field;
        EXPECT_TRUE(shown(*pane, "revertButton")) << field;
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(shown(*pane, "revertButton")) << field;
    }
}

TEST_F(CamerasPaneTest, SaveWithABadMACShowsTheMessageAndRevertRestores) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    auto* mac = child<QLineEdit>(*pane, "macField");
    // The last group "5Z" is not hex, so the address fails parsing only when Save is pressed.
    typeInto(*mac, "00:11:22:33:44:5Z");
    QTest::mouseClick(child<QPushButton>(*pane, "saveButton"), Qt::LeftButton);
    EXPECT_TRUE(shown(*pane, "saveErrorLabel"));
    EXPECT_EQ(child<QLabel>(*pane, "saveErrorLabel")->text(), "Enter a valid MAC address, like 00:11:22:33:44:55.");
    // A refused save keeps the edit, and with it the Save button.
    EXPECT_TRUE(shown(*pane, "saveButton"));
    ASSERT_NE(child<CameraDetailForm>(*pane, "cameraDetailForm"), nullptr);
    screenshotInSettings("camera-detail-form-invalid-mac");

    // Revert restores the stored MAC and also clears the save error.
    QTest::mouseClick(child<QPushButton>(*pane, "revertButton"), Qt::LeftButton);
    EXPECT_EQ(mac->text(), "00:00:00:00:00:01");
    EXPECT_FALSE(shown(*pane, "saveErrorLabel"));
    EXPECT_FALSE(shown(*pane, "saveButton"));
}

// The steps run in a fixed order: engine off, then a changed key, then an unknown key, then trust.
// Each failConnect sets what the next test click meets.
TEST_F(CamerasPaneTest, TestButtonShowsOutcomesAndTheTrustBlock) {
    auto source = f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    auto* test = child<QPushButton>(*pane, "testButton");

    // Engine off.
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return shown(*pane, "testStatusLabel"); }));
    // With the engine still disabled the test never reaches the source, and the label asks the
    // user to turn it on.
    EXPECT_EQ(child<QLabel>(*pane, "testStatusLabel")->text(), "Turn on Pictavo first.");

    // A key that changed: the mismatch text, no trust offered.
    f.engine.engine->setEnabled(true);
    // A mismatch between a stored key and a presented one. The status label shows the error's own
    // what() text, and no trust is offered.
    const auto mismatch = CameraSourceError::hostFingerprintMismatch("SHA256:a", "SHA256:b");
    source->failConnect(mismatch);
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return child<QLabel>(*pane, "testStatusLabel")->text() == mismatch.what(); }));
    EXPECT_FALSE(shown(*pane, "trustBlock"));

    // A key never trusted: the block with the fingerprint; trusting tests again.
    source->failConnect(CameraSourceError::untrustedHost("SHA256:presented-key"));
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return shown(*pane, "trustBlock"); }));
    EXPECT_EQ(child<QLabel>(*pane, "presentedFingerprint")->text(), "SHA256:presented-key");
    // What the user reads: the block's title and what to compare, not a bare sign.
    EXPECT_TRUE(shown(*pane, "trustTitle"));
    EXPECT_EQ(child<QLabel>(*pane, "trustTitle")->text(), "This camera has not been trusted yet.");
    EXPECT_TRUE(child<QLabel>(*pane, "trustTitle")->pixmap().isNull());
    EXPECT_TRUE(shown(*pane, "trustExplanation"));
    EXPECT_TRUE(child<QLabel>(*pane, "trustExplanation")->text().startsWith("It presented this fingerprint. Check it against"));
    EXPECT_EQ(child<QPushButton>(*pane, "trustButton")->text(), "Trust This Camera");
    screenshotInSettings("camera-detail-form-trust");
    // While the trust block is up, the status line is hidden.
    EXPECT_FALSE(shown(*pane, "testStatusLabel"));
    const auto id = f.idOf("Garden");
    // Gives the camera a fresh fake source over its stored configuration, with no failure
    // scripted, so the retest that trusting triggers can connect.
    f.engine.provider->provide(id, std::make_shared<testing::FakeCameraSource>(f.engine.store->camera(id)->configuration));
    QTest::mouseClick(child<QPushButton>(*pane, "trustButton"), Qt::LeftButton);
    // The block closes and the fingerprint field is filled as soon as Trust is clicked, before the
    // new test finishes.
    EXPECT_FALSE(shown(*pane, "trustBlock"));
    EXPECT_EQ(child<QLineEdit>(*pane, "fingerprintField")->text(), "SHA256:presented-key");
    ASSERT_TRUE(processEventsUntil([&] { return child<QLabel>(*pane, "testStatusLabel")->text() == "Connected to Garden."; }));
    // Once the test ends, Test is usable again and its progress indicator is gone.
    EXPECT_TRUE(test->isEnabled());
    EXPECT_FALSE(shown(*pane, "testProgress"));
}

// A host-key fingerprint is compared by eye and copied: the field shows all of
// it, "SHA256:" included, and it stays an ordinary selectable field.
TEST_F(CamerasPaneTest, TheFingerprintFieldShowsTheWholeValue) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    // The pane is made only to set env.settings; the checks run on a full Settings window at that
    // window's own width.
    makePane();
    SettingsView window(env);
    window.setSection(SettingsModel::Pane::cameras);
    window.show();
    testing::drainEvents();
    auto* field = child<QLineEdit>(window, "fingerprintField");
    const QString fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
    field->setText(fingerprint);
    testing::drainEvents();
    const QMargins margins = field->textMargins();
    // The whole fingerprint, prefix included, must fit inside the field's contents minus its text
    // margins, with 4 px to spare.
    EXPECT_LE(field->fontMetrics().horizontalAdvance(fingerprint), field->contentsRect().width() - margins.left() - margins.right() - 4)
        << "font " << field->font().pointSizeF() << " pt in a field " << field->width() << " wide";
    // Either the requested font asks for fixed pitch or the font actually resolved is fixed-pitch.
    EXPECT_TRUE(field->font().fixedPitch() || QFontInfo(field->font()).fixedPitch());
    EXPECT_FALSE(field->isReadOnly());
    field->selectAll();
    // Select-all copies exactly the value set, so the field is not truncated or masked.
    EXPECT_EQ(field->selectedText(), fingerprint);
    saveScreenshot(window, "camera-detail-form-fingerprint");
}

TEST_F(CamerasPaneTest, TheTrustBlockShowsTheKeyAsTheCameraShowsItAndKeepsItInThatForm) {
    auto source = f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    f.engine.engine->setEnabled(true);
    // The camera link reports the digest without the label the camera's menu shows.
    source->failConnect(CameraSourceError::untrustedHost("Zq9+presented/Key"));
    QTest::mouseClick(child<QPushButton>(*pane, "testButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return shown(*pane, "trustBlock"); }));
    EXPECT_EQ(child<QLabel>(*pane, "presentedFingerprint")->text(), "SHA256:Zq9+presented/Key");

    const auto id = f.idOf("Garden");
    f.engine.provider->provide(id, std::make_shared<testing::FakeCameraSource>(f.engine.store->camera(id)->configuration));
    QTest::mouseClick(child<QPushButton>(*pane, "trustButton"), Qt::LeftButton);
    // One form is kept and shown, the one the camera and the trust prompt show.
    EXPECT_EQ(f.engine.store->camera(id)->configuration.credentials.trustedHostFingerprint, "SHA256:Zq9+presented/Key");
    EXPECT_EQ(child<QLineEdit>(*pane, "fingerprintField")->text(), "SHA256:Zq9+presented/Key");
    ASSERT_TRUE(processEventsUntil([&] { return child<QLabel>(*pane, "testStatusLabel")->text() == "Connected to Garden."; }));
}

TEST_F(CamerasPaneTest, SyncControlsWriteAtOnceAndKeepUnsavedEdits) {
    f.addCamera("Garden", "00:00:00:00:00:01");
    auto pane = makePane();
    typeInto(*child<QLineEdit>(*pane, "nameField"), "Unsaved");
    auto* videos = child<QCheckBox>(*pane, "includeVideosToggle");
    // Videos start included, the default for a new camera.
    EXPECT_TRUE(videos->isChecked());
    videos->click();
    // The store changes synchronously on the click. The model's displayed sync catches up only
    // through events, hence the wait on the next line.
    EXPECT_FALSE(f.engine.store->cameras().front().sync.includeVideos);
    ASSERT_TRUE(processEventsUntil([&] { return !f.model->displayedSync().includeVideos; }));
    EXPECT_FALSE(videos->isChecked());
    // The unsaved name edit survives the sync write, so Save is still offered.
    EXPECT_TRUE(shown(*pane, "saveButton"));

    auto* pairing = child<QComboBox>(*pane, "pairingPicker");
    EXPECT_EQ(pairing->currentText(), "Import as one photo");
    pairing->setFocus();
    // Down moves the picker to the next entry, and the store takes the separate-pairing policy at
    // once.
    QTest::keyClick(pairing, Qt::Key_Down);
    EXPECT_EQ(f.engine.store->cameras().front().sync.pairing, PairingPolicy::separate);
    EXPECT_FALSE(child<QCheckBox>(*pane, "powerOffToggle")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*pane, "reviewToggle")->isChecked());
}

// ---- the add-camera sheet ----------------------------------------------------------------

// A permissions model whose check answers what the test says, once released.
struct ScriptedPermissions {
    // Guards answer; the check runs on the permission model's own thread, and the test sets answer
    // from the main thread.
    std::mutex mutex;
    std::condition_variable_any changed;
    // Empty until the test answers. Each answer is consumed by the one check that reads it.
    std::optional<LocalNetworkAccessState> answer;
    std::unique_ptr<PermissionsModel> model;

    ScriptedPermissions() {
        PermissionsModel::Options options;
        options.defaults = std::make_shared<UserDefaults>(testing::testHome() / ("defaults-" + UUID::random().uuidString() + ".json"));
        // A fixed gateway, so the check always has an address to probe.
        options.gateway = [] { return std::optional<std::string>("192.0.2.1"); };
        // Blocks the checking thread until the test supplies an answer, then takes the answer and
        // clears it so the next check waits again.
        options.check = [this](const std::optional<std::string>&, std::uint16_t, Seconds, std::optional<Seconds>) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return answer.has_value(); });
            auto result = *answer;
            answer.reset();
            return result;
        };
        // The first argument returns no value, so the model is given nothing from that source.
        model = std::make_unique<PermissionsModel>([] { return std::optional<std::string>(); }, options);
    }
    ~ScriptedPermissions() {
        // A check still waiting must end before the model joins it.
        answerWith(LocalNetworkAccessState::undetermined("the test is over"));
        // Runs after the answer above, so a check still waiting has been released before the model
        // is destroyed.
        model.reset();
    }
    // The lock covers only the write; waiters are notified after it is released.
    void answerWith(LocalNetworkAccessState state) {
        {
            std::lock_guard lock(mutex);
            answer = state;
        }
        changed.notify_all();
    }
};

class AddCameraSheetTest : public ::testing::Test {
protected:
    SettingsFixture f;
    ScriptedPermissions permissions;

    std::unique_ptr<AddCameraSheet> openSheet(bool grantedFirst = true) {
        // Reuses a model a test made earlier, as in RefusedAccess, where access is settled before
        // the sheet opens.
        if (!f.model) f.makeModel();
        // The answer is queued before the request, so the check returns granted at once, and the
        // wait ensures the sheet opens with access already granted. With false, the sheet meets
        // the model's current state, which starts out unknown, so the sheet's own opening sends
        // the request.
        if (grantedFirst) {
            bool done = false;
            permissions.answerWith(LocalNetworkAccessState::granted());
            permissions.model->requestLocalNetwork([&] { done = true; });
            EXPECT_TRUE(processEventsUntil([&] { return done; }));
        }
        // The model is marked as presenting the sheet before the sheet is built over it.
        f.model->setIsAddPresented(true);
        auto sheet = std::make_unique<AddCameraSheet>(*f.model, permissions.model.get());
        sheet->show();
        return sheet;
    }
};

TEST_F(AddCameraSheetTest, OpeningWithAccessScansAtOnceAndListsWhatItFound) {
    auto fast = std::make_shared<ScriptedBrowser>(
        "Fast", true,
        std::vector<CameraSighting>{sightingOf("T-1", "00:00:00:00:00:11", CameraEndpoint::network("10.0.0.11")),
                                    sightingOf("T-2", "00:00:00:00:00:22", CameraEndpoint::network("10.0.0.22", 22)),
                                    sightingOf(std::nullopt, std::nullopt, CameraEndpoint::network("10.0.0.50"))});
    // Holding the browser keeps the scan running, so the scanning state can be checked before any
    // result arrives.
    fast->hold();
    f.engine.provider->setBrowsers({fast});
    // This MAC matches T-1's, so that sighting should be marked as already added.
    f.addCamera("Registered", "00:00:00:00:00:11");
    auto sheet = openSheet();

    EXPECT_TRUE(f.model->isScanning());
    EXPECT_TRUE(shown(*sheet, "scanProgress"));
    EXPECT_FALSE(shown(*sheet, "scanAgainButton"));
    EXPECT_FALSE(shown(*sheet, "deepScanButton"));
    EXPECT_EQ(child<QLabel>(*sheet, "scanMessageLabel")->text(), QString::fromUtf8("Looking for cameras on this network\u2026"));
    fast->release();
    ASSERT_TRUE(processEventsUntil([&] { return !f.model->isScanning(); }));
    EXPECT_TRUE(shown(*sheet, "scanAgainButton"));
    EXPECT_FALSE(shown(*sheet, "deepScanButton"));  // only fast browsers here

    auto* list = child<QListWidget>(*sheet, "resultsList");
    // The rows come out in this order: the sighting with no model or MAC, then T-1, then T-2. The
    // unnamed one shows its address as its name.
    ASSERT_EQ(list->count(), 3);
    const auto rowText = [&](int row, const char* name) {
        return list->itemWidget(list->item(row))->findChild<QLabel*>(name)->text();
    };
    EXPECT_EQ(rowText(0, "resultName"), "10.0.0.50");
    EXPECT_EQ(rowText(0, "resultAddress"), "10.0.0.50");
    EXPECT_EQ(rowText(1, "resultName"), "Testa T-1");
    EXPECT_NE(list->itemWidget(list->item(1))->findChild<QLabel*>("alreadyAddedLabel"), nullptr);
    // An already-added camera gets a label in place of a Use button.
    EXPECT_EQ(list->itemWidget(list->item(1))->findChild<QPushButton*>("useButton"), nullptr);
    // The row shows the endpoint's port, but Use fills the IP field with the address alone.
    EXPECT_EQ(rowText(2, "resultAddress"), QString::fromUtf8("00:00:00:00:00:22 \u00B7 10.0.0.22:22"));
    saveScreenshot(*sheet, "add-camera-sheet-results");

    // "Use" fills the form; Add Camera becomes available.
    EXPECT_FALSE(child<QPushButton>(*sheet, "addButton")->isEnabled());
    QTest::mouseClick(list->itemWidget(list->item(2))->findChild<QPushButton*>("useButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(*sheet, "addNameField")->text(), "Testa T-2");
    EXPECT_EQ(child<QLineEdit>(*sheet, "addMacField")->text(), "00:00:00:00:00:22");
    EXPECT_EQ(child<QLineEdit>(*sheet, "addIpField")->text(), "10.0.0.22");
    EXPECT_TRUE(child<QPushButton>(*sheet, "addButton")->isEnabled());
}

TEST_F(AddCameraSheetTest, AddButtonFollowsTheTypedMACAndReturnAddsOnlyWhenEnabled) {
    auto sheet = openSheet();
    auto* mac = child<QLineEdit>(*sheet, "addMacField");
    auto* add = child<QPushButton>(*sheet, "addButton");
    // Only five groups, so Add stays disabled and Return adds nothing.
    typeInto(*mac, "00:11:22:33:44");
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(mac, Qt::Key_Return);
    EXPECT_TRUE(f.engine.store->cameras().empty());

    // The hyphenated form is accepted; Return then adds and dismisses the sheet.
    typeInto(*mac, "00-11-22-33-44-55");
    EXPECT_TRUE(add->isEnabled());
    QTest::keyClick(mac, Qt::Key_Return);
    ASSERT_EQ(f.engine.store->cameras().size(), 1u);
    EXPECT_FALSE(f.model->isAddPresented());
}

TEST_F(AddCameraSheetTest, ARefusedAddShowsTheErrorAndKeepsTheForm) {
    f.addCamera("Existing", "00:00:00:00:00:01");
    auto sheet = openSheet();
    typeInto(*child<QLineEdit>(*sheet, "addModelField"), "T-1");
    // Reuses Existing's MAC. The refusal message equals the model's addError, and the typed model
    // code stays in the form.
    typeInto(*child<QLineEdit>(*sheet, "addMacField"), "00:00:00:00:00:01");
    QTest::mouseClick(child<QPushButton>(*sheet, "addButton"), Qt::LeftButton);
    EXPECT_TRUE(shown(*sheet, "addErrorLabel"));
    EXPECT_EQ(child<QLabel>(*sheet, "addErrorLabel")->text().toStdString(), *f.model->addError());
    EXPECT_TRUE(f.model->isAddPresented());
    EXPECT_EQ(child<QLineEdit>(*sheet, "addModelField")->text(), "T-1");
}

TEST_F(AddCameraSheetTest, CancelStopsTheScanAndDismisses) {
    // The held fast browser keeps the scan running until it is released at the end of the test.
    auto held = std::make_shared<ScriptedBrowser>("Held", true);
    held->hold();
    f.engine.provider->setBrowsers({held, std::make_shared<ScriptedBrowser>("Slow", false)});
    auto sheet = openSheet();
    EXPECT_TRUE(f.model->isScanning());
    // The deep scan is hidden while a scan runs, even though a slow browser exists.
    EXPECT_FALSE(shown(*sheet, "deepScanButton"));
    QTest::mouseClick(child<QPushButton>(*sheet, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(f.model->isScanning());
    EXPECT_FALSE(f.model->isAddPresented());
    EXPECT_FALSE(sheet->isVisible());
    // With a slow browser the deep scan is offered once no scan runs.
    sheet->show();
    // Reopened with no scan running, the sheet offers the deep scan because "Slow" is not fast.
    EXPECT_TRUE(shown(*sheet, "deepScanButton"));
    EXPECT_EQ(child<QPushButton>(*sheet, "deepScanButton")->toolTip(),
              "Also ask the camera maker's SDK, which takes about half a minute.");
    sheet->hide();

    // Escape cancels the same way.
    f.model->setIsAddPresented(true);
    sheet->show();
    // A scan is started again so that Escape, like Cancel, has one to stop.
    f.model->scan(false);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.model->isScanning());
    EXPECT_FALSE(f.model->isAddPresented());
    // Releases the held browser so its scan can finish before teardown.
    held->release();
}

TEST_F(AddCameraSheetTest, FirstOpeningAsksForAccessAndScansWhenGranted) {
    f.engine.provider->setBrowsers({std::make_shared<ScriptedBrowser>("Fast", true)});
    auto sheet = openSheet(false);
    // The request runs: the gate waits for the answer, nothing scans yet.
    ASSERT_TRUE(processEventsUntil([&] { return permissions.model->localNetwork() == Access::checking(); }));
    EXPECT_TRUE(shown(*sheet, "permissionGate"));
    EXPECT_TRUE(shown(*sheet, "waitingRow"));
    EXPECT_FALSE(shown(*sheet, "deniedBlock"));
    EXPECT_FALSE(f.model->isScanning());

    // Granting leads out of the gate, so the sheet scans, which the log records.
    permissions.answerWith(LocalNetworkAccessState::granted());
    ASSERT_TRUE(processEventsUntil([&] { return permissions.model->localNetwork() == Access::granted(); }));
    EXPECT_TRUE(shown(*sheet, "scanSection"));
    EXPECT_TRUE(f.logged("INFO", "Quick scan started with Fast"));
}

TEST_F(AddCameraSheetTest, RefusedAccessShowsTheGateAndARecheckThatEndsItScans) {
    f.engine.provider->setBrowsers({std::make_shared<ScriptedBrowser>("Fast", true)});
    f.makeModel();
    bool done = false;
    // Denied is settled before the sheet exists, so the sheet opens on the denied block.
    permissions.answerWith(LocalNetworkAccessState::denied());
    permissions.model->requestLocalNetwork([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_EQ(permissions.model->localNetwork(), Access::denied());

    auto sheet = openSheet(false);
    EXPECT_TRUE(shown(*sheet, "deniedBlock"));
    EXPECT_FALSE(f.model->isScanning());
    QTest::mouseClick(child<QPushButton>(*sheet, "tryAgainButton"), Qt::LeftButton);
    // Try Again starts a recheck. Its check blocks until answered, so the disabled button and the
    // progress indicator can be observed.
    ASSERT_TRUE(processEventsUntil([&] { return permissions.model->isRechecking(); }));
    EXPECT_FALSE(child<QPushButton>(*sheet, "tryAgainButton")->isEnabled());
    EXPECT_TRUE(shown(*sheet, "recheckProgress"));
    // The recheck's granted answer ends the gate, and the quick scan starts.
    permissions.answerWith(LocalNetworkAccessState::granted());
    ASSERT_TRUE(processEventsUntil([&] { return shown(*sheet, "scanSection"); }));
    EXPECT_TRUE(f.logged("INFO", "Quick scan started with Fast"));
}

}  // namespace
}  // namespace tavo
