#pragma once

// One past run in the Activity list: outcome symbol, title, when it ended, the
// camera and a one-line summary.

#include "TavoCore/RunRecord.hpp"

#include <QWidget>

namespace tavo {

class RunRow : public QWidget {
    Q_OBJECT
public:
    explicit RunRow(const RunRecord& run, QWidget* parent = nullptr);
    const RunRecord& run() const { return run_; }

private:
    RunRecord run_;
};

}  // namespace tavo
