/*
 * Builds the add-camera dialog in four bands: a header, a middle area, a form and a bottom bar.
 * The middle area shows either network scan results or a local-network permission gate. The form
 * is bound to SettingsModel's add draft, and the bar holds the error text and buttons. Buttons
 * call into SettingsModel and PermissionsModel, and both models' changed signals lead to refresh,
 * which rereads all state and updates the widgets. Edits flow back field by field through pointers
 * to Draft members. The first show picks, from the access state, whether to request access, scan
 * or do nothing, and later access changes may start a scan.
 */
#include "Pictavo/Views/AddCameraSheet.hpp"

#include "Pictavo/Views/AddCameraSheetRules.hpp"
#include "Pictavo/Views/CamerasPaneStyle.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavo {

using cameraviews::qt;

namespace {

// Wraps and uses the secondary colour; used for every explanatory line in the sheet.
QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    useSecondaryText(*label);
    return label;
}

// One found camera: symbol, name and address line, then "Use" or "Already added".
QWidget* resultRow(const SettingsModel::Discovered& found, SettingsModel& model, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("resultRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    // The camera symbol uses the secondary colour of the row's palette, at 18 by 18.
    icon->setPixmap(cameraviews::symbol("camera.fill", secondaryTextColor(row->palette())).pixmap(18, 18));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new QLabel(qt(found.name), row);
    name->setObjectName(QStringLiteral("resultName"));
    // Plain text, so camera-supplied names and addresses are never read as markup.
    name->setTextFormat(Qt::PlainText);
    auto* address = cameraviews::captionLabel(qt(found.addressLine()), row);
    address->setObjectName(QStringLiteral("resultAddress"));
    address->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(address);
    layout->addLayout(texts, 1);
    // A camera already added gets a caption instead of a button, so it cannot be chosen twice from
    // here.
    if (found.isAlreadyAdded) {
        auto* added = cameraviews::captionLabel(QStringLiteral("Already added"), row);
        added->setObjectName(QStringLiteral("alreadyAddedLabel"));
        layout->addWidget(added);
    } else {
        auto* use = new QPushButton(QStringLiteral("Use"), row);
        use->setObjectName(QStringLiteral("useButton"));
        // Not auto-default, so Return in the dialog goes to Add Camera rather than to a Use
        // button.
        use->setAutoDefault(false);
        // found is copied into the lambda, so the choice does not depend on the results list after
        // a rebuild. The row is the context object, so the connection ends with the row. model is
        // captured by reference and must outlive the row.
        QObject::connect(use, &QPushButton::clicked, row, [&model, found] { model.choose(found); });
        layout->addWidget(use);
    }
    return row;
}

}  // namespace

