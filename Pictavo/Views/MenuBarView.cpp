/*
 * Builds the tray panel's content and redraws its changing parts from the view environment's
 * models whenever the menu bar or sync flow model signals a change, and on each show. refresh
 * derives a MenuBarPanelState from the menu bar model and then shows or hides fixed sections. It
 * rebuilds the file notice rows only when their messages change, and rebuilds camera rows only
 * when the camera list changes, otherwise just giving each row new state. Toolbar, row and notice
 * buttons go through showSyncWindow, showActivityWindow or showSettingsWindow, which open a window
 * through the opener and then close the panel on a queued call. Any model pointer may be null, and
 * each action checks the one it uses.
 */
#include "Pictavo/Views/MenuBarView.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/CameraRowState.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/MenuBarPanelState.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Views/CameraRowView.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/MenuBarPalette.hpp"
#include "Pictavo/Views/MenuToolbarButton.hpp"
#include "Pictavo/Views/PanelWindowReader.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "TavoRuntime/Date.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

// The engine switch, drawn as a sliding switch rather than a tick box.
class EngineSwitch : public QCheckBox {
public:
    // The pointing-hand cursor marks the whole switch as clickable.
    explicit EngineSwitch(QWidget* parent) : QCheckBox(parent) { setCursor(Qt::PointingHandCursor); }
    // At 38 by 22 the track is 36 by 18 at (1, 2), so its radius is 9 and the knob is 14 across.
    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Every point inside the widget toggles it, since nothing of the default tick-box geometry is
    // drawn.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Worked at 38 by 22: the track spans x 1 to 37, so the knob sits at x 21 when checked and
        // at x 3 when not, with 2 px between it and the track's end.
        const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
        const qreal radius = track.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? menuBarColour(MenuBarColor::green, palette())
                                     : menuBarColour(MenuBarColor::quaternary, palette()));
        painter.drawRoundedRect(track, radius, radius);
        const qreal knob = track.height() - 4;
        const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }
};

namespace {

// Scales the given font's point size, e.g. 13 pt by 0.85 gives 11.05 pt, and optionally makes it
// demi-bold; the font comes in by value, so the caller's font is not changed.
QFont menuFont(QFont font, double factor, bool bold = false) {
    font.setPointSizeF(font.pointSizeF() * factor);
    if (bold) font.setWeight(QFont::DemiBold);
    return font;
}

// Only the widget's own palette is changed, so siblings keep their text colour.
void setMenuTextColour(QWidget* widget, MenuBarColor role) {
    QPalette p = widget->palette();
    // The panel's faded roles are for symbols; as text they stay readable.
    p.setColor(QPalette::WindowText, readableOn(menuBarColour(role, p), p.color(QPalette::Window)));
    widget->setPalette(p);
}

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// A notice row: symbol, then the wrapped message and an optional button.
struct NoticeRow {
    QWidget* widget;
    QLabel* symbol;
    QLabel* message;
    QVBoxLayout* column;
};

// Builds a notice row with its widgets parented to `parent`. The caller sets the text and symbol,
// may append a button to the returned column under the message, and adds the widget to a layout.
// The symbol is top-aligned so it stays beside the first line of a wrapped message.
NoticeRow makeNoticeRow(QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    auto* symbol = new QLabel(widget);
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    auto* message = new QLabel(widget);
    message->setWordWrap(true);  // never cut off
    message->setFont(menuFont(message->font(), 0.95));
    setMenuTextColour(message, MenuBarColor::secondary);
    column->addWidget(message);
    row->addLayout(column, 1);
    return NoticeRow{widget, symbol, message, column};
}

}  // namespace

