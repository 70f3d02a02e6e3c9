/*
 * Shared helpers for the camera views. They build icons, caption labels, status rows, text fields
 * and a busy indicator, and they can keep a line edit's text fully visible by shrinking its font.
 * statusLine creates a row and hands back its icon and message labels through reference
 * parameters, and showStatus later fills those same labels. keepWholeTextInView attaches a helper
 * object, parented to the field, that shrinks the field's font to fit its text or placeholder
 * whenever the text, size or visibility changes.
 */
#include "Pictavo/Views/CamerasPaneStyle.hpp"

#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QStyleOptionFrame>

namespace tavo::cameraviews {

QIcon symbol(std::string_view name, const QColor& colour) {
    // A default-constructed (invalid) QColor selects the application palette's window text colour,
    // so callers can omit the tint.
    return appSymbol(name, colour.isValid() ? colour : QApplication::palette().color(QPalette::WindowText));
}

void useMonospace(QWidget& widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family changes to the system's fixed-width font. The widget keeps its current point
    // size.
    font.setPointSizeF(widget.font().pointSizeF());
    widget.setFont(font);
}

namespace {

// Refits the field's font whenever its text or width changes.
class WholeTextFitter final : public QObject {
public:
    WholeTextFitter(QLineEdit& field, double smallestScale)
        : QObject(&field), field_(field), base_(field.font()), smallestScale_(smallestScale) {
        field.installEventFilter(this);
        connect(&field, &QLineEdit::textChanged, this, [this] { fit(); });
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) fit();
        // Returning false lets every event, including resize and show, continue to the field as
        // usual.
        return false;
    }

private:
    // The width the text may take: the field less its frame and text margins.
    int room() const {
        QStyleOptionFrame option;
        option.initFrom(&field_);
        option.rect = field_.rect();
        option.lineWidth = field_.hasFrame() ? field_.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field_) : 0;
        const QRect inside = field_.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field_);
        const QMargins margins = field_.textMargins();
        // Qt keeps two pixels on each side of the text inside the contents.
        return inside.width() - margins.left() - margins.right() - 4 - 1;
    }

    void fit() {
        // An empty field is fitted to its placeholder instead, so the hint text is not cut off
        // either.
        const QString text = field_.text().isEmpty() ? field_.placeholderText() : field_.text();
        QFont font = base_;
        // A font sized in pixels reports a point size of −1. In that case 10 points is used as the
        // starting size.
        const qreal full = base_.pointSizeF() > 0 ? base_.pointSizeF() : 10.0;
        // Tries sizes in quarter-point steps and stops at the first that fits. If none fits, the
        // last size tried is kept. For example, with 12 points and a scale of 0.75 the bound is
        // 8.99, so the sizes run 12, 11.75, … 9.0, and 9.0 is used when even that overflows.
        for (qreal size = full; size >= full * smallestScale_ - 0.01; size -= 0.25) {
            font.setPointSizeF(size);
            if (QFontMetrics(font).horizontalAdvance(text) <= room()) break;
        }
        // The font is set only when it differs, so a fit that changes nothing does not trigger
        // another layout.
        if (font != field_.font()) field_.setFont(font);
    }

    QLineEdit& field_;
    const QFont base_;
    const double smallestScale_;
};

}  // namespace

// The object is owned by the field through its parent, so there is no pointer to keep.
void keepWholeTextInView(QLineEdit& field, double smallestScale) { new WholeTextFitter(field, smallestScale); }

QLineEdit* addTextRow(QFormLayout& form, const char* label, const char* name, const char* placeholder, bool monospace,
                      bool secret) {
    // The edit is parented to the form's widget, so the form layout must already be installed on a
    // widget.
    auto* edit = new QLineEdit(form.parentWidget());
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    if (monospace) useMonospace(*edit);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    form.addRow(QString::fromUtf8(label), edit);
    return edit;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    useSecondaryText(*label);
    return label;
}

QWidget* statusLine(const QString& name, QLabel*& message, QLabel*& icon, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The row's object name adds "Row" to the message's name. For example, "saveError" gives a
    // message label named "saveError" inside a row named "saveErrorRow".
    row->setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon = new QLabel(row);
    icon->setFixedSize(16, 16);
    message = new QLabel(row);
    message->setObjectName(name);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(message, 1);
    return row;
}

void showStatus(QLabel& message, QLabel& icon, const QIcon& symbol, const QString& text, const QColor& tint) {
    message.setText(text);
    QPalette palette = message.palette();
    // The tint is adjusted against the label's window colour so it stays readable. Only the text
    // is tinted; the icon shows whatever colours the symbol already has.
    palette.setColor(QPalette::WindowText, readableOn(tint, palette.color(QPalette::Window)));
    message.setPalette(palette);
    icon.setPixmap(symbol.pixmap(16, 16));
}

QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // A range of 0 to 0 makes QProgressBar show an indeterminate busy animation instead of a
    // value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    return bar;
}

QColor failureColor() { return QColor(0xD7, 0x26, 0x1E); }
QColor successColor() { return QColor(0x1F, 0x8F, 0x3A); }

}  // namespace tavo::cameraviews
