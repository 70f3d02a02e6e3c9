#pragma once

// One running job in the Activity list: a spinner, the kind title, when it
// started, the camera and the phase line.

#include "Pictavo/Models/LiveRun.hpp"

#include <QWidget>

#include <memory>

namespace tavo {

class LiveRow : public QWidget {
    Q_OBJECT
public:
    explicit LiveRow(std::shared_ptr<LiveRun> run, QWidget* parent = nullptr);
    const std::shared_ptr<LiveRun>& run() const { return run_; }

private:
    std::shared_ptr<LiveRun> run_;
};

}  // namespace tavo