AddCameraSheet::AddCameraSheet(SettingsModel& model, PermissionsModel* permissions, QWidget* parent)
    : QDialog(parent), model_(model), permissions_(permissions), lastAccess_(access()) {
    setObjectName(QStringLiteral("addCameraSheet"));
    setWindowTitle(QStringLiteral("Add a Camera"));
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Add a Camera"), header);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    headerLayout->addWidget(title);
    headerLayout->addWidget(secondaryText(
        QStringLiteral("Turn the camera on and set PC Remote to On, then scan. Cameras that are off or not in PC Remote "
                       "cannot be found."),
        header));
    layout->addWidget(header);
    layout->addWidget(horizontalDivider(this));

    // The middle area: the scan, or the permission gate.
    middle_ = new QStackedWidget(this);
    // A fixed height keeps the dialog from changing size when it swaps between scan and gate, or
    // as results come and go.
    middle_->setFixedHeight(170);

    scanSection_ = new QWidget(middle_);
    scanSection_->setObjectName(QStringLiteral("scanSection"));
    auto* scanLayout = new QVBoxLayout(scanSection_);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    scanLayout->setSpacing(0);
    auto* scanHeader = new QHBoxLayout();
    scanHeader->setContentsMargins(20, 8, 20, 8);
    auto* found = new QLabel(QStringLiteral("Found on this network"), scanSection_);
    QFont foundFont = found->font();
    foundFont.setWeight(QFont::Medium);
    found->setFont(foundFont);
    scanHeader->addWidget(found);
    scanHeader->addStretch(1);
    scanProgress_ = cameraviews::busyIndicator(scanSection_);
    scanProgress_->setObjectName(QStringLiteral("scanProgress"));
    scanAgain_ = new QPushButton(QStringLiteral("Scan Again"), scanSection_);
    scanAgain_->setObjectName(QStringLiteral("scanAgainButton"));
    scanAgain_->setAutoDefault(false);
    deepScan_ = new QPushButton(QStringLiteral("Deep Scan"), scanSection_);
    deepScan_->setObjectName(QStringLiteral("deepScanButton"));
    deepScan_->setAutoDefault(false);
    // Deep Scan is the slower path; its button appears only under the conditions checked in
    // refresh.
    deepScan_->setToolTip(QStringLiteral("Also ask the camera maker's SDK, which takes about half a minute."));
    scanHeader->addWidget(scanProgress_);
    scanHeader->addWidget(scanAgain_);
    scanHeader->addWidget(deepScan_);
    scanLayout->addLayout(scanHeader);
    results_ = new QStackedWidget(scanSection_);
    scanMessage_ = secondaryText(QString(), results_);
    scanMessage_->setObjectName(QStringLiteral("scanMessageLabel"));
    scanMessage_->setAlignment(Qt::AlignCenter);
    scanMessage_->setContentsMargins(30, 0, 30, 0);
    resultsList_ = new QListWidget(results_);
    resultsList_->setObjectName(QStringLiteral("resultsList"));
    // NoSelection: rows act only through their own Use buttons.
    resultsList_->setSelectionMode(QAbstractItemView::NoSelection);
    results_->addWidget(scanMessage_);
    results_->addWidget(resultsList_);
    scanLayout->addWidget(results_, 1);
    middle_->addWidget(scanSection_);

    gate_ = new QWidget(middle_);
    gate_->setObjectName(QStringLiteral("permissionGate"));
    auto* gateLayout = new QVBoxLayout(gate_);
    gateLayout->setContentsMargins(30, 0, 30, 0);
    gateLayout->setSpacing(10);
    gateLayout->addStretch(1);
    auto* gateText = new QLabel(QStringLiteral("Pictavo requires local network access to connect to your camera."), gate_);
    gateText->setWordWrap(true);
    gateText->setAlignment(Qt::AlignCenter);
    gateLayout->addWidget(gateText);
    // Shown only while access is being checked; refresh sets its visibility.
    waitingRow_ = new QWidget(gate_);
    waitingRow_->setObjectName(QStringLiteral("waitingRow"));
    auto* waitingLayout = new QHBoxLayout(waitingRow_);
    waitingLayout->setSpacing(8);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(cameraviews::busyIndicator(waitingRow_));
    waitingLayout->addWidget(secondaryText(QString::fromUtf8("Waiting for your answer\u2026"), waitingRow_));
    waitingLayout->addStretch(1);
    gateLayout->addWidget(waitingRow_);
    // Shown only when access is denied.
    deniedBlock_ = new QWidget(gate_);
    deniedBlock_->setObjectName(QStringLiteral("deniedBlock"));
    auto* deniedLayout = new QVBoxLayout(deniedBlock_);
    deniedLayout->setSpacing(10);
    auto* deniedText = secondaryText(QStringLiteral("It is turned off for Pictavo on this computer."), deniedBlock_);
    deniedText->setAlignment(Qt::AlignCenter);
    deniedLayout->addWidget(deniedText);
    auto* deniedButtons = new QHBoxLayout();
    deniedButtons->setSpacing(10);
    deniedButtons->addStretch(1);
    // There is no system settings page for this access here, so the sheet
    // offers only the recheck.
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), deniedBlock_);
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setAutoDefault(false);
    recheckProgress_ = cameraviews::busyIndicator(deniedBlock_);
    recheckProgress_->setObjectName(QStringLiteral("recheckProgress"));
    deniedButtons->addWidget(tryAgain_);
    deniedButtons->addWidget(recheckProgress_);
    deniedButtons->addStretch(1);
    deniedLayout->addLayout(deniedButtons);
    gateLayout->addWidget(deniedBlock_);
    gateLayout->addStretch(1);
    middle_->addWidget(gate_);
    layout->addWidget(middle_);
    layout->addWidget(horizontalDivider(this));

    // The add form.
    auto* formHost = new QWidget(this);
    auto* form = new QFormLayout(formHost);
    form->setContentsMargins(20, 12, 20, 12);
    // Each field is bound to one Draft member by pointer; the trailing flags choose monospace and
    // secret entry.
    addField(*form, "Name", "addNameField", "Vuva \u03A96700", &SettingsModel::Draft::displayName, false);
    addField(*form, "Model", "addModelField", "VCE-6700", &SettingsModel::Draft::model, false);
    addField(*form, "MAC address", "addMacField", "00:11:22:33:44:55", &SettingsModel::Draft::macAddress, true);
    addField(*form, "IP address", "addIpField", "optional", &SettingsModel::Draft::ipAddress, true);
    addField(*form, "Username", "addUsernameField", "", &SettingsModel::Draft::username, false);
    addField(*form, "Password", "addPasswordField", "", &SettingsModel::Draft::password, false, true);
    layout->addWidget(formHost);
    layout->addWidget(horizontalDivider(this));

    // The bottom bar.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(20, 20, 20, 20);
    addError_ = new QLabel(this);
    addError_->setObjectName(QStringLiteral("addErrorLabel"));
    addError_->setTextFormat(Qt::PlainText);
    addError_->setWordWrap(true);
    // Caps the error at two lines plus 2 pixels; with a 16-pixel line spacing that is 34.
    addError_->setMaximumHeight(addError_->fontMetrics().lineSpacing() * 2 + 2);
    QPalette errorPalette = addError_->palette();
    errorPalette.setColor(QPalette::WindowText, cameraviews::failureColor());
    addError_->setPalette(errorPalette);
    addError_->setMaximumWidth(280);
    bar->addWidget(addError_);
    bar->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    addButton_ = new QPushButton(QStringLiteral("Add Camera"), this);
    addButton_->setObjectName(QStringLiteral("addButton"));
    // Default, so Return adds the camera; every other button has auto-default turned off.
    addButton_->setDefault(true);
    bar->addWidget(cancel);
    bar->addWidget(addButton_);
    layout->addLayout(bar);

    // scan(false) is the quick scan; Deep Scan passes true.
    connect(scanAgain_, &QPushButton::clicked, this, [this] { model_.scan(false); });
    connect(deepScan_, &QPushButton::clicked, this, [this] { model_.scan(true); });
    connect(tryAgain_, &QPushButton::clicked, this, [this] {
        if (permissions_) permissions_->recheckLocalNetwork();
    });
    // Cancel, like Escape, goes through the reject override, which stops the scan and clears the
    // model's presented flag.
    connect(cancel, &QPushButton::clicked, this, &AddCameraSheet::reject);
    connect(addButton_, &QPushButton::clicked, this, [this] { model_.addCamera(); });
    // Any model change redraws the whole sheet through refresh.
    connect(&model_, &SettingsModel::changed, this, &AddCameraSheet::refresh);
    // With no permissions model, access() always reports granted and this signal is never
    // connected.
    if (permissions_) connect(permissions_, &PermissionsModel::changed, this, &AddCameraSheet::permissionsChanged);
    // Fills the widgets from the model's current state before the sheet is first shown.
    refresh();
}

