/*
 * Builds the footer bar from a ready-made syncwindow::Footer: an optional selection label on the
 * leading side, a stretch, then one QPushButton per button spec in the spec's order. A button only
 * reports its Action through the perform callback and never acts itself. button() finds a built
 * button by its action so the window can adjust it later, and paintEvent draws the bar's band
 * behind the row.
 */
#include "Pictavo/Views/SyncWindowFooter.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tavo {

using namespace syncstyle;

SyncWindowFooter::SyncWindowFooter(const syncwindow::Footer& footer, std::function<void(syncwindow::Action)> perform,
                                   QWidget* parent)
    : QWidget(parent), footer_(footer) {
    setObjectName("syncFooter");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 18, 28, 18);
    row->setSpacing(12);
    if (footer_.selectionLine) {
        auto* line = label(QString::fromStdString(*footer_.selectionLine), TextStyle::body, secondaryText(), false, this);
        line->setObjectName("selectionLine");
        line->setFont(monospacedDigits(line->font()));
        row->addWidget(line);
    }
    row->addStretch(1);
    for (const auto& spec : footer_.buttons) {
        auto* button = new QPushButton(QString::fromStdString(spec.title), this);
        button->setObjectName(QString::fromStdString(spec.objectName));
        button->setEnabled(spec.enabled);
        button->setMinimumHeight(30);
        // Auto-default is off so a button that merely has focus never becomes the Enter target;
        // only a spec with the enter shortcut is made the default below.
        button->setAutoDefault(false);
        button->setProperty("role", static_cast<int>(spec.role));
        button->setProperty("prominent", spec.prominent);
        if (spec.shortcut == syncwindow::Shortcut::escape) button->setShortcut(QKeySequence(Qt::Key_Escape));
        if (spec.shortcut == syncwindow::Shortcut::enter) {
            button->setDefault(true);
            button->setShortcut(QKeySequence(Qt::Key_Return));
        }
        if (spec.prominent) {
            const QColor fill = accent();
            // The prominent fill is the palette's accent; disabled, it is the same colour
            // lightened by half so the button still reads as the main one.
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                                 "padding: 4px 14px; } QPushButton:disabled { background: %2; }")
                                      .arg(fill.name(), fill.lighter(150).name()));
        }
        // The action is copied into the lambda so each button reports its own; an empty perform
        // makes the press do nothing.
        connect(button, &QPushButton::clicked, this, [perform, action = spec.action] {
            if (perform) perform(action);
        });
        row->addWidget(button);
        buttons_.emplace_back(spec.action, button);
    }
}

// A linear search that returns the first button built for this action, or nullptr when the stage's
// footer has none.
QPushButton* SyncWindowFooter::button(syncwindow::Action action) const {
    for (const auto& [a, b] : buttons_) {
        if (a == action) return b;
    }
    return nullptr;
}

void SyncWindowFooter::paintEvent(QPaintEvent*) {
    // The bar: a slightly darker band with a hairline above it.
    QPainter p(this);
    const QColor base = palette().color(QPalette::Window);
    // darker(104) divides the window colour's value by 1.04, giving a band only a shade darker
    // than the window.
    p.fillRect(rect(), base.darker(104));
    QColor line = secondaryText();
    line.setAlphaF(0.2);
    p.setPen(line);
    p.drawLine(rect().topLeft(), rect().topRight());
}

}  // namespace tavo
