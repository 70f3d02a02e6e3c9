#include "Pictavo/Views/DestinationPane.hpp"

#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Views/DestinationChooserView.hpp"
#include "Pictavo/Views/PaneHeader.hpp"

#include <QShowEvent>
#include <QVBoxLayout>

namespace tavo {

DestinationPane::DestinationPane(DestinationModel* destination, QWidget* parent)
    : QWidget(parent), destination_(destination) {
    setObjectName("destinationPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new PaneHeader("tray.and.arrow.down", tr("Where should photos go?"),
                                     tr("Choose a place for your photos to continue."), this));
    if (destination_) column->addWidget(new DestinationChooserView(*destination_, /*showsLabel=*/false, this));
    column->addStretch(1);
}

void DestinationPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window brought back from the task bar is not a new appearance.
    if (event->spontaneous() || !destination_) return;
    // The model drops an answer that a newer refresh or another destination
    // has overtaken, so a pane that goes away leaves nothing behind.
    destination_->refresh();
}

}  // namespace tavo