MenuBarView::MenuBarView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), terminate_([] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }) {
    setObjectName("menuBarView");
    // A fixed width makes every wrapped label wrap at the same width, and the layout only has to
    // work out the height.
    setFixedWidth(340);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Min-and-max sizing makes the view's height follow the sections that are visible.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // Behind everything: learns the window the panel is shown in.
    new PanelWindowReader([this](QWidget* window) { panel_ = window; }, this);

    // ---- header ----
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(10);
    glyph_ = new QLabel(header);
    glyph_->setObjectName("statusGlyph");
    glyph_->setFixedWidth(28);
    glyph_->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(glyph_);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Pictavo"), header);
    title->setFont(menuFont(title->font(), 1.05, true));
    titles->addWidget(title);
    statusLine_ = new QLabel(header);
    statusLine_->setObjectName("statusLine");
    statusLine_->setFont(menuFont(statusLine_->font(), 0.85));
    setMenuTextColour(statusLine_, MenuBarColor::secondary);
    titles->addWidget(statusLine_);
    headerRow->addLayout(titles, 1);
    engineSwitch_ = new EngineSwitch(header);
    engineSwitch_->setObjectName("engineSwitch");
    // The switch has no text of its own, so screen readers get the product name.
    engineSwitch_->setAccessibleName(QStringLiteral("Pictavo"));
    headerRow->addWidget(engineSwitch_);
    column->addWidget(header);
    column->addWidget(horizontalDivider(this));

    // ---- body ----
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 6, 0, 6);
    bodyColumn->setSpacing(0);

    fileNoticesBox_ = new QWidget(body);
    fileNoticesBox_->setObjectName("fileNotices");
    fileNoticesLayout_ = new QVBoxLayout(fileNoticesBox_);
    fileNoticesLayout_->setContentsMargins(0, 0, 0, 0);
    fileNoticesLayout_->setSpacing(0);
    bodyColumn->addWidget(fileNoticesBox_);

    // The standalone notice row is built once; refresh sets its text, symbol and button
    // visibility.
    auto standalone = makeNoticeRow(body);
    standaloneNotice_ = standalone.widget;
    standaloneNotice_->setObjectName("standaloneNotice");
    standaloneSymbol_ = standalone.symbol;
    standaloneMessage_ = standalone.message;
    standaloneMessage_->setObjectName("noticeMessage");
    addCameraButton_ = new QPushButton(qs(MenuBarPanelState::title(MenuBarPanelState::NoticeButton::addCamera)), standaloneNotice_);
    addCameraButton_->setObjectName("addCameraButton");
    addCameraButton_->setFont(menuFont(addCameraButton_->font(), 0.9));
    standalone.column->addWidget(addCameraButton_, 0, Qt::AlignLeft);
    bodyColumn->addWidget(standaloneNotice_);

    auto network = makeNoticeRow(body);
    localNetworkNotice_ = network.widget;
    localNetworkNotice_->setObjectName("localNetworkNotice");
    // The network notice's message and symbol are taken once from a state made with all three
    // flags true; after that, refresh only shows or hides the row.
    const auto networkNotice = *MenuBarPanelState::make(true, true, true).localNetworkNotice;
    network.message->setText(qs(networkNotice.message));
    network.symbol->setPixmap(menuBarSymbol(networkNotice.symbol, {}, 16).pixmap(16, 16));
    bodyColumn->addWidget(localNetworkNotice_);

    rowsBox_ = new QWidget(body);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    bodyColumn->addWidget(rowsBox_);
    column->addWidget(body);

    // ---- the model's notice ----
    noticeDivider_ = horizontalDivider(this);
    column->addWidget(noticeDivider_);
    modelNotice_ = new QLabel(this);
    modelNotice_->setObjectName("modelNotice");
    modelNotice_->setWordWrap(true);
    modelNotice_->setContentsMargins(14, 8, 14, 8);
    modelNotice_->setFont(menuFont(modelNotice_->font(), 0.85));
    setMenuTextColour(modelNotice_, MenuBarColor::secondary);
    column->addWidget(modelNotice_);
    column->addWidget(horizontalDivider(this));

    // ---- toolbar ----
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("panelToolbar");
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(10, 8, 10, 8);
    tools->setSpacing(6);
    auto* settingsButton = new MenuToolbarButton("Settings", "gearshape", "Open Pictavo settings",
                                                 [this] { showSettingsWindow(); }, toolbar);
    settingsButton->setObjectName("settingsButton");
    // The Check button starts with no help text; refresh sets its tooltip from the state's
    // checkHelp.
    checkButton_ = new MenuToolbarButton("Check", "magnifyingglass", "", [this] {
        if (env_.menuBar != nullptr) env_.menuBar->checkNow();
    }, toolbar);
    checkButton_->setObjectName("checkButton");
    checkButton_->setAccessibleName(QStringLiteral("Check camera availability"));
    auto* syncButton = new MenuToolbarButton("Sync", "macwindow", "Open the Sync window to view setup or current progress",
                                             [this] { showSyncWindow(); }, toolbar);
    syncButton->setObjectName("syncWindowButton");
    syncButton->setAccessibleName(QStringLiteral("Show Sync"));
    auto* activityButton = new MenuToolbarButton("Activity", "list.bullet.rectangle",
                                                 "Open Activity to see current and past syncs, including errors",
                                                 [this] { showActivityWindow(); }, toolbar);
    activityButton->setObjectName("activityButton");
    activityButton->setAccessibleName(QStringLiteral("Show Activity"));
    auto* quitButton = new QPushButton(QStringLiteral("Quit"), toolbar);
    quitButton->setObjectName("quitButton");
    quitButton->setFlat(true);
    quitButton->setToolTip(QStringLiteral("Quit Pictavo"));
    // Left to right the order is Settings, Check, Sync and Activity, then a stretch that pushes
    // Quit to the right edge.
    for (QWidget* w : std::initializer_list<QWidget*>{settingsButton, checkButton_, syncButton, activityButton}) tools->addWidget(w);
    tools->addStretch(1);
    tools->addWidget(quitButton);
    column->addWidget(toolbar);

    // ---- wiring ----
    connect(engineSwitch_, &QCheckBox::clicked, this, [this](bool on) {
        // clicked fires only on user clicks and not on setChecked, so refresh's resetting of the
        // switch does not call setEnabled again.
        if (env_.menuBar != nullptr) env_.menuBar->setEnabled(on);
        // The switch shows what the engine reports, never the user's wish.
        refresh();
    });
    connect(addCameraButton_, &QPushButton::clicked, this, [this] { addCamera(); });
    connect(quitButton, &QPushButton::clicked, this, [this] {
        if (terminate_) terminate_();
    });
    // Each model is followed only when present; the refresh after these connections draws the
    // starting state.
    if (env_.menuBar != nullptr) connect(env_.menuBar, &MenuBarModel::changed, this, &MenuBarView::refresh);
    if (env_.syncFlow != nullptr) connect(env_.syncFlow, &SyncFlowModel::changed, this, &MenuBarView::refresh);
    refresh();
}

