/*
 * Builds the detail pane for one running job. A scrolling body holds the header, the progress line
 * and, except for a revert, the counts grid and the file list, and a cancel row sits outside the
 * scroll area. On every LiveRun::changed, refresh rewrites the progress line, counts, file list
 * and cancel state from the run. For a revert, counts_, items_ and cancel_ stay null, which
 * refresh detects through counts_.
 */
#include "Pictavo/Views/LiveRunDetail.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/CountsGrid.hpp"
#include "Pictavo/Views/ItemsList.hpp"
#include "Pictavo/Views/SyncProgressView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

LiveRunDetail::LiveRunDetail(std::shared_ptr<LiveRun> run, ActivityModel* model, QWidget* parent)
    : QWidget(parent), run_(std::move(run)), model_(model) {
    setObjectName("liveRunDetail");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    body_ = new QScrollArea(this);
    body_->setObjectName("liveRunBody");
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stretch 1 gives the body all spare height, so the cancel row added to outer later keeps its
    // own height and only the body scrolls.
    outer->addWidget(body_, 1);

    auto* content = new QWidget(body_);
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(18);
    stack->setContentsMargins(22, 22, 22, 22);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(content);
    icon->setPixmap(symbol(liveRunSymbol(run_->kind()), 30, colour(RunColor::tint)));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* title = label(QString::fromStdString(liveKindTitle(run_->kind())), TextStyle::title2,
                        palette().color(QPalette::WindowText), content);
    title->setFont(activitystyle::font(TextStyle::title2, true));
    title->setObjectName("title");
    lines->addWidget(title);
    lines->addWidget(label(QString::fromStdString(routeText(run_->cameraName(), run_->destinationName())), TextStyle::body,
                           secondaryText(), content));
    auto* started = label(QString::fromStdString("Started " + relativeDateText(run_->startedAt(), false)), TextStyle::callout,
                          secondaryText(), content);
    started->setObjectName("started");
    lines->addWidget(started);
    header->addLayout(lines, 1);
    stack->addLayout(header);

    const auto line = livePhaseLine(*run_);
    // Construction and refresh both fill the line from livePhaseLine, so its first values match
    // what later updates would show.
    phaseLine_ = new SyncProgressView(line.text, line.fraction, line.detail, content);
    phaseLine_->setObjectName("livePhaseLine");
    stack->addWidget(phaseLine_);

    // A review shows only its phase line.
    if (run_->kind() != RunRecord::Kind::revert) {
        const auto& progress = run_->progress();
        counts_ = new CountsGrid(liveCountRows(*run_), progress.stoppedEarly, progress.cameraPowerOff, content);
        stack->addWidget(counts_);
        items_ = new ItemsList(liveItemLines(*run_), content);
        stack->addWidget(items_);
        auto* actions = new QHBoxLayout;
        actions->setContentsMargins(22, 10, 22, 16);
        // Parented to this widget rather than the scrolled content, because its layout goes into
        // outer.
        cancel_ = new QPushButton(QString::fromStdString(cancelButtonTitle(run_->kind())), this);
        cancel_->setObjectName("cancelButton");
        cancel_->setToolTip(QString::fromUtf8(kCancelHelp));
        connect(cancel_, &QPushButton::clicked, this, [this] {
            // With no model, the click does nothing.
            if (model_) model_->cancel(run_);
        });
        actions->addWidget(cancel_);
        actions->addStretch(1);
        outer->addLayout(actions);
    }
    stack->addStretch(1);
    body_->setWidget(content);

    connect(run_.get(), &LiveRun::changed, this, &LiveRunDetail::refresh);
    refresh();
}

void LiveRunDetail::refresh() {
    const auto line = livePhaseLine(*run_);
    phaseLine_->setValues(line.text, line.fraction, line.detail);
    // A revert has no counts, items or cancel button, so refresh stops after the phase line.
    if (!counts_) return;
    const auto& progress = run_->progress();
    counts_->setRows(liveCountRows(*run_), progress.stoppedEarly, progress.cameraPowerOff);
    const auto items = liveItemLines(*run_);
    items_->setItems(items);
    // setItems runs before the visibility check, so the stored list matches the run even while the
    // box is hidden for having no lines.
    items_->setVisible(!items.empty());
    // Follows canCancel on every change, so the button can turn off while the job is still shown.
    cancel_->setEnabled(run_->canCancel());
}

}  // namespace tavo
