/*
 * Edits one camera's settings through a SettingsModel. Text fields write each keystroke into the
 * model's draft. The buttons hand on to model actions: test, trust, revert and save. The sync
 * toggles and the pairing picker change sync settings at once. Each model change runs refresh,
 * which pulls the draft, test state, save error and sync settings back into the widgets. fields_
 * and toggles_ pair each widget with the member it edits, so refresh can walk them without knowing
 * the individual fields.
 */
#include "Pictavo/Views/CameraDetailForm.hpp"

#include "Pictavo/Models/FingerprintText.hpp"
#include "Pictavo/Views/CamerasPaneStyle.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavo {

using cameraviews::qt;

namespace {

// The title is read as UTF-8.
QGroupBox* section(const char* title, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    return box;
}

}  // namespace

CameraDetailForm::CameraDetailForm(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("cameraDetailForm"));
    auto* layout = new QVBoxLayout(this);

    // Camera.
    auto* cameraBox = section("Camera", this);
    auto* cameraForm = new QFormLayout(cameraBox);
    // Each field is bound to a Draft member through a pointer to member; addField stores the pair
    // for refresh.
    addField(*cameraForm, "Name", "nameField", "", &SettingsModel::Draft::displayName, false);
    addField(*cameraForm, "Model", "modelField", "VCE-6700", &SettingsModel::Draft::model, false);
    addField(*cameraForm, "MAC address", "macField", "00:11:22:33:44:55", &SettingsModel::Draft::macAddress, true);
    addField(*cameraForm, "IP address", "ipField", "found automatically", &SettingsModel::Draft::ipAddress, true);
    cameraForm->addRow(cameraviews::captionLabel(
        QStringLiteral("Pictavo finds the camera by its MAC address, so it keeps working when your network gives the "
                       "camera a new IP address."),
        cameraBox));
    layout->addWidget(cameraBox);

    // Access.
    auto* accessBox = section("Access", this);
    auto* accessForm = new QFormLayout(accessBox);
    addField(*accessForm, "Username", "usernameField", "", &SettingsModel::Draft::username, false);
    addField(*accessForm, "Password", "passwordField", "", &SettingsModel::Draft::password, false, true);
    // A fingerprint is read and copied whole: it never scrolls out of view.
    cameraviews::keepWholeTextInView(*addField(*accessForm, "Fingerprint", "fingerprintField", "confirmed on first connection",
                                               &SettingsModel::Draft::fingerprint, true));
    accessForm->addRow(cameraviews::captionLabel(
        QString::fromUtf8("Both are required. The camera shows them under MENU \u2192 Network \u2192 Network Option \u2192 "
                          "Access Authen. Info. The password is stored in your keyring."),
        accessBox));
    layout->addWidget(accessBox);

    // Test, save and their outcomes.
    auto* actions = new QWidget(this);
    auto* actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout();
    testButton_ = new QPushButton(QStringLiteral("Test Connection"), actions);
    testButton_->setObjectName(QStringLiteral("testButton"));
    testProgress_ = cameraviews::busyIndicator(actions);
    testProgress_->setObjectName(QStringLiteral("testProgress"));
    revertButton_ = new QPushButton(QStringLiteral("Revert"), actions);
    revertButton_->setObjectName(QStringLiteral("revertButton"));
    saveButton_ = new QPushButton(QStringLiteral("Save"), actions);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    buttons->addWidget(testButton_);
    buttons->addWidget(testProgress_);
    buttons->addStretch(1);
    buttons->addWidget(revertButton_);
    buttons->addWidget(saveButton_);
    actionsLayout->addLayout(buttons);

    saveErrorRow_ = cameraviews::statusLine(QStringLiteral("saveErrorLabel"), saveError_, saveErrorIcon_, actions);
    actionsLayout->addWidget(saveErrorRow_);
    testStatusRow_ = cameraviews::statusLine(QStringLiteral("testStatusLabel"), testStatus_, testStatusIcon_, actions);
    actionsLayout->addWidget(testStatusRow_);

    // Shown only while the test state is untrusted; refresh then fills presentedFingerprint_ from
    // the test text.
    trustBlock_ = new QWidget(actions);
    trustBlock_->setObjectName(QStringLiteral("trustBlock"));
    auto* trustLayout = new QVBoxLayout(trustBlock_);
    trustLayout->setContentsMargins(0, 0, 0, 0);
    trustLayout->setSpacing(8);
    auto* trustTitle = new QLabel(QStringLiteral("This camera has not been trusted yet."), trustBlock_);
    trustTitle->setObjectName(QStringLiteral("trustTitle"));
    trustTitle->setWordWrap(true);
    auto* trustTitleRow = new QHBoxLayout();
    auto* lockIcon = new QLabel(trustBlock_);
    lockIcon->setPixmap(cameraviews::symbol("lock.trianglebadge.exclamationmark").pixmap(16, 16));
    trustTitleRow->addWidget(lockIcon);
    trustTitleRow->addWidget(trustTitle, 1);
    trustLayout->addLayout(trustTitleRow);
    auto* trustExplanation = cameraviews::captionLabel(
        QString::fromUtf8("It presented this fingerprint. Check it against MENU \u2192 Network \u2192 Network Option \u2192 "
                          "Access Authen. Info on the camera before trusting it."),
        trustBlock_);
    trustExplanation->setObjectName(QStringLiteral("trustExplanation"));
    trustLayout->addWidget(trustExplanation);
    presentedFingerprint_ = new QLabel(trustBlock_);
    presentedFingerprint_->setObjectName(QStringLiteral("presentedFingerprint"));
    // Plain text keeps the fingerprint's characters from being read as markup; the selectable
    // flags let it be copied.
    presentedFingerprint_->setTextFormat(Qt::PlainText);
    presentedFingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    presentedFingerprint_->setWordWrap(true);
    presentedFingerprint_->setMargin(6);
    presentedFingerprint_->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.12); border-radius: 6px;"));
    cameraviews::useMonospace(*presentedFingerprint_);
    trustLayout->addWidget(presentedFingerprint_);
    auto* trustButton = new QPushButton(QStringLiteral("Trust This Camera"), trustBlock_);
    trustButton->setObjectName(QStringLiteral("trustButton"));
    trustLayout->addWidget(trustButton, 0, Qt::AlignLeft);
    actionsLayout->addWidget(trustBlock_);
    layout->addWidget(actions);

    // Syncing.
    auto* syncBox = section("Syncing", this);
    auto* syncForm = new QFormLayout(syncBox);
    addToggle(*syncForm, "Include videos", "includeVideosToggle", &SyncSettings::includeVideos);
    addToggle(*syncForm, "Review before the first import of each session", "reviewToggle", &SyncSettings::reviewBeforeImport);
    addToggle(*syncForm, "Turn the camera off when an import finishes", "powerOffToggle", &SyncSettings::powerOffAfterImport);
    pairing_ = new QComboBox(syncBox);
    pairing_->setObjectName(QStringLiteral("pairingPicker"));
    // Each item carries its PairingPolicy as an int, which the activated handler casts back and
    // refresh finds again with findData.
    pairing_->addItem(QStringLiteral("Import as one photo"), static_cast<int>(PairingPolicy::combineRawWithCompanion));
    pairing_->addItem(QStringLiteral("Import as separate files"), static_cast<int>(PairingPolicy::separate));
    syncForm->addRow(QStringLiteral("RAW and JPEG pairs"), pairing_);
    syncForm->addRow(cameraviews::captionLabel(
        QStringLiteral("These apply as you change them. The first import to a destination always asks which days to "
                       "include. A camera that cannot be turned off from here is left on, and the notification reminds you."),
        syncBox));
    layout->addWidget(syncBox);
    layout->addStretch(1);

    connect(testButton_, &QPushButton::clicked, this, [this] { model_.testConnection(); });
    connect(trustButton, &QPushButton::clicked, this, [this] { model_.trustPresentedFingerprint(); });
    connect(revertButton_, &QPushButton::clicked, this, [this] { model_.revert(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { model_.save(); });
    // activated fires only on a user's choice, not when refresh calls setCurrentIndex, so refresh
    // can set the picker without writing back. Refreshing right after the update makes the picker
    // show what the model now holds.
    connect(pairing_, &QComboBox::activated, this, [this](int index) {
        const auto policy = static_cast<PairingPolicy>(pairing_->itemData(index).toInt());
        model_.updateSync([policy](SyncSettings& sync) { sync.pairing = policy; });
        refresh();
    });
    // Every model change redraws the whole form from the model.
    connect(&model_, &SettingsModel::changed, this, &CameraDetailForm::refresh);
    // This first call fills the widgets before any change signal arrives.
    refresh();
}

QLineEdit* CameraDetailForm::addField(QFormLayout& form, const char* label, const char* name, const char* placeholder,
                                      DraftField field, bool monospace, bool secret) {
    auto* edit = cameraviews::addTextRow(form, label, name, placeholder, monospace, secret);
    // Every keystroke goes into the draft; nothing is checked until a save.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // The whole draft is copied, one member is replaced and the copy is handed back. Typing in
        // the MAC field changes only draft.macAddress. textEdited fires for user edits only, so
        // refresh's setText does not loop back into the draft.
        auto draft = model_.draft();
        draft.*field = text.toStdString();
        model_.setDraft(std::move(draft));
    });
    fields_.emplace_back(edit, field);
    return edit;
}

