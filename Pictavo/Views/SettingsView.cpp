/*
 * Builds the Settings window: a sidebar with one item per SettingsModel pane, each tagged with its
 * pane under kPaneRole, beside a host layout that holds one scroll area containing the current
 * pane. Selecting a row, a request arriving through SettingsModel::changed, or a non-spontaneous
 * reopening all go through setSection or showPane. showPane builds a new pane and removes the old
 * one with deleteLater. The constructor also gives the logging model its save-panel and
 * folder-reveal callbacks, which link the model to Qt's file dialog and the desktop. section_
 * holds the current choice; nullopt means no sidebar row is selected, and General's pane is shown
 * in that case.
 */
#include "Pictavo/Views/SettingsView.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Models/LogArchive.hpp"
#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/SettingsPaneTexts.hpp"
#include "Pictavo/Views/AccountSettingsPane.hpp"
#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/DestinationSettingsPane.hpp"
#include "Pictavo/Views/GeneralPane.hpp"
#include "Pictavo/Views/LoggingPane.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#if __has_include("Pictavo/Views/CamerasPane.hpp")
// The pane's inline getters need the complete types of what it presents.
#include <QMessageBox>
#include "Pictavo/Views/AddCameraSheet.hpp"
#include "Pictavo/Views/CamerasPane.hpp"
// Checked by makePane; when the header is absent, the cameras section shows the placeholder label.
#define PICTAVO_HAS_CAMERAS_PANE 1
#endif

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace tavo {
namespace {

// Custom item role above Qt::UserRole that stores each sidebar item's pane as an int.
constexpr int kPaneRole = Qt::UserRole + 1;

// The sidebar's symbol tile: the symbol in white on a rounded gradient of the tint.
QIcon tileIcon(SettingsModel::Pane pane) {
    // The tint is parsed from the section's colour string. The pixmap is drawn at twice its size
    // with a device pixel ratio of 2, so the 26×26 logical tile is 52×52 physical pixels. The
    // gradient runs from the tint lightened to 115% at the top down to the plain tint at the
    // bottom. The symbol fills a 16×16 square inset 5 pixels on each side.
    const auto section = SettingsPaneTexts::section(pane);
    const QColor tint(QString::fromStdString(section.tint));
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(26, 26) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 26);
    gradient.setColorAt(0, tint.lighter(115));
    gradient.setColorAt(1, tint);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 26, 26), 6, 6);
    painter.fillPath(path, gradient);
    paintAppSymbol(painter, section.symbol, QRectF(5, 5, 16, 16), Qt::white);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

SettingsView::SettingsView(const ViewEnvironment& env, QWidget* parent)
    : SettingsView(env, UserDefaults::standard(), parent) {}

SettingsView::SettingsView(const ViewEnvironment& env, std::shared_ptr<UserDefaults> defaults, QWidget* parent)
    : QWidget(parent), env_(env), defaults_(std::move(defaults)) {
    setObjectName("settingsView");
    setFixedWidth(880);
    setMinimumHeight(560);
    resize(880, 560);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    sidebar_ = new QListWidget(this);
    sidebar_->setObjectName("sidebar");
    sidebar_->setMinimumWidth(200);
    sidebar_->setMaximumWidth(240);
    sidebar_->setFixedWidth(215);
    sidebar_->setIconSize(QSize(26, 26));
    sidebar_->setSpacing(5);
    QFont rowFont = sidebar_->font();
    rowFont.setPointSizeF(14 * 0.75);
    for (const auto pane : SettingsModel::allPanes) {
        auto* item = new QListWidgetItem(tileIcon(pane), QString::fromStdString(SettingsPaneTexts::section(pane).title));
        item->setData(kPaneRole, static_cast<int>(pane));
        sidebar_->addItem(item);
    }
    layout->addWidget(sidebar_);

    auto* detailHost = new QWidget(this);
    detail_ = new QVBoxLayout(detailHost);
    detail_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detailHost, 1);

    // A negative row, sent when the selection is cleared, becomes nullopt. Otherwise the pane is
    // read from the item's stored data, not worked out from the row number.
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return setSection(std::nullopt);
        setSection(static_cast<SettingsModel::Pane>(sidebar_->item(row)->data(kPaneRole).toInt()));
    });
    // Without a settings model, no pane requests are ever followed.
    if (env_.settings != nullptr) connect(env_.settings, &SettingsModel::changed, this, &SettingsView::applyRequestedPane);

    if (env_.logging != nullptr) {
        // Raises the window first so the dialog comes up in front of it. The dialog starts in
        // LogArchive's chosen folder with the suggested name. Cancelling returns nullopt, and the
        // .zip suffix is checked without regard to case: "logs" becomes "logs.zip", while
        // "Logs.ZIP" is kept as typed.
        env_.logging->setSavePanel([this](const std::string& suggestedName) -> std::optional<std::filesystem::path> {
            raiseWindow(*this);
            activateWindow();
            const auto folder = LogArchive::saveFolder(
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(), QDir::homePath().toStdString());
            QString chosen = QFileDialog::getSaveFileName(nullptr, "Export Logs",
                                                          QString::fromStdString((folder / suggestedName).string()),
                                                          "Zip archives (*.zip)");
            if (chosen.isEmpty()) return std::nullopt;
            if (!chosen.endsWith(".zip", Qt::CaseInsensitive)) chosen += ".zip";
            return std::filesystem::path(chosen.toStdString());
        });
        // Opens the folder with the desktop's default handler for a local file URL.
        env_.logging->setFolderRevealer([](const std::filesystem::path& folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
        });
    }
    // The first pane is built here, with section_ starting at General.
    showPane();
}

