/*
 * Goes through each text/background role pair in the active and inactive groups, keeps colours
 * that are opaque and already readable, and otherwise moves one colour with readableOn.
 */
#include "Pictavo/Views/ReadablePalette.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QApplication>

namespace tavo {

std::vector<std::pair<QPalette::ColorRole, QPalette::ColorRole>> paletteTextPairs() {
    using R = QPalette::ColorRole;
    return {
        {R::WindowText, R::Window},      {R::Text, R::Base},          {R::Text, R::AlternateBase},
        {R::ButtonText, R::Button},      {R::HighlightedText, R::Highlight},
        {R::PlaceholderText, R::Base},   {R::ToolTipText, R::ToolTipBase},
        {R::Link, R::Base},              {R::LinkVisited, R::Base},   {R::Link, R::Window},
    };
}

QPalette readablePalette(QPalette palette) {
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto& [text, background] : paletteTextPairs()) {
            const QColor foreground = palette.color(group, text);
            const QColor under = palette.color(group, background);
            // Kept when it reads there as drawn (readableOn keeps such a colour).
            if (foreground.alpha() == 255 && readableOn(foreground, under).rgba() == foreground.rgba()) continue;
            if (background == QPalette::Highlight) {
                // The selection keeps its text (white, usually) and deepens instead.
                palette.setColor(group, background, readableOn(under, foreground));
            } else {
                // Roles appear in several pairs (Text on Base and AlternateBase, Link on Base and
                // Window), so a later pair checks the already-moved colour.
                palette.setColor(group, text, readableOn(foreground, under));
            }
        }
    }
    return palette;
}

void useReadablePalette() { QApplication::setPalette(readablePalette(QApplication::palette())); }

}  // namespace tavo
