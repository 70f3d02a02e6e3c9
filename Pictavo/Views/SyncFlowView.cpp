/*
 * Drives the Sync window's content from the sync flow model. Change signals from the flow,
 * activity and destination models all lead to render. render either shows an observed-run pane on
 * its own, or a header, a stage pane and a footer for the window's own pass. Each part is rebuilt
 * only when the value computed for it differs from the one on screen, and the working and day
 * panes take new values in place. showEvent and hideEvent tell the model when the window opens and
 * closes. The day selection and the stop-import dialog live here and are reset when the window
 * closes.
 */
#include "Pictavo/Views/SyncFlowView.hpp"
#include "Pictavo/Views/WidgetSwap.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Views/DayChooser.hpp"
#include "Pictavo/Views/DestinationPane.hpp"
#include "Pictavo/Views/FailurePane.hpp"
#include "Pictavo/Views/ObservedSyncPane.hpp"
#include "Pictavo/Views/SummaryPane.hpp"
#include "Pictavo/Views/SyncWindowFooter.hpp"
#include "Pictavo/Views/SyncWindowHeader.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"
#include "Pictavo/Views/TrustPane.hpp"
#include "Pictavo/Views/WorkingPane.hpp"
#include "Pictavo/WindowOpener.hpp"

#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavo {

using syncwindow::Action;
using Case = SyncFlowStage::Case;

namespace {

// Hints shown under the working pane's progress. Connecting and loading a review get none;
// planning, importing and removing each get their own.
constexpr const char* kPlanningHint =
    "Pictavo reads the camera's folders and how many items each holds. Nothing is downloaded yet.";
constexpr const char* kImportingHint =
    "You can close this window. The import carries on, the system tray shows its progress, and Activity keeps the result.";
constexpr const char* kRemovingHint = "You can close this window; the removal carries on.";
// Title of the failure pane's extra button, offered only when the model says the failure calls for
// the camera's settings; it goes through tr before use.
constexpr const char* kOpenCameraSettings = "Open Camera Settings\u2026";

// Builds the pane for a window with no pass of its own: a symbol, a title and a hint, kept
// vertically centred by the stretches above and below. It carries no data from the model, so an
// idle spec always equals the previous idle spec and the pane is never rebuilt while idle.
QWidget* idlePane(QWidget* parent) {
    using namespace syncstyle;
    auto* pane = new QWidget(parent);
    pane->setObjectName("idlePane");
    auto* column = new QVBoxLayout(pane);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(pane);
    icon->setPixmap(symbol("arrow.triangle.2.circlepath", 40, secondaryText(), pane));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = label(QObject::tr("No Sync in Progress"), TextStyle::title2, primaryText(), true, pane);
    title->setObjectName("idleTitle");
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = label(QObject::tr("Start a sync from the system tray. Its progress will appear here."), TextStyle::body,
                       secondaryText(), false, pane);
    text->setObjectName("idleDescription");
    wrapToWidth(text, 440);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return pane;
}

}  // namespace

// What the stage area shows and everything it was built from: a pane is
// rebuilt only when these differ, and the working pane and the day chooser
// take new values in place.
struct SyncFlowView::PaneSpec {
    PaneKind kind = PaneKind::idle;
    std::string first;   // trust: camera name; summary: destination; failure: message
    std::string second;  // trust: fingerprint; summary: camera name
    bool flag = false;   // failure: offers the camera's settings
    // Only the fields that belong to kind are filled in; the rest keep these defaults, so two
    // specs of the same kind differ only in values that pane actually shows.
    SyncFlowPurpose purpose = SyncFlowPurpose::sync();
    SyncFlowSummary summary;
    WorkingPane::Values working;
    DayChooser::Content days;

    // Defaulted equality compares every member, which is how showPane tells an unchanged stage
    // from a progress tick.
    friend bool operator==(const PaneSpec&, const PaneSpec&) = default;
};

