#pragma once

// The pass has no destination yet: the destination chooser, under a header
// that asks where photos should go. Each time the pane appears it asks the
// destination model to refresh, so the chooser shows the current access state.

#include <QPointer>
#include <QWidget>

namespace tavo {

class DestinationModel;

class DestinationPane : public QWidget {
    Q_OBJECT
public:
    explicit DestinationPane(DestinationModel* destination, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<DestinationModel> destination_;
};

}  // namespace tavo
