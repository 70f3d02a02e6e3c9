// The windows' own symbols: each one drawn, filling its square and centred in
// it at any size, so no tile or button shows a stray theme icon or a blob.
#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <set>

namespace tavo {
namespace {

// A pixel counts as ink only when its alpha is above 96 of 255, so faint antialiased edges do not
// stretch the bounds measured below.
bool inked(const QColor& c) { return c.alpha() > 96; }

TEST(AppSymbols, EveryNameTheWindowsUseIsDrawnHere) {
    for (const char* name : {"gearshape.fill", "camera.fill", "tray.and.arrow.down.fill", "person.crop.circle.fill",
                             "doc.text.magnifyingglass", "plus", "minus", "gearshape", "magnifyingglass", "macwindow",
                             "list.bullet.rectangle", "exclamationmark.triangle", "lock.trianglebadge.exclamationmark",
                             "checkmark.circle.fill", "xmark.circle.fill", "arrow.triangle.2.circlepath", "folder.fill"}) {
        EXPECT_TRUE(hasAppSymbol(name)) << name;
        EXPECT_FALSE(appSymbol(name, Qt::black).isNull()) << name;
    }
    // A name without a drawing must give a null icon rather than some fallback, so a window can
    // tell it has no symbol to show.
    EXPECT_FALSE(hasAppSymbol("computer"));
    EXPECT_TRUE(appSymbol("computer", Qt::black).isNull());
}

TEST(AppSymbols, EachFillsItsSquareCentredAtEverySize) {
    for (const auto name : appSymbolNames()) {
        // The sizes run from small button icons up to large tiles.
        for (const int side : {16, 26, 64}) {
            const QImage image = appSymbol(name, Qt::black).pixmap(side, side).toImage();
            ASSERT_EQ(image.size(), QSize(side, side)) << name;
            const QRect ink = testing::inkBounds(image, inked);
            ASSERT_FALSE(ink.isEmpty()) << name << " at " << side;
            // The larger side of the ink must reach 60% of the square: at 26 pixels that is 15.6,
            // so at least 16 inked pixels.
            EXPECT_GE(std::max(ink.width(), ink.height()), side * 0.6) << name << " at " << side << ": too small";
            const QPointF centre = QRectF(ink).center();
            // The tolerance is a tenth of the side, so at 64 the ink's centre must lie between
            // 25.6 and 38.4 on each axis.
            EXPECT_NEAR(centre.x(), side / 2.0, side * 0.1) << name << " at " << side << ": off centre";
            EXPECT_NEAR(centre.y(), side / 2.0, side * 0.1) << name << " at " << side << ": off centre";
        }
    }
}

TEST(AppSymbols, DrawInTheGivenColourFainterWhenDisabledAndDifferFromEachOther) {
    std::set<QByteArray> seen;
    for (const auto name : appSymbolNames()) {
        const QIcon icon = appSymbol(name, QColor("#d7261e"));
        const QImage normal = icon.pixmap(32, 32).toImage();
        const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        int strongest = 0;
        int strongestDisabled = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor pixel = normal.pixelColor(x, y);
                // Only fully opaque pixels must match the colour exactly, since edge pixels are
                // blended with transparency.
                if (pixel.alpha() == 255) {
                    EXPECT_EQ(pixel.rgb(), QColor("#d7261e").rgb()) << name;
                }
                strongest = std::max(strongest, pixel.alpha());
                strongestDisabled = std::max(strongestDisabled, disabled.pixelColor(x, y).alpha());
            }
        }
        EXPECT_EQ(strongest, 255) << name;
        // Normal drawing reaches full alpha, while the disabled mode must keep every pixel below
        // 160.
        EXPECT_LT(strongestDisabled, 160) << name;
        // Aliases ("camera"/"camera.fill", "gearshape"/"gearshape.fill") may share a drawing.
        seen.insert(QByteArray(reinterpret_cast<const char*>(normal.constBits()), normal.sizeInBytes()));
    }
    // Identical renderings collapse into one set entry, so the distinct images may fall short of
    // the names by at most two.
    EXPECT_GE(seen.size(), appSymbolNames().size() - 2);
}

}  // namespace
}  // namespace tavo
