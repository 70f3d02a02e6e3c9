/*
 * Builds the Settings window's Cameras page and keeps it in step with the SettingsModel. The
 * constructor builds the list column, the stacked detail side and the connections once. After
 * that, every model change runs refresh. refresh rebuilds the list rows only when some camera's
 * id, name or model text differs. It copies the model's selection into the list with signals
 * blocked, then opens or closes the add sheet and the removal dialog according to the model's
 * flags. User actions never change widgets directly: they set model flags or the selection, and
 * the resulting refresh updates the view.
 */
#include "Pictavo/Views/CamerasPane.hpp"

#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Views/SelectedRowText.hpp"
#include "Pictavo/Views/AddCameraSheet.hpp"
#include "Pictavo/Views/CameraDetailForm.hpp"
#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/CamerasPaneStyle.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace tavo {

using cameraviews::qt;

namespace {

// The 30-point tile of a camera row: a white camera on the accent gradient.
class CameraTile : public QWidget {
public:
    explicit CameraTile(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cameraTile"));
        setFixedSize(30, 30);
    }

protected:
    // The gradient runs from the highlight colour lightened by 20 percent at the top to the plain
    // highlight at the bottom. The camera symbol is inset 7 points on each side, which leaves a
    // 16×16 area in the 30-point tile.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, accent.lighter(120));
        gradient.setColorAt(1, accent);
        QPainterPath path;
        path.addRoundedRect(rect(), 7, 7);
        painter.fillPath(path, gradient);
        paintAppSymbol(painter, "camera.fill", QRectF(rect()).adjusted(7, 7, -7, -7), Qt::white);
    }
};

QWidget* cameraRow(const ConfiguredCamera& camera, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("cameraRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    layout->addWidget(new CameraTile(row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("cameraName"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.1);
    name->setFont(nameFont);
    auto* model = cameraviews::captionLabel(QString(), row);
    model->setObjectName(QStringLiteral("cameraModel"));
    model->setWordWrap(false);
    // One line each: long texts are cut with an ellipsis at the row's width.
    const int width = 235 - 30 - 10 - 24;
    // Each label gets the full text as its tooltip and an elided copy as its visible text. The
    // allowed width is 235 − 30 − 10 − 24 = 171 pixels: the column width less the tile, the layout
    // spacing and a further 24.
    for (auto [label, text] : {std::pair{name, qt(camera.configuration.displayName)},
                               std::pair{model, qt(camera.configuration.identity.model)}}) {
        // Plain text, so a camera name that contains markup is shown literally rather than
        // rendered.
        label->setTextFormat(Qt::PlainText);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
        label->setToolTip(text);
    }
    texts->addWidget(name);
    texts->addWidget(model);
    layout->addLayout(texts, 1);
    return row;
}

QToolButton* barButton(std::string_view symbol, const char* help, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(cameraviews::symbol(symbol));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(QString::fromUtf8(help));
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    return button;
}

}  // namespace

