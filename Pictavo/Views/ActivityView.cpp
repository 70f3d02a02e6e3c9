/*
 * Lays out the Activity window in a splitter. A stacked list side shows either an empty-state view
 * or the run list, and a stacked detail side shows either a no-selection view or the selected
 * run's detail. ActivityModel's changed signal drives refresh, which rebuilds the list, pushes the
 * model's selected run ID into the list selection, then replaces the detail. User selection flows
 * back through selectionChangedInList into the model, while updatingList_ keeps the view's own
 * list changes from echoing back. Copies of what is shown let each step skip work when nothing
 * changed.
 */
#include "Pictavo/Views/ActivityView.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/EmptyStateView.hpp"
#include "Pictavo/Views/LiveRow.hpp"
#include "Pictavo/Views/LiveRunDetail.hpp"
#include "Pictavo/Views/PastRunDetail.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "Pictavo/Views/SelectedRowText.hpp"
#include "Pictavo/Views/RunRow.hpp"
#include "Pictavo/WindowOpener.hpp"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>

namespace tavo {

namespace {

// Each run row carries its run ID under this role. Header items carry none, so they never match a
// selection.
constexpr int kRunIDRole = Qt::UserRole + 1;
constexpr const char* kSymbol = "clock.arrow.circlepath";

void addHeader(QListWidget* list, const QString& title) {
    auto* item = new QListWidgetItem(title, list);
    // NoItemFlags makes a header neither selectable nor enabled, so selection moves only between
    // rows.
    item->setFlags(Qt::NoItemFlags);
    QFont font = activitystyle::font(activitystyle::TextStyle::caption, true);
    item->setFont(font);
    // A header cannot be selected, yet it is no disabled text: it reads in
    // the secondary colour of the list, not the pale disabled one.
    const QPalette& palette = list->palette();
    item->setForeground(secondaryTextColor(palette.color(QPalette::Text), palette.color(QPalette::Base)));
}

void addRow(QListWidget* list, QWidget* row, const std::string& id) {
    auto* item = new QListWidgetItem(list);
    item->setData(kRunIDRole, QString::fromStdString(id));
    // The item takes the row widget's size hint once, when the row is added.
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

}  // namespace

ActivityView::ActivityView(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName("activityView");
    setMinimumSize(720, 440);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);

