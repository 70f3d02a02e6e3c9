/*
 * Builds the pane of a busy step as one centred column: a stretch, the progress block, the counts
 * row, a second stretch and the hint, so progress and counts float in the middle while the hint
 * sits at the bottom edge. The constructor makes every widget once and then calls setValues, which
 * is the only path that pushes values into them. Only the counts row is torn down and rebuilt, and
 * only when the counts differ or the row holds no cells yet; the progress block and hint are
 * updated in place.
 */
#include "Pictavo/Views/WorkingPane.hpp"

#include "Pictavo/Views/SyncProgressView.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

WorkingPane::WorkingPane(Values values, QWidget* parent) : QWidget(parent), values_(std::move(values)) {
    setObjectName("workingPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addStretch(1);

    // The progress block gets the first values here, and setValues in the constructor's last line
    // pushes the same values again.
    progress_ = new SyncProgressView(values_.text, values_.fraction, values_.detail, this);
    column->addWidget(progress_, 0, Qt::AlignHCenter);

    countsRow_ = new QWidget(this);
    countsRow_->setObjectName("countsRow");
    countsLayout_ = new QHBoxLayout(countsRow_);
    countsLayout_->setContentsMargins(0, 8, 0, 0);
    countsLayout_->setSpacing(28);
    column->addWidget(countsRow_, 0, Qt::AlignHCenter);

    column->addStretch(1);

    // The hint starts with empty text; its text, visibility and margin are all set by setValues.
    hint_ = label({}, TextStyle::callout, secondaryText(), false, this);
    hint_->setObjectName("hint");
    hint_->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint_, 0, Qt::AlignHCenter);

    // Called with the pane's own values: countsChanged is then false, so the empty counts layout
    // is what triggers the first rebuild.
    setValues(values_);
}

void WorkingPane::setValues(Values values) {
    // Compared before the move, because afterwards values_ already holds the new counts.
    const bool countsChanged = values.counts != values_.counts;
    values_ = std::move(values);
    progress_->setValues(values_.text, values_.fraction, values_.detail);
    // When counts is absent or an empty list, rebuildCounts adds no cell and the layout stays
    // empty, so every later setValues rebuilds it again; that rebuild only clears an empty layout.
    if (countsChanged || countsLayout_->count() == 0) rebuildCounts();
    countsRow_->setVisible(values_.counts.has_value());
    hint_->setText(values_.hint ? QString::fromStdString(*values_.hint) : QString());
    hint_->setVisible(values_.hint.has_value());
    // The hint's bottom padding goes with it.
    hint_->setContentsMargins(0, 0, 0, values_.hint ? 12 : 0);
    wrapToWidth(hint_, 460);
}

void WorkingPane::rebuildCounts() {
    // takeAt hands each layout item to the caller, so the item is deleted here as well as its
    // widget; deleting the cell box also deletes the two labels parented to it.
    while (auto* item = countsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!values_.counts) return;
    for (std::size_t i = 0; i < values_.counts->size(); ++i) {
        const auto& cell = (*values_.counts)[i];
        auto* box = new QWidget(countsRow_);
        // Cells are named by their index, countCell0, countCell1 and so on, in the order of the
        // counts vector.
        box->setObjectName(QStringLiteral("countCell%1").arg(i));
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(3);
        auto* value = label(QString::fromStdString(cell.value), TextStyle::title2, primaryText(), true, box);
        value->setObjectName("countValue");
        value->setFont(monospacedDigits(value->font()));
        auto* caption = label(QString::fromStdString(cell.label), TextStyle::caption, secondaryText(), false, box);
        caption->setObjectName("countLabel");
        stack->addWidget(value, 0, Qt::AlignHCenter);
        stack->addWidget(caption, 0, Qt::AlignHCenter);
        countsLayout_->addWidget(box, 0, Qt::AlignVCenter);
    }
}

}  // namespace tavo