MenuBarView::~MenuBarView() = default;

// Setting an empty function makes Quit do nothing, because of the check in the Quit handler.
void MenuBarView::setTerminateAction(std::function<void()> terminate) { terminate_ = std::move(terminate); }

// ---- state ---------------------------------------------------------------------------------

void MenuBarView::refresh() {
    // With no menu bar model, refresh leaves every widget as it was built.
    const MenuBarModel* model = env_.menuBar;
    if (model == nullptr) return;
    const auto state = MenuBarPanelState::make(*model);

    // The header glyph is tinted by the model's status tint, resolved in the view's current
    // palette.
    glyph_->setPixmap(menuBarSymbol("camera.fill", menuBarColour(model->statusTint(), palette()), 22).pixmap(22, 22));
    statusLine_->setText(qs(model->statusLine()));
    engineSwitch_->setChecked(model->isEnabled());

    // The file notices are split into parallel lists: each message, and whether that notice gets a
    // Choose destination button. Index i of one list belongs with index i of the other.
    std::vector<std::string> fileMessages;
    std::vector<bool> choosesDestination;
    for (const auto& notice : state.fileNotices) {
        fileMessages.push_back(notice.message);
        choosesDestination.push_back(notice.button == MenuBarPanelState::NoticeButton::chooseDestination);
    }
    refreshFileNotices(fileMessages, choosesDestination);

    // Visibility is set on every refresh, but the text, symbol and button are only set while the
    // notice is present.
    standaloneNotice_->setVisible(state.standaloneNotice.has_value());
    if (state.standaloneNotice) {
        standaloneMessage_->setText(qs(state.standaloneNotice->message));
        standaloneSymbol_->setPixmap(menuBarSymbol(state.standaloneNotice->symbol, menuBarColour(MenuBarColor::secondary, palette()), 16)
                                         .pixmap(16, 16));
        addCameraButton_->setVisible(state.standaloneNotice->button.has_value());
    }
    localNetworkNotice_->setVisible(state.localNetworkNotice.has_value());
    rowsBox_->setVisible(state.showsRows);
    // Rows are only updated while shown, so hidden rows keep their last state.
    if (state.showsRows) refreshRows();

    const bool hasNotice = model->notice().has_value();
    noticeDivider_->setVisible(hasNotice);
    modelNotice_->setVisible(hasNotice);
    // The text is cleared when there is no notice, so no stale message remains.
    modelNotice_->setText(hasNotice ? qs(*model->notice()) : QString());

    checkButton_->setEnabled(state.checkEnabled);
    checkButton_->setToolTip(qs(state.checkHelp));
    // The view and then its window are resized, so the popup shrinks or grows as sections hide or
    // show. window() is the view itself while it has no parent.
    adjustSize();
    if (QWidget* w = window(); w != this) w->adjustSize();
}

