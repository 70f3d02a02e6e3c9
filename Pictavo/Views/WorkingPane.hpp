#pragma once

// The pane of a busy step: the progress block (SyncProgressView), an optional
// row of counts and an optional hint. It keeps no state; its owner hands it new
// values whenever the model it follows changes.

#include "Pictavo/Views/SyncWindowFormat.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tavo {

class SyncProgressView;

class WorkingPane : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::string text;
        std::optional<double> fraction;
        std::optional<std::string> detail;
        std::optional<std::vector<CountCell>> counts;
        std::optional<std::string> hint;

        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit WorkingPane(Values values, QWidget* parent = nullptr);

    const Values& values() const { return values_; }
    void setValues(Values values);

private:
    void rebuildCounts();

    Values values_;
    SyncProgressView* progress_ = nullptr;
    QWidget* countsRow_ = nullptr;
    QHBoxLayout* countsLayout_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace tavo
