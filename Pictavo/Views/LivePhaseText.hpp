#pragma once

// The phase line of a live run's row: the phase's text in digits of equal
// width, at most two lines, in a box exactly 32 points high.

#include "Pictavo/Models/LiveRun.hpp"

#include "Pictavo/Views/TwoLineLabel.hpp"

#include <memory>

namespace tavo {

class LivePhaseText : public TwoLineLabel {
    Q_OBJECT
public:
    explicit LivePhaseText(std::shared_ptr<LiveRun> run, QWidget* parent = nullptr);

private:
    void refresh();
    std::shared_ptr<LiveRun> run_;
};

}  // namespace tavo