// The selection starts from the clock's current time. Only the models the environment provides are
// connected, and any of them may be null. The stage and the live run IDs are recorded here so the
// first change signal compares against real values; showEvent records them again when the window
// opens.
SyncFlowView::SyncFlowView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env), clock_(Clock::system()), selection_(DaySelection::defaults(clock_->now())) {
    setObjectName("syncFlowView");
    setFixedSize(620, 580);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // These are the defaults. setWindowActions replaces all three at once, and any callback left
    // empty is skipped by perform and openCameraSettings.
    actions_.closeWindow = [this] { window()->close(); };
    actions_.openWindow = [this](const std::string& identifier) {
        if (env_.windowOpener) env_.windowOpener->open(identifier);
    };
    actions_.openSettings = [this] {
        if (env_.windowOpener) env_.windowOpener->openSettings();
    };

    if (env_.syncFlow) {
        lastStage_ = env_.syncFlow->stage();
        connect(env_.syncFlow, &SyncFlowModel::changed, this, &SyncFlowView::modelChanged);
    }
    if (env_.activity) {
        lastLiveRunIDs_ = liveRunIDs();
        connect(env_.activity, &ActivityModel::changed, this, &SyncFlowView::activityChanged);
    }
    // A destination change needs no stage bookkeeping. It goes straight to render, which
    // recomputes the footer's Continue enablement from the destination's readiness.
    if (env_.destination) connect(env_.destination, &DestinationModel::changed, this, &SyncFlowView::render);
}

SyncFlowView::~SyncFlowView() = default;

void SyncFlowView::setWindowActions(WindowActions actions) { actions_ = std::move(actions); }

// The selection is reset as well because its defaults depend on the clock's time, so calling this
// discards any day choice made so far.
void SyncFlowView::setClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
    selection_ = DaySelection::defaults(clock_->now());
}

// IDs in the order the activity model lists its live runs, so the vector comparison in
// activityChanged also treats a reorder as a change. The result is empty when there is no activity
// model.
std::vector<std::string> SyncFlowView::liveRunIDs() const {
    std::vector<std::string> ids;
    if (!env_.activity) return ids;
    for (const auto& run : env_.activity->liveRuns()) ids.push_back(run->id());
    return ids;
}

void SyncFlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimised. appeared_
    // stops a second show without a hide from telling the model again, so each open is reported
    // once.
    if (event->spontaneous() || appeared_) return;
    appeared_ = true;
    auto* model = env_.syncFlow;
    if (!model) {
        render();
        return;
    }
    // The later hooks compare against what the window saw when it opened.
    lastStage_ = model->stage();
    lastLiveRunIDs_ = liveRunIDs();
    // Any sync already running is offered to the model before it is told the window is open.
    // render then draws whichever of the two views that leaves.
    if (env_.activity) model->showCurrentProgress(env_.activity->liveRuns());
    model->setWindowOpen(true);
    render();
}

void SyncFlowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising is not closing.
    if (event->spontaneous() || !appeared_) return;
    appeared_ = false;
    // Rejecting closes the dialog, which deletes itself because of WA_DeleteOnClose, and
    // confirmation_ then reads null.
    if (confirmation_) confirmation_->reject();
    // The day choice lives as long as the window stays open; a window opened
    // again starts from the defaults.
    selection_ = DaySelection::defaults(clock_->now());
    // The model learns of the close only after the selection is reset, and only for a window that
    // had reported appearing.
    if (env_.syncFlow) env_.syncFlow->windowClosed();
}

// Progress updates inside a run leave the ID list unchanged and return here at once. Only a run
// starting or ending goes further. The IDs are kept up to date even while the window is hidden.
void SyncFlowView::activityChanged() {
    auto ids = liveRunIDs();
    if (ids == lastLiveRunIDs_) return;
    lastLiveRunIDs_ = std::move(ids);
    auto* model = env_.syncFlow;
    if (!appeared_ || !model || !env_.activity) return;
    // Only an idle window picks up a sync that started meanwhile.
    if (model->stage().is(Case::idle) && !model->observedRun()) model->showCurrentProgress(env_.activity->liveRuns());
}

// Connected only when env_.syncFlow is set, so model is never null here. Comparing stages lets the
// idle pickup run once per transition instead of on every progress report, while every change
// still re-renders.
void SyncFlowView::modelChanged() {
    auto* model = env_.syncFlow;
    if (model->stage() != lastStage_) {
        lastStage_ = model->stage();
        // A window that returns to idle picks up a sync running meanwhile.
        if (appeared_ && env_.activity && model->stage().is(Case::idle) && !model->observedRun()) {
            model->showCurrentProgress(env_.activity->liveRuns());
        }
    }
    render();
}

