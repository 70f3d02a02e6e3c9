#pragma once

// The content of the Sync window ("sync"): the face of the sync flow model.
// It shows one pane for the model's stage between a header (the pass, its
// steps) and a footer (the stage's buttons), or, while the model follows a
// sync the engine runs, only the observed sync pane. It holds no flow logic:
// every rule comes from SyncWindowContent and every step is the model's; the
// view tells the model when the window appears and when it closes.

#include "Pictavo/Models/SyncFlowStage.hpp"
#include "Pictavo/Views/DaySelection.hpp"
#include "Pictavo/Views/SyncWindowContent.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"
#include "TavoRuntime/Clock.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QVBoxLayout;

namespace tavo {

class LiveRun;
class ObservedSyncPane;
class SyncWindowFooter;
class SyncWindowHeader;

class SyncFlowView : public QWidget {
    Q_OBJECT
public:
    // How the view reaches other windows. By default: closing closes the
    // window that holds this view, the others go through the environment's
    // WindowOpener (which also brings the application forward).
    struct WindowActions {
        std::function<void()> closeWindow;
        std::function<void(const std::string& identifier)> openWindow;
        std::function<void()> openSettings;
    };

    // Which pane the stage area shows.
    enum class PaneKind { idle, destination, trust, working, days, summary, failure };

    explicit SyncFlowView(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~SyncFlowView() override;

    void setWindowActions(WindowActions actions);
    // "Now" for the day chooser's presets and titles and a followed run's time.
    void setClock(std::shared_ptr<Clock> clock);

    // The day choice: kept from one pass to the next while the window stays
    // open, back to the defaults when it closes.
    const DaySelection& selection() const { return selection_; }
    std::optional<PaneKind> paneKind() const { return paneKind_; }
    // The stop confirmation of an import while it is shown.
    QMessageBox* stopConfirmation() const;

    // What the window's own actions do; the footer's buttons call these.
    void perform(syncwindow::Action action);
    void openCameraSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct PaneSpec;

    void modelChanged();
    void activityChanged();
    void render();
    void renderOwnPass();
    void renderObserved(const std::shared_ptr<LiveRun>& run);
    void showPane(const PaneSpec& spec);
    void updateFooter();
    void askToStopImport();
    void clearFrame();
    std::vector<std::string> liveRunIDs() const;

    ViewEnvironment env_;
    WindowActions actions_;
    std::shared_ptr<Clock> clock_;
    DaySelection selection_;

    bool appeared_ = false;
    SyncFlowStage lastStage_ = SyncFlowStage::idle();
    std::vector<std::string> lastLiveRunIDs_;
    bool rendering_ = false;
    bool renderAgain_ = false;

    QVBoxLayout* layout_ = nullptr;
    SyncWindowHeader* header_ = nullptr;
    QWidget* paneHolder_ = nullptr;
    QWidget* pane_ = nullptr;
    std::unique_ptr<PaneSpec> paneSpec_;
    std::optional<PaneKind> paneKind_;
    SyncWindowFooter* footer_ = nullptr;
    ObservedSyncPane* observed_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace tavo
