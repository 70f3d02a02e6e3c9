// Text against its background, measured as the accessibility guidelines do:
// the palette's own text roles, and the style's colours as the views' text
// helpers apply them. What the windows show is measured by every screenshot
// (saveScreenshot fails a test on an unreadable text), selected rows included.
#include "Pictavo/Models/RunFormatting.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/CamerasPaneStyle.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>

namespace tavo {
namespace {

// The text roles of a palette and what each is drawn on; disabled controls
// are exempt.
TEST(TextContrast, EveryTextRoleOfTheApplicationPaletteReads) {
    using R = QPalette::ColorRole;
    const struct {
        const char* name;
        R text, background;
    } pairs[] = {
        {"window text", R::WindowText, R::Window},           {"text on base", R::Text, R::Base},
        {"text on alternate rows", R::Text, R::AlternateBase}, {"button text", R::ButtonText, R::Button},
        {"selected text", R::HighlightedText, R::Highlight}, {"placeholder", R::PlaceholderText, R::Base},
        {"tooltip", R::ToolTipText, R::ToolTipBase},          {"link", R::Link, R::Base},
        {"visited link", R::LinkVisited, R::Base},
    };
    const QPalette palette = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto& pair : pairs) {
            const QColor text = palette.color(group, pair.text);
            const QColor background = palette.color(group, pair.background);
            EXPECT_EQ(text.alpha(), 255) << pair.name << ": a see-through text colour reads differently on every parent";
            EXPECT_GE(contrastRatio(text, background), kReadableContrast)
                << pair.name << (group == QPalette::Active ? " (active)" : " (inactive)") << ": "
                << text.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

// The label colour as it is drawn: see-through colours over their background.
QColor shown(const QLabel& label, QPalette::ColorRole role, const QColor& background) {
    const QColor c = label.palette().color(role);
    const double a = c.alphaF();
    return QColor::fromRgbF(static_cast<float>(c.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(c.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(c.blueF() * a + background.blueF() * (1 - a)));
}

// Every colour of the windows' own that is used for text, through the helper
// that makes text of it, on the backgrounds those labels sit on: a window, a
// list's base.
TEST(TextContrast, TheStylesOwnColoursReadWhereTheyAreText) {
    const struct {
        const char* name;
        QColor colour;
    } colours[] = {
        {"Activity green", activitystyle::colour(RunColor::green)},
        {"Activity orange", activitystyle::colour(RunColor::orange)},
        {"Activity red", activitystyle::colour(RunColor::red)},
        {"Activity secondary", activitystyle::colour(RunColor::secondary)},
        {"Activity tint", activitystyle::colour(RunColor::tint)},
        {"camera test success (\"Connected\")", cameraviews::successColor()},
        {"camera test failure", cameraviews::failureColor()},
        {"Sync window green", syncstyle::green()},
        {"Sync window orange", syncstyle::orange()},
        {"Sync window red", syncstyle::red()},
        {"Sync window secondary", syncstyle::secondaryText()},
        {"Sync window tertiary (day list file names)", syncstyle::tertiaryText()},
    };
    for (const auto& c : colours) {
        const std::unique_ptr<QLabel> activity(activitystyle::label("text", activitystyle::TextStyle::body, c.colour));
        const std::unique_ptr<QLabel> sync(syncstyle::label("text", syncstyle::TextStyle::body, c.colour));
        QLabel status;
        QLabel icon;
        cameraviews::showStatus(status, icon, QIcon(), "text", c.colour);
        const QPalette& palette = status.palette();
        for (const auto& [where, label, role, background] :
             {std::tuple{"Activity label on a window", activity.get(), QPalette::WindowText, palette.color(QPalette::Window)},
              std::tuple{"Activity label on a list", activity.get(), QPalette::WindowText, palette.color(QPalette::Base)},
              std::tuple{"Sync window label on a window", sync.get(), QPalette::WindowText, palette.color(QPalette::Window)},
              std::tuple{"Sync window label on a list", sync.get(), QPalette::Text, palette.color(QPalette::Base)},
              std::tuple{"status line", &status, QPalette::WindowText, palette.color(QPalette::Window)}}) {
            const QColor text = shown(*label, role, background);
            EXPECT_GE(contrastRatio(text, background), kReadableContrast)
                << c.name << ", " << where << ": " << text.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace tavo