QLineEdit* AddCameraSheet::addField(QFormLayout& form, const char* label, const char* name, const char* placeholder,
                                    DraftField field, bool monospace, bool secret) {
    auto* edit = cameraviews::addTextRow(form, label, name, placeholder, monospace, secret);
    // textEdited fires only for user edits, not for setText, so refresh writing values back does
    // not loop into the model.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        auto draft = model_.addDraft();
        // Writes just the member this edit is bound to, on a copy of the whole draft, then hands
        // the copy back to the model.
        draft.*field = text.toStdString();
        model_.setAddDraft(std::move(draft));
    });
    // Recorded so refresh can write the model's values back into each edit.
    fields_.emplace_back(edit, field);
    return edit;
}

PermissionsModel::Access AddCameraSheet::access() const {
    return permissions_ ? permissions_->localNetwork() : PermissionsModel::Access::granted();
}

void AddCameraSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show acts; later shows do not rescan or ask for access again.
    if (appeared_) return;
    appeared_ = true;
    // appearAction maps the access state to a request, a quick scan, or nothing.
    switch (appearAction(access())) {
        case SheetAppearAction::requestAccess:
            if (permissions_) permissions_->requestLocalNetwork();
            break;
        case SheetAppearAction::quickScan: model_.scan(false); break;
        case SheetAppearAction::nothing: break;
    }
}