CamerasPane::CamerasPane(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent),
      model_(env.settings),
      permissions_(env.permissions) {
    setObjectName(QStringLiteral("camerasPane"));
    // With no model, the list, buttons and detail pointers stay null and refresh is never
    // connected, so nothing in this object touches them.
    if (!model_) {
        // A window built without the settings model (a partial test setup)
        // shows the page's frame only.
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("No Cameras"), this), 0, Qt::AlignCenter);
        return;
    }
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The list column.
    auto* column = new QWidget(this);
    column->setFixedWidth(235);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    list_ = new QListWidget(column);
    list_->setObjectName(QStringLiteral("cameraList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    // The list is single-selection, so the selection handler below only ever looks at its first
    // selected item.
    showSelectionInRowText(*list_);
    columnLayout->addWidget(list_, 1);
    auto* line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    columnLayout->addWidget(line);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(6, 5, 6, 5);
    bar->setSpacing(4);
    auto* addButton = barButton("plus", "Add a camera", "addCameraButton", column);
    removeButton_ = barButton("minus", "Remove the selected camera", "removeCameraButton", column);
    bar->addWidget(addButton);
    bar->addWidget(removeButton_);
    bar->addStretch(1);
    columnLayout->addLayout(bar);
    root->addWidget(column);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    root->addWidget(divider);

    // The detail side: the form, or the empty state.
    detail_ = new QStackedWidget(this);
    emptyState_ = new QWidget(detail_);
    emptyState_->setObjectName(QStringLiteral("noCamerasState"));
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(emptyState_);
    emptyIcon->setPixmap(cameraviews::symbol("camera.fill", secondaryTextColor(palette())).pixmap(40, 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    auto* emptyTitle = new QLabel(QStringLiteral("No Cameras"), emptyState_);
    QFont titleFont = emptyTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyText = cameraviews::captionLabel(QStringLiteral("Add the camera you want Pictavo to watch for."), emptyState_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    auto* emptyAdd = new QPushButton(QString::fromUtf8("Add Camera\u2026"), emptyState_);
    emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    emptyAdd->setDefault(true);
    emptyLayout->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // The order matters: the empty state is index 0 and the form's scroll area is index 1, and
    // refresh picks between them with these numbers.
    detail_->addWidget(emptyState_);

    auto* scroller = new QScrollArea(detail_);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_ = new CameraDetailForm(*model_, scroller);
    scroller->setWidget(form_);
    detail_->addWidget(scroller);
    root->addWidget(detail_, 1);

    // Both add buttons and the remove button only set model flags. The sheet or dialog then
    // appears through the refresh that follows the model's change.
    connect(addButton, &QToolButton::clicked, this, [this] { model_->setIsAddPresented(true); });
    connect(emptyAdd, &QPushButton::clicked, this, [this] { model_->setIsAddPresented(true); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { model_->setIsRemoving(true); });
    // Only a selection made by the user counts: the list also moves its
    // current row by itself when it takes the focus (after the sheet closes,
    // say), which must not change the model's selection.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // An empty selection is ignored, so losing the selection never clears the model's selected
        // camera.
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) return;
        const int row = list_->row(selected.front());
        // The row is checked against the model's current camera count before indexing, so a list
        // that is out of step with the model cannot read past the end.
        if (row < 0 || row >= static_cast<int>(model_->cameras().size())) return;
        model_->setSelectedCameraID(model_->cameras()[static_cast<std::size_t>(row)].id());
    });
    connect(model_, &SettingsModel::changed, this, &CamerasPane::refresh);
    refresh();
}

CamerasPane::~CamerasPane() {
    // The sheet and the confirmation belong to this pane's life only; the model
    // keeps its flags, so a reopened pane shows them again.
    delete sheet_.data();
    delete confirmation_.data();
}

void CamerasPane::rebuildRows() {
    // The tuples are compared as a whole: reordering, renaming, changing a model text, adding or
    // removing a camera all force a rebuild. A change elsewhere in the model leaves the rows,
    // their widgets and the list's selection untouched.
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const auto& camera : model_->cameras()) {
        rows.emplace_back(camera.id().uuidString(), camera.configuration.displayName, camera.configuration.identity.model);
    }
    if (rows == shownRows_) return;
    shownRows_ = std::move(rows);
    // Blocking signals keeps clear() and the new items from reaching the selection handler, which
    // would otherwise write a transient selection back into the model.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const auto& camera : model_->cameras()) {
        auto* item = new QListWidgetItem(list_);
        auto* row = cameraRow(camera, list_);
        item->setSizeHint(row->sizeHint());
        // The row's uuid string is stored on the item. The selection handler itself maps rows by
        // position in model_->cameras().
        item->setData(Qt::UserRole, qt(camera.id().uuidString()));
        list_->setItemWidget(item, row);
    }
}

