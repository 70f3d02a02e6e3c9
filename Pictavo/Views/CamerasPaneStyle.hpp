#pragma once

// The small pieces of look that the Cameras pane, its camera form and the
// add-camera sheet share.

#include <QColor>
#include <QFormLayout>
#include <QLineEdit>
#include <QIcon>
#include <QStyle>
#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace tavo::cameraviews {

// One of the windows' own symbols ("camera.fill", "plus", ...) in `colour`,
// by default the palette's text colour.
QIcon symbol(std::string_view name, const QColor& colour = QColor());

// Text fields for addresses and fingerprints use the fixed-pitch body font.
void useMonospace(QWidget& widget);

// Keeps the whole text of a one-line field in view: when it is wider than the
// field, the field's (monospaced) font gets smaller, down to `smallestScale`
// of its size, instead of scrolling the start of the text out of view (a
// fingerprint's "SHA256:"). The field stays as it was: editable, selectable.
void keepWholeTextInView(QLineEdit& field, double smallestScale = 0.7);

// A labelled text field added to `form`, named for tests; `secret` hides what is typed.
QLineEdit* addTextRow(QFormLayout& form, const char* label, const char* name, const char* placeholder, bool monospace,
                      bool secret);

// A small print line in the secondary colour (section footers, captions).
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);

// A status line: a symbol in front of a message shown verbatim, both tinted.
// The message label is named `<name>` and the row `<name>Row`.
QWidget* statusLine(const QString& name, QLabel*& message, QLabel*& icon, QWidget* parent = nullptr);
void showStatus(QLabel& message, QLabel& icon, const QIcon& symbol, const QString& text, const QColor& tint);

// The small indeterminate progress indicator.
QProgressBar* busyIndicator(QWidget* parent = nullptr);

QColor failureColor();
QColor successColor();

// UTF-8 text from the models.
inline QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tavo::cameraviews