void SettingsView::setSection(std::optional<SettingsModel::Pane> section) {
    // Nothing is rebuilt when the section is unchanged and a pane exists; the null check lets the
    // first call build even when the section matches.
    if (section_ == section && pane_ != nullptr) return;
    section_ = section;
    showPane();
}

void SettingsView::applyRequestedPane() {
    // A request made while the window is closed waits for its next opening,
    // which starts at General and then honours it.
    if (!isVisible()) return;
    takeRequestedPane();
}

// The request is cleared after it is applied, so a later changed signal or showing does not apply
// it again.
void SettingsView::takeRequestedPane() {
    if (env_.settings == nullptr) return;
    const auto requested = env_.settings->requestedPane();
    if (!requested) return;
    setSection(*requested);
    env_.settings->setRequestedPane(std::nullopt);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Closing the window only hides it; each later opening starts again at
    // General with fresh panes, as a newly made window does. A spontaneous
    // show (the window restored from its minimised state) keeps its place.
    if (!event->spontaneous()) {
        // The first showing skips the reset because the constructor has already built General's
        // pane.
        if (shownBefore_) {
            section_ = SettingsModel::Pane::general;
            showPane();
        }
        shownBefore_ = true;
    }
    // Runs after the reset to General, so a request made while the window was hidden wins over the
    // default.
    takeRequestedPane();
}

void SettingsView::showPane() {
    setWindowTitle(QString::fromStdString(SettingsPaneTexts::windowTitle(section_)));
    {
        const QSignalBlocker blocker(sidebar_);
        // Treats each pane's enum value as its sidebar row, which holds when allPanes lists the
        // panes in enum order from 0. The signal blocker keeps this from re-entering setSection
        // through currentRowChanged.
        sidebar_->setCurrentRow(section_ ? static_cast<int>(*section_) : -1);
        if (!section_) sidebar_->clearSelection();
    }
    if (pane_ != nullptr) {
        detail_->removeWidget(pane_);
        // Later, since the switch may come from inside the old pane's own handler.
        pane_->hide();
        // Unparenting takes the old pane out of the widget tree at once, while deleteLater frees
        // it only after the current event handling returns.
        pane_->setParent(nullptr);
        pane_->deleteLater();
        pane_ = nullptr;
    }
    // A new scroll area is made on every switch; with section_ set to nullopt, General's content
    // is built.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QScrollArea takes ownership of the pane widget, so deleting the scroll area later deletes
    // the pane as well.
    scroll->setWidget(makePane(section_.value_or(SettingsModel::Pane::general)));
    pane_ = scroll;
    detail_->addWidget(pane_);
}

// Returns a new widget on every call. Sections whose model is missing from env_, or whose pane
// header is absent, fall back to a centred label with the section's title; General and Account are
// always real panes.
QWidget* SettingsView::makePane(SettingsModel::Pane pane) {
    switch (pane) {
        case SettingsModel::Pane::general: return new GeneralPane(env_);
        case SettingsModel::Pane::cameras:
#ifdef PICTAVO_HAS_CAMERAS_PANE
            if (env_.settings != nullptr) return new CamerasPane(env_);
#endif
            break;
        case SettingsModel::Pane::destination:
            if (env_.destination != nullptr) return new DestinationSettingsPane(*env_.destination);
            break;
        case SettingsModel::Pane::account: return new AccountSettingsPane();
        case SettingsModel::Pane::logging:
            if (env_.logging != nullptr) return new LoggingPane(*env_.logging, defaults_);
            break;
    }
    auto* placeholder = new QLabel(QString::fromStdString(SettingsPaneTexts::section(pane).title));
    placeholder->setObjectName("placeholderPane");
    placeholder->setAlignment(Qt::AlignCenter);
    return placeholder;
}

}  // namespace tavo