void SyncFlowView::render() {
    // A closed window draws nothing; it catches up when it opens again. This
    // also keeps a window that is being torn down from growing new widgets.
    if (!isVisible()) return;
    // A model call made while rendering may report a change; render once more after.
    if (rendering_) {
        renderAgain_ = true;
        return;
    }
    // The loop repeats until a whole pass finishes without a nested render request, so the last
    // frame drawn matches the model's latest state.
    rendering_ = true;
    do {
        renderAgain_ = false;
        auto* model = env_.syncFlow;
        if (model && model->observedRun()) {
            renderObserved(model->observedRun());
        } else {
            renderOwnPass();
        }
        // The title reads Review only for the window's own review pass; a followed run is always
        // titled Sync.
        const std::string title = syncwindow::windowTitle(model && model->observedRun(),
                                                          model ? model->purpose() : SyncFlowPurpose::sync());
        setWindowTitle(tr(title.c_str()));
        // When the view is embedded in another top-level widget, the title is copied there,
        // because only the top-level window's title is shown.
        if (window() != this) window()->setWindowTitle(windowTitle());
    } while (renderAgain_);
    rendering_ = false;
}

// Removes header, stage pane and footer so the observed pane has the layout to itself. Clearing
// paneSpec_ and paneKind_ makes showPane build a fresh pane when the window's own pass returns.
void SyncFlowView::clearFrame() {
    retireWidget(header_);
    header_ = nullptr;
    retireWidget(paneHolder_);
    paneHolder_ = nullptr;
    pane_ = nullptr;
    paneSpec_.reset();
    paneKind_.reset();
    retireWidget(footer_);
    footer_ = nullptr;
}

// The same run already on screen is left as it is; a different run replaces the pane.
void SyncFlowView::renderObserved(const std::shared_ptr<LiveRun>& run) {
    if (observed_ && observed_->run() == run) return;
    clearFrame();
    retireWidget(observed_);
    // The stop-import dialog belongs to the window's own import, so it is dismissed once another
    // run takes over the window.
    if (confirmation_) confirmation_->reject();
    ObservedSyncPane::WindowActions actions;
    // The observed pane's buttons go through perform, so callbacks set with setWindowActions apply
    // there too.
    actions.closeWindow = [this] { perform(Action::closeWindow); };
    actions.showActivity = [this] { perform(Action::showActivity); };
    observed_ = new ObservedSyncPane(run, env_.activity, actions, clock_, this);
    layout_->addWidget(observed_, 1);
    observed_->show();
}

