/*
 * Gives the Qt tests a private home folder, event-pumping helpers and checks for text that does
 * not fit. prepareTestHome points HOME and the XDG folders into a fresh temporary folder;
 * removeTestHome deletes it, and testHome returns it. saveScreenshot grabs a widget, saves it as a
 * PNG, then reports as non-fatal test failures every text cutTexts, unreadableTexts and
 * unreadableTextPixels find in it. cutTexts walks the widget's visible descendants and compares
 * each label's or button's text size with the room it has and with the parents that clip it.
 */
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include "Pictavo/tests/support/TextContrast.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tavo::testing {

namespace {
// A function-local static keeps the path between calls; it stays empty until prepareTestHome runs.
fs::path& homeFolder() {
    static fs::path folder;
    return folder;
}
}  // namespace

void prepareTestHome() {
    std::string pattern = (fs::temp_directory_path() / "pictavo-qt-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the name of the folder it made.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the test home folder");
    homeFolder() = pattern;
    // Each folder is created before its variable points at it, and any value the variable had is
    // overwritten.
    const auto set = [](const char* name, const fs::path& path) {
        fs::create_directories(path);
        setenv(name, path.c_str(), /*overwrite=*/1);
    };
    set("HOME", homeFolder());
    set("XDG_CONFIG_HOME", homeFolder() / ".config");
    set("XDG_DATA_HOME", homeFolder() / ".local/share");
    set("XDG_CACHE_HOME", homeFolder() / ".cache");
    set("XDG_RUNTIME_DIR", homeFolder() / "runtime");
    // The XDG base directory rules expect the runtime folder to be accessible to its owner alone.
    fs::permissions(homeFolder() / "runtime", fs::perms::owner_all);
}

void removeTestHome() {
    std::error_code ignored;
    // Does nothing if no home was prepared; errors from the removal are ignored.
    if (!homeFolder().empty()) fs::remove_all(homeFolder(), ignored);
}

const fs::path& testHome() { return homeFolder(); }

// Returns true as soon as the condition holds. Each round processes events for up to 10 ms,
// delivers posted events, and sleeps 1 ms if the condition is still false. Once the deadline
// passes, the result of one last check is returned.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit.count());
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        if (!condition()) QTest::qSleep(1);
    }
    return true;
}

void drainEvents() {
    // Three rounds, so events posted while one round is handled are delivered in the next; longer
    // chains may still be pending afterwards.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

fs::path saveScreenshot(QWidget& widget, const QString& name) {
    // A path fixed when the test build is compiled.
    const fs::path folder = PICTAVO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    const fs::path file = folder / (name.toStdString() + ".png");
    widget.ensurePolished();
    // Pending layout work only: the picture shows the layout as it stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage picture = widget.grab().toImage();
    // Only a failed save throws. The text checks below add non-fatal failures, so a test reports
    // every problem the picture shows and still gets the file.
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
        throw std::runtime_error("cannot save the screenshot " + file.string());
    }
    for (const auto& cut : cutTexts(widget)) ADD_FAILURE() << "screenshot " << name.toStdString() << ": " << cut;
    for (const auto& pale : unreadableTexts(widget)) ADD_FAILURE() << "screenshot " << name.toStdString() << ": " << pale;
    for (const auto& pale : unreadableTextPixels(widget, picture)) {
        ADD_FAILURE() << "screenshot " << name.toStdString() << ": " << pale;
    }
    return file;
}

namespace {

// Gives the class name, then the object name in quotes if it has one, then the text, as in QLabel
// 'title' "Hello"; tests match lines by this prefix.
std::string describe(const QWidget& widget, const QString& text) {
    const QString name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" '") + widget.objectName() + "'";
    return std::string(widget.metaObject()->className()) + name.toStdString() + " \"" + text.toStdString() + "\"";
}

// Formats the two sizes as, for example, " needs 120x18, has 100x18".
std::string sizes(QSize needs, QSize has) {
    return " needs " + std::to_string(needs.width()) + "x" + std::to_string(needs.height()) + ", has " +
           std::to_string(has.width()) + "x" + std::to_string(has.height());
}

// Whether a parent on the way up to `root` cuts part of `widget` off. A scroll
// area's viewport scrolls rather than cuts, so the walk stops there; only
// across a scroll area that never scrolls sideways does it still cut.
bool outsideAClippingParent(const QWidget& widget, const QWidget& root) {
    // area is carried into each parent's coordinates in turn, starting from the widget's own
    // rectangle.
    QRect area = widget.rect();
    const QWidget* child = &widget;
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        area = QRect(child->mapToParent(area.topLeft()), area.size());
        const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        // Once the walk reaches a scroll area's viewport it stops. Only a sideways overflow counts
        // there, and only if the horizontal scroll bar is always off.
        if (scrollArea != nullptr && parent == scrollArea->viewport()) {
            const bool scrollsSideways = scrollArea->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            return !scrollsSideways && (area.left() < 0 || area.right() > parent->rect().right());
        }
        // Any parent that does not hold the whole area cuts part of it off.
        if (!parent->rect().contains(area)) return true;
        if (parent == &root) return false;
        child = parent;
    }
    return false;
}

