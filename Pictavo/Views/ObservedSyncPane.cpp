/*
 * Shows one engine-run sync in the Sync window as a header, a content pane and a footer, redrawn
 * from the shared LiveRun each time it signals a change. refresh computes each part as a value and
 * swaps a new widget into the layout only when that value differs from what is shown; while the
 * run goes on, the working pane is updated in place. Footer buttons go through perform, either to
 * the window's actions or to askToStop. askToStop opens at most one stop confirmation at a time
 * and cancels the run through the activity model when the user confirms.
 */
#include "Pictavo/Views/ObservedSyncPane.hpp"
#include "Pictavo/Views/WidgetSwap.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Views/FailurePane.hpp"
#include "Pictavo/Views/ObservedSyncContent.hpp"
#include "Pictavo/Views/SummaryPane.hpp"
#include "Pictavo/Views/SyncWindowFooter.hpp"
#include "Pictavo/Views/SyncWindowHeader.hpp"
#include "Pictavo/Views/WorkingPane.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

using syncwindow::Action;


ObservedSyncPane::ObservedSyncPane(std::shared_ptr<LiveRun> run, ActivityModel* activity, WindowActions actions,
                                   std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), run_(std::move(run)), activity_(activity), actions_(std::move(actions)), clock_(std::move(clock)) {
    setObjectName("observedSyncPane");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The pane connects to the run before its first refresh, so no change is missed.
    connect(run_.get(), &LiveRun::changed, this, &ObservedSyncPane::refresh);
    refresh();
}

void ObservedSyncPane::refresh() {
    const auto& outcome = run_->outcome();
    const bool ended = outcome.has_value();

    syncwindow::Header header;
    header.symbol = "arrow.triangle.2.circlepath";
    header.title = tr("Sync").toStdString();
    header.subtitle = observed::subtitle(run_->cameraName(), run_->destinationName());
    header.tint = observed::tint(outcome);
    // The header is rebuilt only when its value changes, which in practice means the outcome's
    // tint or the names. It always goes at layout index 0.
    if (!header_ || header_->header() != header) {
        auto* replacement = new SyncWindowHeader(header, this);
        replaceInLayout(*layout_, header_, replacement, 0);
        header_ = replacement;
    }

    // An ended run is drawn again when what it tells changes after its end:
    // a sync's end can come before its record, which then gives its times.
    std::optional<Ending> ending;
    // A failed run ends with its message only; any other ending gets a summary computed with the
    // clock's current time.
    if (ended && outcome->caseOf() == RunRecord::Outcome::Case::failed) {
        ending = Ending{outcome->message(), std::nullopt};
    } else if (ended) {
        ending = Ending{std::nullopt, observed::summary(run_->progress(), outcome, run_->startedAt(), run_->finishedAt(),
                                                        clock_->now())};
    }
    // The content is redrawn when the ended flag or the ending changes. Before the run's record
    // gives a finish time, the elapsed time follows the clock, so an ended run can be redrawn on a
    // later change.
    if (shownEnded_ != ended || shownEnding_ != ending) {
        QWidget* pane = nullptr;
        // working_ is cleared first so it never points at a pane that is being replaced.
        working_ = nullptr;
        if (!ending) {
            working_ = new WorkingPane(observed::working(run_->phase(), run_->progress()), this);
            pane = working_;
        } else if (ending->failure) {
            pane = new FailurePane(*ending->failure, std::nullopt, this);
        } else {
            pane = new SummaryPane(SyncFlowPurpose::sync(), *ending->summary, run_->destinationName(), run_->cameraName(),
                                   this);
        }
        // The holder adds 28 px of side padding around the chosen pane.
        auto* holder = new QWidget(this);
        holder->setObjectName("observedContent");
        auto* padding = new QVBoxLayout(holder);
        padding->setContentsMargins(28, 0, 28, 0);
        padding->addWidget(pane);
        replaceInLayout(*layout_, content_, holder, 1, 1);
        content_ = holder;
        shownEnded_ = ended;
        shownEnding_ = std::move(ending);
        // An ended run cannot be stopped any more.
        if (ended && confirmation_) confirmation_->reject();
    } else if (working_) {
        working_->setValues(observed::working(run_->phase(), run_->progress()));
    }

    syncwindow::Footer footer;
    if (!ended) {
        // Stop Sync is enabled only while the run can be cancelled. A change in canCancel alters
        // the footer value, which then rebuilds the footer below.
        footer.buttons = {
            {"closeWindowButton", tr("Close Window").toStdString(), Action::closeWindow, syncwindow::Role::plain,
             syncwindow::Shortcut::escape, false, true},
            {"stopSyncButton", tr("Stop Sync\u2026").toStdString(), Action::askToStopSync, syncwindow::Role::destructive,
             syncwindow::Shortcut::none, false, run_->canCancel()},
        };
    } else {
        footer.buttons = {
            {"showActivityButton", tr("Show Activity").toStdString(), Action::showActivity, syncwindow::Role::plain,
             syncwindow::Shortcut::none, false, true},
            {"doneButton", tr("Done").toStdString(), Action::closeWindow, syncwindow::Role::plain,
             syncwindow::Shortcut::enter, true, true},
        };
    }
    if (!footer_ || footer_->footer() != footer) {
        auto* replacement = new SyncWindowFooter(footer, [this](Action action) { perform(action); }, this);
        // The footer is rebuilt only when its value changes, and always goes last in the layout.
        replaceInLayout(*layout_, footer_, replacement, -1);
        footer_ = replacement;
    }
}

void ObservedSyncPane::perform(Action action) {
    switch (action) {
        case Action::closeWindow:
            if (actions_.closeWindow) actions_.closeWindow();
            break;
        case Action::showActivity:
            if (actions_.showActivity) actions_.showActivity();
            break;
        case Action::askToStopSync: askToStop(); break;
        default: break;
    }
}

void ObservedSyncPane::askToStop() {
    // At most one confirmation is open at a time, and none opens for a run that cannot be
    // cancelled.
    if (confirmation_ || !run_->canCancel()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Sync"), tr(observed::stopTitle), QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromStdString(observed::stopMessage(run_->destinationName())));
    box->setObjectName("stopSyncConfirmation");
    // Delete-on-close clears the confirmation_ pointer when the box closes, which lets the user
    // ask again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* stop = box->addButton(tr(observed::stopButton), QMessageBox::DestructiveRole);
    stop->setObjectName("confirmStopButton");
    auto* keep = box->addButton(tr(observed::keepSyncingButton), QMessageBox::RejectRole);
    keep->setObjectName("keepButton");
    // Keep Syncing is both the default and the escape button, so Enter or Escape leaves the run
    // going.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Only the Stop button cancels, and only when there is an activity model; Keep Syncing just
    // closes the box.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (activity_) activity_->cancel(run_);
    });
    confirmation_ = box;
    // open() shows the box window-modal and returns at once, so refresh can still reject it when
    // the run ends.
    box->open();
}

// Null when no stop confirmation is open.
QMessageBox* ObservedSyncPane::stopConfirmation() const { return confirmation_.data(); }

}  // namespace tavo