void CamerasPane::refresh() {
    rebuildRows();
    // The list's selection follows the model's.
    int selectedRow = -1;
    const auto& cameras = model_->cameras();
    // Finds the list position of the model's selected camera. For example, with three cameras and
    // the second one selected, selectedRow is 1. It stays −1 when nothing matches.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (model_->selectedCameraID() == cameras[i].id()) selectedRow = static_cast<int>(i);
    }
    const auto selectedItems = list_->selectedItems();
    const int shownRow = selectedItems.isEmpty() ? -1 : list_->row(selectedItems.front());
    // The list is touched only when its selection or current row differs from the model, so a
    // refresh with nothing changed leaves the list's focus and scroll position alone.
    if (shownRow != selectedRow || list_->currentRow() != selectedRow) {
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(selectedRow);
        // setCurrentRow(-1) alone may leave an item selected, so the selection is also cleared
        // explicitly.
        if (selectedRow < 0) list_->clearSelection();
    }
    const bool hasSelection = model_->selectedCamera().has_value();
    removeButton_->setEnabled(hasSelection);
    // Index 1 is the form and index 0 is the empty state, matching the order the pages were added
    // in the constructor.
    detail_->setCurrentIndex(hasSelection ? 1 : 0);
    presentSheet(model_->isAddPresented());
    presentConfirmation(model_->isRemoving());
    // The open dialog's text is refreshed on every model change, so it follows the selected
    // camera's title while it is shown.
    if (confirmation_) confirmation_->setText(qt(model_->removalTitle()));
}

void CamerasPane::presentSheet(bool shown) {
    // Both branches check sheet_, so repeated refreshes with the same flag neither open a second
    // sheet nor close one twice. Because sheet_ is a QPointer, it becomes null by itself if the
    // sheet is destroyed some other way.
    if (shown && !sheet_) {
        sheet_ = new AddCameraSheet(*model_, permissions_, this);
        sheet_->setWindowModality(Qt::WindowModal);
        sheet_->open();
    } else if (!shown && sheet_) {
        // Hidden, not rejected: a successful add closes the sheet without
        // stopping the scan.
        auto* sheet = sheet_.data();
        // sheet_ is cleared before hide(), so any refresh reached from hiding already sees no
        // sheet and does not try to close it again. deleteLater defers destruction until control
        // returns to the event loop.
        sheet_ = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

void CamerasPane::presentConfirmation(bool shown) {
    if (shown && !confirmation_) {
        auto* box = new QMessageBox(this);
        confirmation_ = box;
        box->setObjectName(QStringLiteral("removalConfirmation"));
        box->setIcon(QMessageBox::Warning);
        box->setText(qt(model_->removalTitle()));
        box->setInformativeText(
            QStringLiteral("Its password is deleted from the keyring. Photos already imported stay in your library, and the "
                           "import history is kept, so adding this camera again will not import anything twice."));
        auto* remove = box->addButton(QStringLiteral("Remove Camera"), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("confirmRemoveButton"));
        auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancelRemoveButton"));
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // The dialog is only confirmed when the Remove button was clicked. Cancel, Escape or
        // closing the window all count as not confirmed.
        connect(box, &QMessageBox::finished, this, [this, box, remove] {
            const bool confirmed = box->clickedButton() == remove;
            // confirmation_ is cleared before the model is told. If setIsRemoving leads back to
            // refresh, presentConfirmation(false) then finds nothing open and does not hide or
            // delete the box a second time.
            confirmation_ = nullptr;
            box->deleteLater();
            model_->setIsRemoving(false);
            // Removal runs only after the removing flag is already false, so any refresh it causes
            // does not reopen the dialog.
            if (confirmed) model_->removeSelected();
        });
        box->setWindowModality(Qt::WindowModal);
        box->open();
    } else if (!shown && confirmation_) {
        // This path closes the dialog because the model's flag dropped, not because of a user
        // answer. No finished handler runs first, so nothing is removed here.
        auto* box = confirmation_.data();
        confirmation_ = nullptr;
        box->hide();
        box->deleteLater();
    }
}

}  // namespace tavo