// Builds the header from the model's values, or from defaults when there is no model, and replaces
// the header only when it differs. It then derives a PaneSpec from the stage and refreshes the
// footer. With no model the stage is idle, so the switch never reaches a case that uses model.
void SyncFlowView::renderOwnPass() {
    if (observed_) {
        retireWidget(observed_);
        observed_ = nullptr;
    }
    auto* model = env_.syncFlow;
    const SyncFlowStage stage = model ? model->stage() : SyncFlowStage::idle();
    const std::string cameraName = syncwindow::cameraName(model ? model->camera() : std::nullopt);

    syncwindow::HeaderInput headerInput;
    if (model) {
        headerInput.stage = stage;
        headerInput.stageBeforeFailure = model->stageBeforeFailure();
        headerInput.purpose = model->purpose();
        headerInput.isFirstSync = model->isFirstSync();
        headerInput.destinationName = model->destinationName();
        headerInput.summary = model->summary();
    }
    headerInput.cameraName = cameraName;
    const auto header = syncwindow::header(headerInput);
    if (!header_ || header_->header() != header) {
        auto* replacement = new SyncWindowHeader(header, this);
        // The header always takes the top slot of the layout.
        replaceInLayout(*layout_, header_, replacement, 0);
        header_ = replacement;
    }

    // Example: while importing, each progress report changes only the working values (text,
    // fraction, detail, counts). The kind stays working, so showPane keeps the same WorkingPane
    // and only calls setValues.
    PaneSpec spec;
    switch (stage.caseOf()) {
        case Case::idle: spec.kind = PaneKind::idle; break;
        case Case::destinationRequired: spec.kind = PaneKind::destination; break;
        case Case::trustRequired:
            spec.kind = PaneKind::trust;
            spec.first = cameraName;
            spec.second = stage.fingerprint();
            break;
        case Case::connecting:
        case Case::loadingReview:
            spec.kind = PaneKind::working;
            spec.working.text = model->phaseText();
            break;
        case Case::planning:
            spec.kind = PaneKind::working;
            spec.working.text = model->phaseText();
            spec.working.fraction = model->phaseFraction();
            spec.working.hint = kPlanningHint;
            break;
        case Case::importing:
            spec.kind = PaneKind::working;
            spec.working.text = model->phaseText();
            spec.working.fraction = model->phaseFraction();
            spec.working.detail = model->overallText();
            // Count cells come from the model's progress and live inside the working values, so a
            // changed count counts as a changed spec.
            spec.working.counts = liveCountCells(model->progress());
            spec.working.hint = kImportingHint;
            break;
        case Case::removing:
            spec.kind = PaneKind::working;
            spec.working.text = model->phaseText();
            spec.working.hint = kRemovingHint;
            break;
        case Case::choosing:
        case Case::reviewing:
            spec.kind = PaneKind::days;
            spec.days = DayChooser::Content{model->days(), model->purpose(), model->destinationName(),
                                            model->removalExplanation(), model->note()};
            break;
        case Case::finished:
            spec.kind = PaneKind::summary;
            spec.purpose = model->purpose();
            spec.summary = model->summary();
            spec.first = model->destinationName();
            spec.second = cameraName;
            break;
        case Case::failed:
            spec.kind = PaneKind::failure;
            spec.first = stage.message();
            // The flag decides whether the failure pane offers the camera-settings button.
            spec.flag = model->failureWantsCameraSettings();
            break;
    }
    showPane(spec);

    // The dialog asks about a running import; once there is none it has nothing to stop.
    if (confirmation_ && !stage.is(Case::importing)) confirmation_->reject();
    updateFooter();
}

// For the same kind as on screen: an equal spec returns at once, and working and days panes take
// the new values and store the spec. Any other kind with a changed spec, such as a summary with
// new counts, falls through and is rebuilt. The static casts rely on pane_ and paneSpec_ always
// being replaced together below.
void SyncFlowView::showPane(const PaneSpec& spec) {
    if (paneSpec_ && paneSpec_->kind == spec.kind) {
        if (*paneSpec_ == spec) return;
        if (spec.kind == PaneKind::working) {
            static_cast<WorkingPane*>(pane_)->setValues(spec.working);
            *paneSpec_ = spec;
            return;
        }
        if (spec.kind == PaneKind::days) {
            static_cast<DayChooser*>(pane_)->setContent(spec.days);
            *paneSpec_ = spec;
            return;
        }
    }

    QWidget* pane = nullptr;
    switch (spec.kind) {
        case PaneKind::idle: pane = idlePane(this); break;
        case PaneKind::destination: pane = new DestinationPane(env_.destination, this); break;
        case PaneKind::trust: pane = new TrustPane(spec.first, spec.second, this); break;
        case PaneKind::working: pane = new WorkingPane(spec.working, this); break;
        case PaneKind::days: {
            // selectionChanged refreshes the footer, whose totals, selection line and confirm
            // title are computed from selection_.
            auto* chooser = new DayChooser(spec.days, selection_, clock_, this);
            connect(chooser, &DayChooser::selectionChanged, this, &SyncFlowView::updateFooter);
            pane = chooser;
            break;
        }
        case PaneKind::summary: pane = new SummaryPane(spec.purpose, spec.summary, spec.first, spec.second, this); break;
        case PaneKind::failure: {
            std::optional<FailurePane::Action> action;
            // The button opens settings on the model's current camera.
            if (spec.flag) action = FailurePane::Action{tr(kOpenCameraSettings).toStdString(), [this] { openCameraSettings(); }};
            pane = new FailurePane(spec.first, std::move(action), this);
            break;
        }
    }

    auto* holder = new QWidget(this);
    holder->setObjectName("stagePane");
    auto* padding = new QVBoxLayout(holder);
    padding->setContentsMargins(28, 0, 28, 0);
    padding->addWidget(pane);
    // The holder goes right below the header, or at the top when there is no header.
    replaceInLayout(*layout_, paneHolder_, holder, header_ ? 1 : 0, 1);
    paneHolder_ = holder;
    pane_ = pane;
    // paneKind_ duplicates the kind so paneKind() can report it without exposing the private
    // PaneSpec.
    paneSpec_ = std::make_unique<PaneSpec>(spec);
    paneKind_ = spec.kind;
}

