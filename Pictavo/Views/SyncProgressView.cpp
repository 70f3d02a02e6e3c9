/*
 * Shows a busy step's progress as a bar, a detail line and a phase label. The bar is determinate
 * when a fraction is given and a busy indicator otherwise. The phase label is cut to at most two
 * lines. The constructor builds the widgets once and hands the values to setValues, which later
 * updates them in place.
 */
#include "Pictavo/Views/SyncProgressView.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavo {

using namespace syncstyle;

namespace {
// The bar's range. Fractions are scaled to thousandths, so 0.4567 becomes lround(456.7) = 457.
constexpr int kBarSteps = 1000;
// Used both as the label's maximum width and as the width twoLines measures against, so the cut
// matches what the label can hold.
constexpr int kPhaseWidth = 460;
}  // namespace

SyncProgressView::SyncProgressView(std::string text, std::optional<double> fraction,
                                   std::optional<std::string> detail, QWidget* parent)
    : QWidget(parent) {
    setObjectName("syncProgressView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* area = new QWidget(this);
    area->setFixedHeight(44);
    area->setMaximumWidth(320);
    area->setMinimumWidth(240);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    bar_ = progressBar(area);
    bar_->setObjectName("progressBar");
    bar_->setTextVisible(false);
    areaLayout->addWidget(bar_, 0, Qt::AlignVCenter);
    column->addWidget(area, 0, Qt::AlignHCenter);

    detail_ = label({}, TextStyle::caption, secondaryText(), false, this);
    detail_->setObjectName("progressDetail");
    detail_->setFont(monospacedDigits(detail_->font()));
    detail_->setFixedHeight(16);
    detail_->setAlignment(Qt::AlignCenter);
    column->addWidget(detail_, 0, Qt::AlignHCenter);

    phase_ = label({}, TextStyle::title3, primaryText(), false, this);
    phase_->setObjectName("phaseText");
    phase_->setFont(monospacedDigits(phase_->font()));
    phase_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    phase_->setFixedHeight(52);
    phase_->setMaximumWidth(kPhaseWidth);
    phase_->setWordWrap(true);
    column->addWidget(phase_, 0, Qt::AlignHCenter);

    setValues(text, fraction, detail);
}

void SyncProgressView::setValues(const std::string& text, std::optional<double> fraction,
                                 const std::optional<std::string>& detail) {
    if (fraction) {
        // A fraction of 0 still draws the (empty) bar; only an unknown one spins.
        bar_->setRange(0, kBarSteps);
        // A NaN or infinite fraction shows an empty bar, and values outside the range are clamped,
        // so 1.3 shows a full bar.
        const double clamped = std::isfinite(*fraction) ? std::clamp(*fraction, 0.0, 1.0) : 0.0;
        bar_->setValue(static_cast<int>(std::lround(clamped * kBarSteps)));
    } else {
        // A zero-width range makes QProgressBar show its busy indicator instead of a level.
        bar_->setRange(0, 0);
    }
    // A single space keeps the line's place, so the phase text does not jump.
    detail_->setText(detail ? QString::fromStdString(*detail) : QStringLiteral(" "));
    phase_->setText(twoLines(QString::fromStdString(text), phase_->font(), kPhaseWidth));
}

// Lays the text out at the given width to count its lines and find where the first line ends. Text
// that fits in two lines, including empty text with zero lines, comes back unchanged.
QString SyncProgressView::twoLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaking anywhere as a fallback lets a word wider than the width still wrap instead of
    // overflowing its line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lineCount = 0;
    int firstLineEnd = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lineCount == 0) firstLineEnd = line.textStart() + line.textLength();
        ++lineCount;
    }
    layout.endLayout();
    if (lineCount <= 2) return text;
    // Longer texts keep their first line and end the second in an ellipsis.
    const QString rest = text.mid(firstLineEnd).trimmed();
    // Example: a text that wraps to three lines keeps line one as it is. Lines two and three are
    // joined into one string and elided to the width with a trailing ellipsis.
    return text.left(firstLineEnd).trimmed() + QLatin1Char('\n') +
           QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

}  // namespace tavo
