/*
 * Checks text contrast in two ways. unreadableTexts works from palettes: for each visible, enabled
 * label, line edit and self-drawn list item, it pairs the text colour with the colour underneath
 * (backgroundOf walks up the parents) in the Active and Inactive groups. unreadableTextPixels
 * works from a picture of root: for each label and list-item text area that is actually shown, it
 * takes the commonest colour as the background and the pixel with the most contrast as the ink.
 * Both report pairs below kReadableContrast as describeText lines, sorted and without duplicates,
 * and return an empty list when all text reads.
 */
#include "Pictavo/tests/support/TextContrast.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>

#include <fmt/format.h>

#include <map>

namespace tavo::testing {

namespace {

// Focused and unfocused windows; disabled widgets are skipped, so the Disabled group is only used
// for disabled list items.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive};

// Alpha-blends the text over its background: black at alpha 0.5 over white gives grey (0.5, 0.5,
// 0.5), the colour actually seen.
QColor composited(const QColor& colour, const QColor& background) {
    const double a = colour.alphaF();
    const QColor c = colour.toRgb();
    const QColor b = background.toRgb();
    return QColor::fromRgbF(static_cast<float>(c.redF() * a + b.redF() * (1 - a)),
                            static_cast<float>(c.greenF() * a + b.greenF() * (1 - a)),
                            static_cast<float>(c.blueF() * a + b.blueF() * (1 - a)));
}

// The list whose row widget `widget` is, and that row's item.
QListWidgetItem* rowItem(QWidget& widget, QListWidget*& list) {
    // A row widget is a child of the list's viewport, so its grandparent must be the list and its
    // parent that list's viewport; the row is then found by a linear search.
    QWidget* viewport = widget.parentWidget();
    list = viewport ? qobject_cast<QListWidget*>(viewport->parentWidget()) : nullptr;
    if (!list || list->viewport() != viewport) return nullptr;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == &widget) return list->item(i);
    }
    return nullptr;
}

struct Background {
    QColor colour;
    std::string where;
    // False when the colour cannot be told from palettes, and the text is then not judged.
    bool known = true;
};

// The colour that is under `widget` where it draws: the first one on the way
// up that fills its background, a selected row's selection colour first.
Background backgroundOf(QWidget& widget, QPalette::ColorGroup group) {
    for (QWidget* w = &widget; w; w = w->parentWidget()) {
        // A style sheet that mentions a background, or an active graphics effect, changes the real
        // colour, so no verdict is given rather than a wrong one.
        if (!w->styleSheet().isEmpty() && w->styleSheet().contains(QStringLiteral("background"))) return {{}, {}, false};
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return {{}, {}, false};
        QListWidget* list = nullptr;
        if (QListWidgetItem* item = rowItem(*w, list); item && item->isSelected()) {
            return {list->palette().color(group, QPalette::Highlight), "selected row"};
        }
        // The first widget that fills its background, or the window itself, gives the colour of
        // its background role; walking past the top without finding one means the colour is
        // unknown.
        if (w->autoFillBackground() || w->isWindow()) return {w->palette().color(group, w->backgroundRole()), ""};
    }
    return {{}, {}, false};
}

std::string describeText(const QWidget& widget, const QString& text) {
    // Gives lines such as: QLabel 'status' "Importing", with the text cut to 40 characters.
    const QString name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" '") + widget.objectName() + "'";
    return std::string(widget.metaObject()->className()) + name.toStdString() + " \"" + text.left(40).toStdString() + "\"";
}

void check(std::vector<std::string>& out, const std::string& what, const QColor& text, const Background& under) {
    const QColor shown = composited(text, under.colour);
    const double ratio = contrastRatio(shown, under.colour);
    // A pass at or above the threshold; otherwise it adds a line such as "QLabel \"Hi\": #777777
    // on #ffffff is 4.48:1".
    if (ratio >= kReadableContrast) return;
    out.push_back(fmt::format("{}: {} on {}{} is {:.2f}:1", what, shown.name().toStdString(), under.colour.name().toStdString(),
                              under.where.empty() ? "" : " (" + under.where + ")", ratio));
}

}  // namespace

std::vector<std::string> unreadableTexts(QWidget& root) {
    std::vector<std::string> out;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        // root itself is always checked; other widgets only when they are visible to root.
        if (!w->isVisibleTo(&root) && w != &root) continue;
        if (!w->isEnabled()) continue;
        for (const auto group : kGroups) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->text().trimmed().isEmpty()) continue;
                const Background under = backgroundOf(*label, group);
                if (!under.known) continue;
                // On a selected row the label is judged by WindowText instead of its own
                // foreground role.
                const QPalette::ColorRole role = under.where.empty() ? label->foregroundRole() : QPalette::WindowText;
                check(out, describeText(*label, label->text()), label->palette().color(group, role), under);
            } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
                // An empty field is judged by its placeholder text and the PlaceholderText colour;
                // echo modes other than Normal are skipped.
                const bool placeholder = field->text().isEmpty();
                const QString text = placeholder ? field->placeholderText() : field->text();
                if (text.isEmpty() || field->echoMode() != QLineEdit::Normal) continue;
                const Background under{field->palette().color(group, QPalette::Base), ""};
                check(out, describeText(*field, text) + (placeholder ? " (placeholder)" : ""),
                      field->palette().color(group, placeholder ? QPalette::PlaceholderText : QPalette::Text), under);
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                // Items the list draws itself (no row widget): headers and plain rows.
                for (int i = 0; i < list->count(); ++i) {
                    QListWidgetItem* item = list->item(i);
                    // Items that are hidden, that have a row widget (checked as ordinary widgets),
                    // or that have no text are skipped.
                    if (item->isHidden() || list->itemWidget(item) || item->text().isEmpty()) continue;
                    const bool selected = item->isSelected();
                    const QPalette& palette = list->palette();
                    const Background under{palette.color(group, selected ? QPalette::Highlight : QPalette::Base),
                                           selected ? "selected row" : ""};
                    // Disabled items take Disabled-group colours; an explicit ForegroundRole on
                    // the item overrides the palette.
                    QColor text = palette.color((item->flags() & Qt::ItemIsEnabled) ? group : QPalette::Disabled,
                                                selected ? QPalette::HighlightedText : QPalette::Text);
                    if (item->data(Qt::ForegroundRole).isValid()) text = item->foreground().color();
                    check(out, describeText(*list, item->text()), text, under);
                }
            }
        }
    }
    // One line per text, not one per colour group, when both fail alike.
    std::sort(out.begin(), out.end());
    // When both groups give the same colours they produce identical lines, and sorting followed by
    // unique keeps one.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {

