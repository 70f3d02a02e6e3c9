#include "Pictavo/Views/CamerasPaneStyle.hpp"

#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

namespace tavo::cameraviews {

QIcon symbol(std::string_view name, const QColor& colour) {
    return appSymbol(name, colour.isValid() ? colour : QApplication::palette().color(QPalette::WindowText));
}

void useMonospace(QWidget& widget) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(widget.font().pointSizeF());
    widget.setFont(font);
}

QLineEdit* addTextRow(QFormLayout& form, const char* label, const char* name, const char* placeholder, bool monospace,
                      bool secret) {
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
    palette.setColor(QPalette::WindowText, tint);
    message.setPalette(palette);
    icon.setPixmap(symbol.pixmap(16, 16));
}

QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    return bar;
}

QColor failureColor() { return QColor(0xD7, 0x26, 0x1E); }
QColor successColor() { return QColor(0x1F, 0x8F, 0x3A); }

}  // namespace tavo::cameraviews
