#include "Pictavo/Views/SecondaryText.hpp"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavo {
namespace {

// The contrast the windows aim for when they choose a text colour: above the
// readable minimum, because anti-aliased small print (a caption, a selected
// row's label) never reaches its full colour in its thin strokes, and what the
// reader meets is the ink as drawn.
constexpr double kChosenContrast = 6.5;

double linearChannel(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) + 0.0722 * linearChannel(rgb.blueF());
}

QColor blend(const QColor& text, const QColor& background, double textWeight) {
    const auto mix = [&](double a, double b) { return a * textWeight + b * (1.0 - textWeight); };
    const QColor t = text.toRgb();
    const QColor b = background.toRgb();
    return QColor::fromRgbF(static_cast<float>(mix(t.redF(), b.redF())), static_cast<float>(mix(t.greenF(), b.greenF())),
                            static_cast<float>(mix(t.blueF(), b.blueF())));
}

}  // namespace

double contrastRatio(const QColor& foreground, const QColor& background) {
    const double a = relativeLuminance(foreground);
    const double b = relativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor secondaryTextColor(const QPalette& palette) {
    return secondaryTextColor(palette.color(QPalette::Active, QPalette::WindowText),
                              palette.color(QPalette::Active, QPalette::Window));
}

QColor readableOn(const QColor& colour, const QColor& background) {
    const QColor opaqueColour = blend(colour, background, colour.alphaF());
    if (contrastRatio(opaqueColour, background) >= kChosenContrast) return opaqueColour;
    const QColor extreme = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                         : QColor(Qt::white);
    for (double weight = 0.95; weight > 0.0; weight -= 0.05) {
        const QColor candidate = blend(opaqueColour, extreme, weight);
        if (contrastRatio(candidate, background) >= kChosenContrast) return candidate;
    }
    return extreme;
}

QColor secondaryTextColor(const QColor& text, const QColor& background) {
    // Start at the usual dimming and move toward the full text colour until
    // the contrast is comfortably above the readable minimum (rounding to
    // 8-bit channels and anti-aliasing must not push it below).
    for (double weight = 0.6; weight < 1.0; weight += 0.02) {
        const QColor candidate = blend(text, background, weight);
        if (contrastRatio(candidate, background) >= kChosenContrast) return candidate;
    }
    QColor opaque = text.toRgb();
    opaque.setAlpha(255);
    return opaque;
}

void useSecondaryText(QWidget& widget) {
    QPalette palette = widget.palette();
    const QColor colour = secondaryTextColor(palette);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

}  // namespace tavo
