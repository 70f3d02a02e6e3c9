// The windows' one secondary text colour: dimmed, yet readable on light and
// dark palettes alike.
#include "Pictavo/Views/SecondaryText.hpp"

#include <QPalette>

#include <gtest/gtest.h>

namespace tavo {
namespace {

// setColor without a group sets the colour for every group. The disabled WindowText is then
// overridden alone, so each palette also carries the grey that the contrast test measures at about
// 1.6 against #ececec.
QPalette palette(QColor text, QColor window) {
    QPalette p;
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, window);
    // What the windows used to dim their explanations with.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#bebebe"));
    return p;
}

// For black on white, (1 + 0.05) / (0 + 0.05) gives 21 either way round. Identical colours give 1,
// and #767676 on white lands just above 4.5.
TEST(SecondaryText, ContrastIsMeasuredAsTheGuidelinesDo) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor("#767676"), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor("#bebebe"), QColor("#ececec")), 1.6, 0.05) << "the old dimmed grey";
}

// Each palette must yield an opaque colour that reaches kReadableContrast against the window, yet
// stays below the normal text's contrast, so it is both readable and visibly dimmer.
TEST(SecondaryText, IsDimmedButReadableOnLightAndDarkPalettes) {
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {
        {"light grey window", palette(Qt::black, QColor("#ececec"))},
        {"white window", palette(QColor("#1d1d1f"), Qt::white)},
        {"dark window", palette(QColor("#eeeeee"), QColor("#2b2b2b"))},
        {"black window", palette(Qt::white, Qt::black)},
        {"tinted dark window", palette(QColor("#dfe6ee"), QColor("#1c2530"))},
    };
    for (const auto& c : cases) {
        const QColor text = c.palette.color(QPalette::WindowText);
        const QColor window = c.palette.color(QPalette::Window);
        const QColor secondary = secondaryTextColor(c.palette);
        // Below 255 the colour would blend with the window when drawn, so its measured contrast
        // would not match what is seen.
        EXPECT_EQ(secondary.alpha(), 255) << c.name;
        EXPECT_GE(contrastRatio(secondary, window), kReadableContrast) << c.name << ": " << secondary.name().toStdString();
        EXPECT_LT(contrastRatio(secondary, window), contrastRatio(text, window)) << c.name << ": still dimmed";
    }
}

// When the text colour is already this faint, it is returned unchanged rather than dimmed further.
TEST(SecondaryText, ATextColourThatIsItselfFaintIsKeptAsItIs) {
    const QPalette faint = palette(QColor("#9a9a9a"), QColor("#ececec"));
    EXPECT_EQ(secondaryTextColor(faint), QColor("#9a9a9a"));
}

}  // namespace
}  // namespace tavo
