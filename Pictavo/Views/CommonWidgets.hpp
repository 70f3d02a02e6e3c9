#pragma once

class QFrame;
class QLabel;
class QString;
class QWidget;

namespace tavo {

// The thin sunken line that separates a window's header, body and footer.
QFrame* horizontalDivider(QWidget* parent);

// A wrapping label in the secondary text colour, for explanations under a
// control; `name`, when given, is its object name.
QLabel* secondaryLabel(const QString& text, QWidget* parent, const char* name = nullptr);

}  // namespace tavo
