#pragma once

class QFrame;
class QWidget;

namespace tavo {

// The thin sunken line that separates a window's header, body and footer.
QFrame* horizontalDivider(QWidget* parent);

}  // namespace tavo
