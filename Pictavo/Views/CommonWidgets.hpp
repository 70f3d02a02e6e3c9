#pragma once

class QFrame;
class QLabel;
class QProgressBar;
class QString;
class QWidget;

namespace tavo {

// The thin sunken line that separates a window's header, body and footer.
QFrame* horizontalDivider(QWidget* parent);

// Puts `window` above the others. The offscreen platform stacks no windows
// (and warns on every raise), so there it does nothing.
void raiseWindow(QWidget& window);

// A bar that shows a known share, drawn anew at every step of its value.
// Qt's own bar skips drawing a step smaller than a chunk of its style (on a
// short bar about 4 % of the width), so the bytes of one long file among
// many would show only once the file was done.
QProgressBar* progressBar(QWidget* parent);

// A wrapping label in the secondary text colour, for explanations under a
// control; `name`, when given, is its object name.
QLabel* secondaryLabel(const QString& text, QWidget* parent, const char* name = nullptr);

}  // namespace tavo
