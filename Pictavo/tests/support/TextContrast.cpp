#include "Pictavo/tests/support/TextContrast.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>

#include <fmt/format.h>

namespace tavo::testing {

namespace {

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive};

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
    bool known = true;
};

// The colour that is under `widget` where it draws: the first one on the way
// up that fills its background, a selected row's selection colour first.
Background backgroundOf(QWidget& widget, QPalette::ColorGroup group) {
    for (QWidget* w = &widget; w; w = w->parentWidget()) {
        if (!w->styleSheet().isEmpty() && w->styleSheet().contains(QStringLiteral("background"))) return {{}, {}, false};
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return {{}, {}, false};
        QListWidget* list = nullptr;
        if (QListWidgetItem* item = rowItem(*w, list); item && item->isSelected()) {
            return {list->palette().color(group, QPalette::Highlight), "selected row"};
        }
        if (w->autoFillBackground() || w->isWindow()) return {w->palette().color(group, w->backgroundRole()), ""};
    }
    return {{}, {}, false};
}

std::string describeText(const QWidget& widget, const QString& text) {
    const QString name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" '") + widget.objectName() + "'";
    return std::string(widget.metaObject()->className()) + name.toStdString() + " \"" + text.left(40).toStdString() + "\"";
}

void check(std::vector<std::string>& out, const std::string& what, const QColor& text, const Background& under) {
    const QColor shown = composited(text, under.colour);
    const double ratio = contrastRatio(shown, under.colour);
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
        if (!w->isVisibleTo(&root) && w != &root) continue;
        if (!w->isEnabled()) continue;
        for (const auto group : kGroups) {
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->text().trimmed().isEmpty()) continue;
                const Background under = backgroundOf(*label, group);
                if (!under.known) continue;
                const QPalette::ColorRole role = under.where.empty() ? label->foregroundRole() : QPalette::WindowText;
                check(out, describeText(*label, label->text()), label->palette().color(group, role), under);
            } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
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
                    if (item->isHidden() || list->itemWidget(item) || item->text().isEmpty()) continue;
                    const bool selected = item->isSelected();
                    const QPalette& palette = list->palette();
                    const Background under{palette.color(group, selected ? QPalette::Highlight : QPalette::Base),
                                           selected ? "selected row" : ""};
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
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace tavo::testing
