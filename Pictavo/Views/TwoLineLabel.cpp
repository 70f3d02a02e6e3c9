/*
 * Keeps the full text and shows SyncProgressView::twoLines' cut of it for the current font and
 * width, recutting on every resize.
 */
#include "Pictavo/Views/TwoLineLabel.hpp"

#include "Pictavo/Views/SyncProgressView.hpp"

namespace tavo {

TwoLineLabel::TwoLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TwoLineLabel::setFullText(const QString& text) {
    // Skips the recut only when the text is unchanged and something is already shown.
    if (text == fullText_ && !this->text().isEmpty()) return;
    fullText_ = text;
    recut();
}

void TwoLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    recut();
}

// Clamped to 1 pixel so a label not yet laid out never passes a zero width.
void TwoLineLabel::recut() { setText(SyncProgressView::twoLines(fullText_, font(), std::max(1, contentsRect().width()))); }

}  // namespace tavo