// There is no footer while a run is followed. Otherwise the footer is rebuilt only when its
// computed value changes. For example, picking one more day moves the totals from 3 of 10 to 4 of
// 10, which changes the selection line and the confirm title, so a new footer replaces the old
// one.
void SyncFlowView::updateFooter() {
    auto* model = env_.syncFlow;
    if (model && model->observedRun()) return;
    syncwindow::FooterInput input;
    if (model) {
        input.stage = model->stage();
        input.purpose = model->purpose();
        input.isCancelling = model->isCancelling();
        input.totals = syncwindow::totals(model->days(), selection_);
    }
    input.destinationReady =
        env_.destination && env_.destination->readiness().caseOf() == DestinationModel::Readiness::Case::ready;
    const auto footer = syncwindow::footer(input);
    if (footer_ && footer_->footer() == footer) return;
    auto* replacement = new SyncWindowFooter(footer, [this](Action action) { perform(action); }, this);
    replaceInLayout(*layout_, footer_, replacement, -1);
    footer_ = replacement;
}

// Window actions run even without a model. The model steps sit in a second switch after the null
// check, so they are dropped when there is no model.
void SyncFlowView::perform(Action action) {
    auto* model = env_.syncFlow;
    switch (action) {
        case Action::none: return;
        case Action::closeWindow:
            if (actions_.closeWindow) actions_.closeWindow();
            return;
        case Action::showActivity:
            if (actions_.openWindow) actions_.openWindow(std::string(WindowOpener::activity));
            return;
        case Action::askToStopImport: askToStopImport(); return;
        case Action::askToStopSync: return;  // the observed pane asks on its own
        default: break;
    }
    if (!model) return;
    switch (action) {
        case Action::destinationSettled: model->destinationSettled(); break;
        case Action::trustAndRetry: model->trustAndRetry(); break;
        case Action::cancelStep: model->cancel(); break;
        // Confirming hands the model the current day choice as an import selection.
        case Action::confirm: model->confirm(selection_.importSelection()); break;
        case Action::retry: model->retry(); break;
        default: break;
    }
}

// The settings model is told which camera to show (none when the model has no camera) before the
// settings window is opened.
void SyncFlowView::openCameraSettings() {
    auto* model = env_.syncFlow;
    std::optional<UUID> cameraID;
    if (model && model->camera()) cameraID = model->camera()->id();
    if (env_.settings) env_.settings->showCameras(cameraID);
    if (actions_.openSettings) actions_.openSettings();
}

// Only one dialog exists at a time: a request while one is open, or with no model, does nothing.
// open() shows it window-modal without blocking. Keep is both the default and the escape button,
// so Return and Esc keep the import running.
void SyncFlowView::askToStopImport() {
    auto* model = env_.syncFlow;
    if (confirmation_ || !model) return;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), tr(syncwindow::stopImportTitle), QMessageBox::NoButton,
                                this);
    box->setInformativeText(QString::fromStdString(syncwindow::stopImportMessage(model->destinationName())));
    box->setObjectName("stopImportConfirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* stop = box->addButton(tr(syncwindow::stopImportButton), QMessageBox::DestructiveRole);
    stop->setObjectName("confirmStopButton");
    auto* keep = box->addButton(tr(syncwindow::keepImportingButton), QMessageBox::RejectRole);
    keep->setObjectName("keepButton");
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Only Stop acts; Keep and Escape just dismiss the dialog and leave the model alone.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (env_.syncFlow) env_.syncFlow->cancel();
    });
    confirmation_ = box;
    box->open();
}

// Null once the dialog has closed, because the QPointer clears when the dialog deletes itself.
QMessageBox* SyncFlowView::stopConfirmation() const { return confirmation_.data(); }

}  // namespace tavo
