/*
 * Builds the Settings window's Destination section: a group box holding a destination chooser with
 * its label and a smaller footer in secondary text. It refreshes the destination model every time
 * the pane is shown.
 */
#include "Pictavo/Views/DestinationSettingsPane.hpp"

#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Views/DestinationChooserView.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

DestinationSettingsPane::DestinationSettingsPane(DestinationModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("destinationPane");
    auto* layout = new QVBoxLayout(this);
    auto* section = new QGroupBox("Destination", this);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->addWidget(new DestinationChooserView(model_, true, section));
    auto* footer = new QLabel(kFooter, section);
    footer->setWordWrap(true);
    QFont font = footer->font();
    // The footer is 85% of the label's default point size.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    footer->setFont(font);
    footer->setObjectName("destinationFooter");
    useSecondaryText(*footer);
    sectionLayout->addWidget(footer);
    layout->addWidget(section);
    layout->addStretch(1);
}

void DestinationSettingsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show, including spontaneous ones, unlike DestinationPane, so returning from
    // the task bar also refreshes.
    model_.refresh();
}

}  // namespace tavo
