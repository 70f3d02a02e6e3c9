#pragma once

// What the Sync window shows while it follows a sync that the engine runs on
// its own: the run's progress with a way to stop it, and once it has ended its
// summary or failure. Everything comes from the followed LiveRun; the only
// model call is the activity model's cancel.

#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "TavoRuntime/Clock.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;
class QVBoxLayout;

namespace tavo {

class ActivityModel;
class LiveRun;
class SyncWindowFooter;
class SyncWindowHeader;
class WorkingPane;
namespace syncwindow {
enum class Action;
}

class ObservedSyncPane : public QWidget {
    Q_OBJECT
public:
    struct WindowActions {
        std::function<void()> closeWindow;   // closes the Sync window
        std::function<void()> showActivity;  // opens the Activity window
    };

    ObservedSyncPane(std::shared_ptr<LiveRun> run, ActivityModel* activity, WindowActions actions,
                     std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);

    const std::shared_ptr<LiveRun>& run() const { return run_; }
    // The stop confirmation while it is shown.
    QMessageBox* stopConfirmation() const;

private:
    void refresh();
    void perform(syncwindow::Action action);
    void askToStop();

    std::shared_ptr<LiveRun> run_;
    QPointer<ActivityModel> activity_;
    WindowActions actions_;
    std::shared_ptr<Clock> clock_;

    QVBoxLayout* layout_ = nullptr;
    SyncWindowHeader* header_ = nullptr;
    QWidget* content_ = nullptr;
    WorkingPane* working_ = nullptr;
    SyncWindowFooter* footer_ = nullptr;
    // What an ended run's pane tells: its failure, or its summary.
    struct Ending {
        std::optional<std::string> failure;
        std::optional<SyncFlowSummary> summary;
        friend bool operator==(const Ending&, const Ending&) = default;
    };

    std::optional<bool> shownEnded_;
    std::optional<Ending> shownEnding_;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace tavo