// Texts made only of symbols, such as "—" or "•", are not read as text.
bool hasLetterOrDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Faded or switched off on the way up to `root`: not read as active text.
bool inactiveOnTheWay(const QWidget& widget, const QWidget& root) {
    // Stops at root; a disabled widget or an enabled effect such as fading anywhere on the way
    // counts as inactive.
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        if (!w->isEnabled()) return true;
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return true;
        if (w == &root) break;
    }
    return false;
}

// `area` (in root coordinates) of the picture: its most common colour and the
// pixel of greatest contrast with it; the ratio of the two.
struct Measured {
    QColor background, ink;
    // An area with nothing in it keeps ratio 21 and drawn false, so it never fails.
    double ratio = 21;
    bool drawn = false;
};

Measured measure(const QImage& picture, const QRect& area) {
    // The area is in logical pixels and the picture in device pixels: at a ratio of 2, area (10,5
    // 30×12) becomes (20,10 60×24), clipped to the picture.
    const qreal scale = picture.devicePixelRatio();
    const QRect pixels = QRect(QPoint(qRound(area.left() * scale), qRound(area.top() * scale)),
                               QSize(qRound(area.width() * scale), qRound(area.height() * scale)))
                             .intersected(picture.rect());
    Measured m;
    if (pixels.isEmpty()) return m;
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        // Alpha is forced opaque so that one colour at different alphas is counted together.
        for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // On a tie, max_element keeps the first maximum, which is the lowest QRgb in the map's key
    // order.
    m.background = QColor::fromRgb(most->first);
    double best = 1;
    // best starts at 1, so ink stays invalid when every pixel matches the background.
    for (const auto& [rgb, count] : counts) {
        const double ratio = contrastRatio(QColor::fromRgb(rgb), m.background);
        if (ratio > best) {
            best = ratio;
            m.ink = QColor::fromRgb(rgb);
        }
    }
    // A single colour means nothing was drawn, so the area is not reported.
    m.drawn = counts.size() > 1;
    m.ratio = best;
    return m;
}

void checkPixels(std::vector<std::string>& out, const std::string& what, const QImage& picture, const QRect& area) {
    const Measured m = measure(picture, area);
    if (!m.drawn || m.ratio >= kReadableContrast) return;
    out.push_back(fmt::format("{}: drawn {} on {} is {:.2f}:1", what, m.ink.name().toStdString(),
                              m.background.name().toStdString(), m.ratio));
}

// Where the list draws an item's text, beside its icon.
QRect itemTextRect(QListWidget& list, QListWidgetItem& item) {
    // Builds the option that the list's default drawing would use, so the style can place the
    // text; an icon adds a decoration on the left and moves the text right.
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualItemRect(&item);
    option.text = item.text();
    option.font = item.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    if (!item.icon().isNull()) {
        option.icon = item.icon();
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = list.iconSize();
    }
    option.displayAlignment = Qt::Alignment(item.textAlignment());
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.widget = &list;
    return list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list);
}

}  // namespace

std::vector<std::string> unreadableTextPixels(QWidget& root, const QImage& picture) {
    std::vector<std::string> out;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        // Skips widgets that are hidden, disabled or faded on the way up to root.
        if ((!w->isVisibleTo(&root) && w != &root) || inactiveOnTheWay(*w, root)) continue;
        // Only what shows: a part scrolled or covered away is not read.
        const QRect shown = w->visibleRegion().boundingRect();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Labels that show a pixmap, or text with no letter or digit, are skipped.
            if (!hasLetterOrDigit(label->text()) || !label->pixmap().isNull()) continue;
            const QRect area = label->contentsRect().intersected(shown);
            if (area.isEmpty()) continue;
            // The picture is of root, so the area is mapped into root's coordinates.
            checkPixels(out, describeText(*label, label->text()), picture,
                        QRect(label->mapTo(&root, area.topLeft()), area.size()));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            QWidget* viewport = list->viewport();
            // Clipping to the viewport's visible region leaves out items that have been scrolled
            // away.
            const QRect visible = viewport->visibleRegion().boundingRect();
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                if (item->isHidden() || list->itemWidget(item) || !hasLetterOrDigit(item->text())) continue;
                // Disabled items are skipped, as disabled widgets are above.
                if (!(item->flags() & Qt::ItemIsEnabled)) continue;
                const QRect area = itemTextRect(*list, *item).intersected(visible);
                if (area.isEmpty()) continue;
                checkPixels(out, describeText(*list, item->text()), picture,
                            QRect(viewport->mapTo(&root, area.topLeft()), area.size()));
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace tavo::testing