void MenuBarView::refreshFileNotices(const std::vector<std::string>& messages, const std::vector<bool>& choosesDestination) {
    // The box's visibility is set before the early return, so it follows the list even when the
    // rows are kept.
    fileNoticesBox_->setVisible(!messages.empty());
    // Only the messages are compared: with the same two messages as last time, the rows and their
    // buttons stay as they are.
    if (messages == shownFileNotices_) return;
    shownFileNotices_ = messages;
    // Taking index 0 until the layout returns null empties it; each row widget is deleted before
    // the layout item that held it.
    while (QLayoutItem* item = fileNoticesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto row = makeNoticeRow(fileNoticesBox_);
        row.widget->setObjectName("fileNotice");
        row.message->setText(qs(messages[i]));
        row.symbol->setPixmap(menuBarSymbol("exclamationmark.triangle", {}, 16).pixmap(16, 16));
        if (choosesDestination[i]) {
            auto* button = new QPushButton(qs(MenuBarPanelState::title(MenuBarPanelState::NoticeButton::chooseDestination)),
                                           row.widget);
            button->setObjectName("chooseDestinationButton");
            button->setFont(menuFont(button->font(), 0.9));
            // Each destination button, in any row, runs the same chooseDestination action.
            connect(button, &QPushButton::clicked, this, [this] { chooseDestination(); });
            row.column->addWidget(button, 0, Qt::AlignLeft);
        }
        fileNoticesLayout_->addWidget(row.widget);
    }
}

void MenuBarView::refreshRows() {
    const auto& modelRows = env_.menuBar->rows();
    // Camera ids are compared as text and in order, so any addition, removal or reordering ([A, B]
    // against [B, A]) rebuilds all rows, and only then.
    bool sameCameras = modelRows.size() == rows_.size();
    for (std::size_t i = 0; sameCameras && i < modelRows.size(); ++i) sameCameras = modelRows[i].id.uuidString() == rows_[i].first;
    if (!sameCameras) {
        for (auto& [id, view] : rows_) delete view;
        rows_.clear();
        for (const auto& row : modelRows) {
            // The id is copied so that each row's actions hold their own value and no reference
            // into the model's rows.
            const UUID id = row.id;
            CameraRowView::Actions actions{
                [this, id] { requestSync(id); },
                [this, id] {
                    if (env_.menuBar != nullptr) env_.menuBar->cancelSync(id);
                },
                [this] { showSyncWindow(); },
                [this] { showActivityWindow(); },
            };
            auto* view = new CameraRowView(std::move(actions), rowsBox_);
            // The camera id is also kept as a Qt property on the row widget.
            view->setProperty("cameraID", QString::fromStdString(id.uuidString()));
            rowsLayout_->addWidget(view);
            rows_.emplace_back(id.uuidString(), view);
        }
    }
    // One timestamp serves every row, so all rows are computed against the same moment.
    const Date now = systemNow();
    for (std::size_t i = 0; i < modelRows.size(); ++i) {
        // After the rebuild step, rows_ and the model's rows are the same length and in the same
        // order, so index i matches.
        rows_[i].second->setState(CameraRowState::make(modelRows[i], hasWindowPass(modelRows[i].id), now));
    }
}

