/*
 * Lays out the summary pane as a centred column: the outcome symbol, the headline, the explanation
 * and an optional row of counts, with equal stretches above and below that keep the group centred
 * vertically. All text and choices come from SummaryContent::make, which runs once in the
 * initializer and is kept in content_; the widget only displays it.
 */
#include "Pictavo/Views/SummaryPane.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

SummaryPane::SummaryPane(const SyncFlowPurpose& purpose, const SyncFlowSummary& summary,
                         const std::string& destinationName, const std::string& cameraName, QWidget* parent)
    : QWidget(parent), content_(SummaryContent::make(purpose, summary, destinationName, cameraName)) {
    setObjectName("summaryPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setObjectName("outcomeSymbol");
    // Stores the chosen symbol's name as a property so it can be read back from the widget.
    icon->setProperty("symbol", QString::fromStdString(content_.symbol));
    // Success is drawn in green and warning in orange, at size 54.
    icon->setPixmap(symbol(content_.symbol, 54, content_.tone == SummaryContent::Tone::success ? green() : orange(), this));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* headline = label(QString::fromStdString(content_.headline), TextStyle::title2, primaryText(), true, this);
    headline->setObjectName("headline");
    headline->setAlignment(Qt::AlignHCenter);
    // The headline wraps at 540 pixels, and the explanation below wraps at a narrower 440.
    wrapToWidth(headline, 540);
    column->addWidget(headline, 0, Qt::AlignHCenter);

    auto* explanation = label(QString::fromStdString(content_.explanation), TextStyle::body, secondaryText(), false, this);
    explanation->setObjectName("explanation");
    explanation->setAlignment(Qt::AlignHCenter);
    wrapToWidth(explanation, 440);
    column->addWidget(explanation, 0, Qt::AlignHCenter);

    // An empty counts list means no row is built at all. Each cell stacks its value above its
    // caption.
    if (!content_.counts.empty()) {
        auto* row = new QWidget(this);
        row->setObjectName("countsRow");
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 6, 0, 0);
        cells->setSpacing(28);
        for (const auto& cell : content_.counts) {
            auto* box = new QWidget(row);
            auto* stack = new QVBoxLayout(box);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(3);
            auto* value = label(QString::fromStdString(cell.value), TextStyle::title3, primaryText(), true, box);
            // Monospaced digits keep values of the same length equally wide.
            value->setFont(monospacedDigits(value->font()));
            stack->addWidget(value, 0, Qt::AlignHCenter);
            stack->addWidget(label(QString::fromStdString(cell.label), TextStyle::caption, secondaryText(), false, box), 0,
                             Qt::AlignHCenter);
            cells->addWidget(box, 0, Qt::AlignVCenter);
        }
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    // Matches the leading stretch so the content stays centred vertically.
    column->addStretch(1);
}

}  // namespace tavo
