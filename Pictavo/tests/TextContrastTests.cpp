// Text against its background, measured as the accessibility guidelines do:
// the palette's own text roles, and the style's colours as the views' text
// helpers apply them. What the windows show is measured by every screenshot
// (saveScreenshot fails a test on an unreadable text), selected rows included.
#include "Pictavo/Models/RunFormatting.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/CamerasPaneStyle.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"
#include "Pictavo/tests/support/TextContrast.hpp"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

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

// What a reader meets is the ink as drawn: a picture of a window where each
// label's text is painted in a chosen ink on a chosen ground. The measure takes
// the ground from the picture and the pixel that stands out most as the ink.
TEST(TextContrast, ThePixelsOfEachTextAreMeasuredAgainstTheGroundTheySitOn) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const struct {
        const char* text;
        QColor ink, ground;
        bool enabled;
        bool flagged;
    } cases[] = {
        // A selected sidebar row whose white text is drawn a little short of white.
        {"Cameras", QColor("#e6f0f6"), QColor("#2a79ab"), true, true},
        {"Cameras", QColor("#ffffff"), QColor("#1f5f88"), true, false},
        // Small captions whose thin strokes never reach the chosen colour.
        {"Connect", QColor("#7a7a7a"), QColor("#efefef"), true, true},
        {"Added", QColor("#747474"), QColor("#ffffff"), true, false},
        // Switched off: not read as active text; no letter or digit: no text to read.
        {"Import", QColor("#c0c0c0"), QColor("#efefef"), false, false},
        {"\u00B7", QColor("#d0d0d0"), QColor("#efefef"), true, false},
    };
    std::vector<QLabel*> labels;
    for (const auto& c : cases) {
        auto* label = new QLabel(QString::fromUtf8(c.text), &window);
        label->setEnabled(c.enabled);
        layout->addWidget(label);
        labels.push_back(label);
    }
    window.resize(240, 240);
    window.show();
    QCoreApplication::processEvents();

    QImage picture(window.size(), QImage::Format_RGB32);
    picture.fill(QColor("#efefef"));
    QPainter painter(&picture);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QRect area(labels[i]->mapTo(&window, QPoint(0, 0)), labels[i]->size());
        painter.fillRect(area, cases[i].ground);
        // A few strokes of ink, as glyphs leave: most of the area stays ground.
        painter.fillRect(QRect(area.topLeft() + QPoint(4, 2), QSize(2, qMax(2, area.height() - 4))), cases[i].ink);
    }
    painter.end();

    const auto found = testing::unreadableTextPixels(window, picture);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "QLabel \"" + QString::fromUtf8(cases[i].text).toStdString() + "\"";
        const bool flagged = std::any_of(found.begin(), found.end(), [&](const std::string& line) {
            return line.starts_with(name) && line.find(cases[i].ink.name().toStdString()) != std::string::npos;
        });
        EXPECT_EQ(flagged, cases[i].flagged) << cases[i].text << " " << cases[i].ink.name().toStdString() << " on "
                                             << cases[i].ground.name().toStdString();
    }
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.front().find("drawn #e6f0f6 on #2a79ab is 4.1"), std::string::npos) << found.front();
}

// A list draws its own items: the selected row's text is measured beside its icon.
TEST(TextContrast, ItemsAListDrawsAreMeasuredWhereTheirTextSits) {
    QListWidget list;
    list.addItem("General");
    list.addItem("Cameras");
    list.resize(200, 120);
    list.show();
    QCoreApplication::processEvents();

    QImage picture(list.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const QRect row = list.visualItemRect(list.item(1)).translated(list.viewport()->mapTo(&list, QPoint(0, 0)));
    painter.fillRect(row, QColor("#2a79ab"));
    painter.fillRect(QRect(row.topLeft() + QPoint(8, 3), QSize(2, row.height() - 6)), QColor("#e6f0f6"));
    const QRect first = list.visualItemRect(list.item(0)).translated(list.viewport()->mapTo(&list, QPoint(0, 0)));
    painter.fillRect(QRect(first.topLeft() + QPoint(8, 3), QSize(2, first.height() - 6)), Qt::black);
    painter.end();

    const auto found = testing::unreadableTextPixels(list, picture);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().starts_with("QListWidget \"Cameras\": drawn #e6f0f6 on #2a79ab")) << found.front();
}

}  // namespace
}  // namespace tavo