bool MenuBarView::hasWindowPass(const UUID& cameraID) const {
    // Without a sync flow model no camera has a window pass.
    return env_.syncFlow != nullptr && env_.syncFlow->hasWindowPass(cameraID);
}

// ---- actions -------------------------------------------------------------------------------

void MenuBarView::requestSync(const UUID& cameraID) {
    if (env_.menuBar == nullptr) return;
    // Acted on even when the panel closed meanwhile: the view outlives its window.
    QPointer<MenuBarView> self(this);
    // Only the needsFirstImport outcome acts here: it opens the Sync window and then starts the
    // sync for that camera in the sync flow. Every other outcome, or a view that is gone, is
    // ignored.
    env_.menuBar->requestSync(cameraID, [self, cameraID](MenuBarModel::SyncRequestOutcome outcome) {
        if (!self || outcome.caseOf() != MenuBarModel::SyncRequestOutcome::Case::needsFirstImport) return;
        self->showSyncWindow();
        if (self->env_.syncFlow != nullptr) self->env_.syncFlow->beginSync(cameraID);
    });
}

void MenuBarView::addCamera() {
    // Asks the settings model to show cameras with no camera chosen, then opens Settings and
    // closes the panel.
    if (env_.settings != nullptr) env_.settings->showCameras(std::nullopt);
    showSettingsWindow();
}

void MenuBarView::chooseDestination() {
    // The settings model is told which pane to show before the window opens.
    if (env_.settings != nullptr) env_.settings->setRequestedPane(SettingsModel::Pane::destination);
    showSettingsWindow();
}

void MenuBarView::showSyncWindow() {
    // The sync flow is given the activity model's live runs before the window opens, so the Sync
    // window comes up on current progress.
    if (env_.syncFlow != nullptr && env_.activity != nullptr) env_.syncFlow->showCurrentProgress(env_.activity->liveRuns());
    // The opener also brings the application forward.
    if (env_.windowOpener != nullptr) env_.windowOpener->open(WindowOpener::sync);
    // The panel is closed only after the opener has been called.
    closePanel();
}

void MenuBarView::showActivityWindow() {
    if (env_.windowOpener != nullptr) env_.windowOpener->open(WindowOpener::activity);
    closePanel();
}

void MenuBarView::showSettingsWindow() {
    if (env_.windowOpener != nullptr) env_.windowOpener->openSettings();
    closePanel();
}

void MenuBarView::closePanel() {
    // After the current event, so the window just opened is up first.
    QPointer<QWidget> window = panel_;
    QMetaObject::invokeMethod(
        qApp,
        [window] {
            if (window) window->close();
        },
        Qt::QueuedConnection);
}

void MenuBarView::showEvent(QShowEvent* event) {
    // On each show the model checks now, the local network permission is checked again only when
    // the engine is on and access is denied, and then the view is redrawn.
    QWidget::showEvent(event);
    if (env_.menuBar == nullptr) return;
    env_.menuBar->checkNow();
    if (env_.menuBar->isEnabled() && env_.menuBar->localNetworkDenied() && env_.permissions != nullptr) {
        env_.permissions->recheckLocalNetwork();
    }
    refresh();
}

}  // namespace tavo
