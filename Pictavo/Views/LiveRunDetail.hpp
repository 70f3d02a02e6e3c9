#pragma once

// The detail pane of a running job: header, progress line, counts so far, the
// files worth a look so far and the cancel button (the last three not for a
// review). The cancel button sits under the scrolling part, so it stays in
// sight however long the list of files grows. Follows the run's changes by
// itself; keeps no state of its own.

#include "Pictavo/Models/LiveRun.hpp"

#include <QWidget>

#include <memory>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavo {

class ActivityModel;
class CountsGrid;
class ItemsList;
class SyncProgressView;

class LiveRunDetail : public QWidget {
    Q_OBJECT
public:
    // `model` receives the cancel request; it may be null (the button then does nothing).
    LiveRunDetail(std::shared_ptr<LiveRun> run, ActivityModel* model, QWidget* parent = nullptr);

    const std::shared_ptr<LiveRun>& run() const { return run_; }

private:
    void refresh();

    std::shared_ptr<LiveRun> run_;
    ActivityModel* model_;
    QScrollArea* body_ = nullptr;
    SyncProgressView* phaseLine_ = nullptr;
    CountsGrid* counts_ = nullptr;
    ItemsList* items_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tavo