void AddCameraSheet::reject() {
    // The model is told to stop scanning and that the sheet is gone before the dialog closes.
    model_.stopScan();
    model_.setIsAddPresented(false);
    QDialog::reject();
}

void AddCameraSheet::permissionsChanged() {
    // The recheck flag changes without the access itself changing.
    const auto now = access();
    const auto before = lastAccess_;
    lastAccess_ = now;
    // A scan starts only on a real change of access that scansAfterAccessChange allows; a change
    // of the recheck flag alone only refreshes.
    if (now != before && scansAfterAccessChange(before, now)) model_.scan(false);
    refresh();
}

void AddCameraSheet::refresh() {
    const auto current = access();
    const bool gated = showsPermissionGate(current);
    middle_->setCurrentWidget(gated ? gate_ : scanSection_);
    // The waiting row and the denied block follow separate cases; for any other access both are
    // hidden.
    waitingRow_->setVisible(current.caseOf == PermissionsModel::Access::Case::checking);
    deniedBlock_->setVisible(current.caseOf == PermissionsModel::Access::Case::denied);
    const bool rechecking = permissions_ && permissions_->isRechecking();
    // While a recheck runs, Try Again is disabled and its spinner shown, so a second recheck
    // cannot start from here.
    tryAgain_->setEnabled(!rechecking);
    recheckProgress_->setVisible(rechecking);

    const bool scanning = model_.isScanning();
    scanProgress_->setVisible(scanning);
    scanAgain_->setVisible(!scanning);
    // Deep Scan is offered only when no scan runs and the model reports slow browsers.
    deepScan_->setVisible(!scanning && model_.hasSlowBrowsers());
    refreshResults();

    const auto& draft = model_.addDraft();
    for (auto& [edit, field] : fields_) {
        const QString value = qt(draft.*field);
        // Only differing text is written, because setText would reset the cursor and undo history
        // of the field being typed in.
        if (edit->text() != value) edit->setText(value);
    }
    // The label is hidden when there is no error, so the bar keeps no empty space for it.
    addError_->setVisible(model_.addError().has_value());
    addError_->setText(model_.addError() ? qt(*model_.addError()) : QString());
    // Enabling rests wholly on canAddCamera; the sheet checks no field itself.
    addButton_->setEnabled(model_.canAddCamera());
}

void AddCameraSheet::refreshResults() {
    const auto& found = model_.discovered();
    if (found.empty()) {
        results_->setCurrentWidget(scanMessage_);
        // With no results, the model's message shows, or a Looking text when the model has none.
        scanMessage_->setText(model_.scanMessage() ? qt(*model_.scanMessage()) : QString::fromUtf8("Looking\u2026"));
    } else {
        results_->setCurrentWidget(resultsList_);
    }
    // Rows are rebuilt only when the list itself changed, so a "Use" press is
    // never lost to a rebuild.
    if (found == shownResults_) return;
    shownResults_ = found;
    resultsList_->clear();
    for (const auto& entry : found) {
        auto* item = new QListWidgetItem(resultsList_);
        auto* row = resultRow(entry, model_, resultsList_);
        item->setSizeHint(row->sizeHint());
        // Each item also keeps the found camera's id under UserRole.
        item->setData(Qt::UserRole, qt(entry.id()));
        resultsList_->setItemWidget(item, row);
    }
}

}  // namespace tavo