QCheckBox* CameraDetailForm::addToggle(QFormLayout& form, const char* label, const char* name, bool SyncSettings::*setting) {
    auto* toggle = new QCheckBox(QString::fromUtf8(label), form.parentWidget());
    toggle->setObjectName(QString::fromLatin1(name));
    form.addRow(toggle);
    // clicked fires only on user clicks, not on the setChecked calls in refresh.
    connect(toggle, &QCheckBox::clicked, this, [this, setting](bool on) {
        model_.updateSync([setting, on](SyncSettings& sync) { sync.*setting = on; });
        // The control shows what the store holds; a failed write snaps it back.
        refresh();
    });
    toggles_.emplace_back(toggle, setting);
    return toggle;
}

void CameraDetailForm::refresh() {
    const auto& draft = model_.draft();
    for (auto& [edit, field] : fields_) {
        const QString value = qt(draft.*field);
        // Text is replaced only when it differs: the model echoes each keystroke back, and setText
        // would otherwise move the cursor to the end and clear undo on every character.
        if (edit->text() != value) edit->setText(value);
    }

    const auto& test = model_.testState();
    using Case = SettingsModel::TestState::Case;
    // While a test runs, the button is disabled so no second test can start, and the progress
    // indicator shows instead.
    testButton_->setEnabled(test.caseOf != Case::testing);
    testProgress_->setVisible(test.caseOf == Case::testing);
    // Revert and Save appear only while the draft differs from what the model holds as saved.
    const bool unsaved = model_.hasUnsavedChanges();
    revertButton_->setVisible(unsaved);
    saveButton_->setVisible(unsaved);

    saveErrorRow_->setVisible(model_.saveError().has_value());
    if (model_.saveError()) {
        cameraviews::showStatus(*saveError_, *saveErrorIcon_,
                                cameraviews::symbol("exclamationmark.triangle", cameraviews::failureColor()), qt(*model_.saveError()),
                                cameraviews::failureColor());
    }

    // The result row shows for succeeded and failed only; testing, untrusted and any other case
    // hide it.
    const bool showsResult = test.caseOf == Case::succeeded || test.caseOf == Case::failed;
    testStatusRow_->setVisible(showsResult);
    if (test.caseOf == Case::succeeded) {
        cameraviews::showStatus(*testStatus_, *testStatusIcon_,
                                cameraviews::symbol("checkmark.circle.fill", cameraviews::successColor()), qt(test.text),
                                cameraviews::successColor());
    } else if (test.caseOf == Case::failed) {
        cameraviews::showStatus(*testStatus_, *testStatusIcon_,
                                cameraviews::symbol("xmark.circle.fill", cameraviews::failureColor()), qt(test.text),
                                cameraviews::failureColor());
    }
    trustBlock_->setVisible(test.caseOf == Case::untrusted);
    // In the untrusted case the test text is the presented fingerprint, laid out by
    // fingerprintAsShownOnCamera.
    if (test.caseOf == Case::untrusted) presentedFingerprint_->setText(qt(fingerprintAsShownOnCamera(test.text)));

    const auto sync = model_.displayedSync();
    for (auto& [toggle, setting] : toggles_) {
        // The blocker silences each toggle's signals while its checked state is set, for that loop
        // pass only.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(sync.*setting);
    }
    const QSignalBlocker quiet(pairing_);
    // A policy with no matching item makes findData return -1, which leaves the picker with no
    // selection.
    pairing_->setCurrentIndex(pairing_->findData(static_cast<int>(sync.pairing)));
}

}  // namespace tavo