    listStack_ = new QStackedWidget(splitter_);
    listStack_->setObjectName("listPane");
    listStack_->setMinimumWidth(280);
    listStack_->setMaximumWidth(360);
    nothingYet_ = new EmptyStateView("Nothing Yet", kSymbol, std::string(nothingYetDescription), listStack_);
    nothingYet_->setObjectName("nothingYet");
    list_ = new QListWidget(listStack_);
    list_->setObjectName("activityList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    showSelectionInRowText(*list_);
    listStack_->addWidget(nothingYet_);
    listStack_->addWidget(list_);

    detailStack_ = new QStackedWidget(splitter_);
    detailStack_->setObjectName("detailPane");
    detailStack_->setMinimumWidth(380);
    noSelection_ = new EmptyStateView("No Run Selected", kSymbol, std::nullopt, detailStack_);
    noSelection_->setObjectName("noRunSelected");
    detailStack_->addWidget(noSelection_);
    splitter_->addWidget(listStack_);
    splitter_->addWidget(detailStack_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Initial widths only: the list side is held between 280 and 360 by its limits, and the detail
    // side takes any extra width through stretch factor 1.
    splitter_->setSizes({300, 520});

    connect(list_, &QListWidget::itemSelectionChanged, this, &ActivityView::selectionChangedInList);
    // Without a model nothing is connected, and the list stays on its empty state.
    if (env_.activity) connect(env_.activity, &ActivityModel::changed, this, &ActivityView::refresh);
    refresh();
}

void ActivityView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events, which come from the window system, do not reload; only shows made
    // by the program read the history again.
    if (env_.activity && !event->spontaneous()) env_.activity->load();
}

void ActivityView::refresh() {
    // Order matters: the selection can only be restored once the rows exist, and the detail reads
    // the model's selection.
    rebuildList();
    showSelectionInList();
    refreshDetail();
}

void ActivityView::rebuildList() {
    const ActivityModel* model = env_.activity;
    // With no model the remembered vectors are used; they start empty, so the empty state shows.
    const auto& live = model ? model->liveRuns() : shownLive_;
    const auto& runs = model ? model->runs() : shownRuns_;
    if (live.empty() && runs.empty()) {
        // A load error replaces the usual empty-state text.
        nothingYet_->setDescription(model && model->loadError() ? model->loadError()
                                                                : std::optional<std::string>(nothingYetDescription));
        listStack_->setCurrentWidget(nothingYet_);
    } else {
        listStack_->setCurrentWidget(list_);
    }
    // The stack is switched before this check, so it follows the model even when the rows are
    // kept. The count test makes an empty list rebuild even when the copies match.
    if (!model || (live == shownLive_ && runs == shownRuns_ && list_->count() > 0)) return;
    shownLive_ = live;
    shownRuns_ = runs;
    // Clearing and adding rows emits itemSelectionChanged; the flag stops that from clearing the
    // model's selection.
    updatingList_ = true;
    list_->clear();
    // Headers appear only when live runs exist, so past runs alone are listed without an Earlier
    // header.
    if (!live.empty()) {
        addHeader(list_, QStringLiteral("Now"));
        for (const auto& run : live) addRow(list_, new LiveRow(run), run->id());
        if (!runs.empty()) addHeader(list_, QStringLiteral("Earlier"));
    }
    for (const auto& run : runs) addRow(list_, new RunRow(run), run.runID);
    updatingList_ = false;
}

void ActivityView::showSelectionInList() {
    if (!env_.activity) return;
    const auto& selected = env_.activity->selectedRunID();
    updatingList_ = true;
    QListWidgetItem* found = nullptr;
    // With no selected ID the loop does not run, and the list selection is cleared.
    for (int i = 0; selected && i < list_->count(); ++i) {
        if (list_->item(i)->data(kRunIDRole).toString().toStdString() == *selected) {
            found = list_->item(i);
            break;
        }
    }
    if (found) {
        list_->setCurrentItem(found);
        found->setSelected(true);
    } else {
        list_->clearSelection();
    }
    updatingList_ = false;
}

void ActivityView::selectionChangedInList() {
    // Ignored while the view itself is changing the list, and when there is no model.
    if (updatingList_ || !env_.activity) return;
    const auto items = list_->selectedItems();
    if (items.isEmpty()) {
        env_.activity->setSelectedRunID(std::nullopt);
        return;
    }
    // In SingleSelection mode at most one item is selected, and headers cannot be selected, so the
    // front item carries a run ID.
    env_.activity->setSelectedRunID(items.front()->data(kRunIDRole).toString().toStdString());
}

void ActivityView::refreshDetail() {
    ActivityModel* model = env_.activity;
    const auto live = model ? model->selectedLiveRun() : nullptr;
    // A live run wins: the past run is looked up only when no live run is selected.
    const auto past = model && !live ? model->selectedRun() : std::nullopt;
    // Items are fetched only for a past run; otherwise the list stays empty.
    const std::vector<RunItem> items = past ? model->items() : std::vector<RunItem>{};
    // Skipped when the same detail is already up. Live runs compare by pointer, so a new LiveRun
    // object for the same run causes a rebuild.
    if (detail_ && live == shownLiveDetail_ && past == shownRunDetail_ && items == shownItems_) return;
    shownLiveDetail_ = live;
    shownRunDetail_ = past;
    shownItems_ = items;
    if (detail_) {
        detailStack_->removeWidget(detail_);
        // Out of the tree at once; deleted once the current event (maybe its own click) is done.
        detail_->hide();
        detail_->setParent(nullptr);
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (live) {
        detail_ = new LiveRunDetail(live, model, detailStack_);
    } else if (past) {
        PastRunDetail::Actions actions;
        // Captures a copy of the environment, not this, so the action does not reach through this
        // view.
        actions.review = [env = env_](const UUID& cameraID, const std::string& runID) {
            // Opens the sync window, then starts the review; each step is skipped when its part of
            // the environment is null.
            if (env.windowOpener) env.windowOpener->open(WindowOpener::sync);
            if (env.syncFlow) env.syncFlow->beginReview(cameraID, runID);
        };
        // Lands on the camera's own form, whichever section Settings showed last.
        actions.cameraSettings = [env = env_](const UUID& cameraID) {
            // Settings is pointed at the camera before its window opens.
            if (env.settings) env.settings->showCameras(cameraID);
            if (env.windowOpener) env.windowOpener->openSettings();
        };
        auto* scroll = new QScrollArea(detailStack_);
        scroll->setObjectName("pastRunScroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The detail gets the record, its items, the camera configured for that run and the two
        // actions.
        scroll->setWidget(new PastRunDetail(*past, items, model->configuredCamera(*past), std::move(actions)));
        detail_ = scroll;
    }
    // Neither a live run nor a past run is selected.
    if (!detail_) {
        detailStack_->setCurrentWidget(noSelection_);
        return;
    }
    // A new widget is added each time; the old one was removed above.
    detailStack_->addWidget(detail_);
    detailStack_->setCurrentWidget(detail_);
}

}  // namespace tavo
