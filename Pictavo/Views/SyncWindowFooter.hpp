#pragma once

// The Sync window's footer bar: the selection line, then the stage's buttons
// at the trailing edge. A press reports the button's action; the window acts.

#include "Pictavo/Views/SyncWindowContent.hpp"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tavo {

class SyncWindowFooter : public QWidget {
    Q_OBJECT
public:
    SyncWindowFooter(const syncwindow::Footer& footer, std::function<void(syncwindow::Action)> perform,
                     QWidget* parent = nullptr);

    const syncwindow::Footer& footer() const { return footer_; }
    QPushButton* button(syncwindow::Action action) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    syncwindow::Footer footer_;
    std::vector<std::pair<syncwindow::Action, QPushButton*>> buttons_;
};

}  // namespace tavo