// The size a label needs comes from one of three sources. A wrapped label uses its minimum width
// and its height for the width it has. An unwrapped plain label uses the widest line plus margin
// and frame on both sides. Rich text uses sizeHint.
std::optional<std::string> cutLabel(const QLabel& label, const QWidget& root) {
    if (label.text().isEmpty()) return std::nullopt;
    const QSize has = label.size();
    QSize needs = label.sizeHint();
    const bool plain = label.textFormat() == Qt::PlainText ||
                       (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
    if (label.wordWrap()) {
        needs = QSize(label.minimumSizeHint().width(), label.heightForWidth(has.width()));
    } else if (plain) {
        // The text as it stands (a label may shorten its own text to fit).
        const QFontMetrics metrics(label.font());
        const QStringList lines = label.text().split(QLatin1Char('\n'));
        int width = 0;
        for (const auto& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        // Example: a widest line of 80, margin 2 and frame 1 give chrome 6. With an indent of -1
        // (counted as 0), two lines of height 16 need 86x38.
        const int chrome = 2 * (label.margin() + label.frameWidth());
        needs = QSize(width + chrome + std::max(0, label.indent()), static_cast<int>(lines.size()) * metrics.height() + chrome);
    }
    // A wrapped label's height counts the leading under its last line; a
    // pixel or two short of it still shows every glyph whole.
    const int leading = label.wordWrap() ? 2 : 0;
    // Only wrapped labels get the two-pixel allowance in height.
    if (needs.width() > has.width() || needs.height() > has.height() + leading) {
        return describe(label, label.text()) + sizes(needs, has);
    }
    if (outsideAClippingParent(label, root)) return describe(label, label.text()) + " reaches out of its parent";
    return std::nullopt;
}

// Removes every ampersand before the text is measured.
QString plainTitle(QString text) { return text.remove(QLatin1Char('&')); }

// Icon-only tool buttons are never checked. Text beside an icon needs the icon's width plus 4
// more; any button that is not a tool button counts its icon this way.
std::optional<std::string> cutButton(const QAbstractButton& button, const QWidget& root) {
    const QString title = plainTitle(button.text());
    if (title.isEmpty()) return std::nullopt;
    if (const auto* tool = qobject_cast<const QToolButton*>(&button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        return std::nullopt;
    }
    const QFontMetrics metrics(button.font());
    int textWidth = metrics.horizontalAdvance(title);
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    const bool iconBeside = !tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    if (!button.icon().isNull() && iconBeside) textWidth += button.iconSize().width() + 4;
    QRect contents;
    // Check boxes, radio buttons and push buttons measure against the contents area their style
    // reports; any other button uses its whole rectangle.
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const auto element = qobject_cast<const QCheckBox*>(&button) ? QStyle::SE_CheckBoxContents
                                                                     : QStyle::SE_RadioButtonContents;
        contents = button.style()->subElementRect(element, &option, &button);
    } else if (qobject_cast<const QPushButton*>(&button)) {
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    } else {
        contents = button.rect();
    }
    // The title is measured as a single line of text.
    const QSize needs(textWidth, metrics.height());
    if (needs.width() > contents.width() || needs.height() > contents.height()) {
        return describe(button, title) + sizes(needs, contents.size());
    }
    if (outsideAClippingParent(button, root)) return describe(button, title) + " reaches out of its parent";
    return std::nullopt;
}

}  // namespace

// Visits every pixel and joins a 1x1 rectangle for each one the predicate accepts; with no match
// the result is an empty QRect.
QRect inkBounds(const QImage& image, const std::function<bool(const QColor&)>& ink) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ink(image.pixelColor(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

std::vector<std::string> cutTexts(QWidget& root) {
    root.ensurePolished();
    // Pending layout work is applied first, so sizes are those of the current layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<std::string> cuts;
    for (auto* widget : root.findChildren<QWidget*>()) {
        // Widgets hidden relative to root and widgets of zero size are skipped; findChildren
        // reaches every descendant, not just direct children.
        if (!widget->isVisibleTo(&root) || widget->size().isEmpty()) continue;
        std::optional<std::string> cut;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) cut = cutLabel(*label, root);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) cut = cutButton(*button, root);
        if (cut) cuts.push_back(*cut);
    }
    return cuts;
}

}  // namespace tavo::testing
