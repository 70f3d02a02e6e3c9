#pragma once

class QBoxLayout;
class QWidget;

namespace tavo {

// Takes a widget off its window now and deletes it once control is back in the
// event loop: the button whose click led here may be inside it. Null is fine.
void retireWidget(QWidget* widget);

// Puts `replacement` where `current` stands in `layout` (or, when there is no
// current widget yet, inserts it at `index`; -1 appends), gives it `stretch`,
// retires the old widget and shows the new one.
void replaceInLayout(QBoxLayout& layout, QWidget* current, QWidget* replacement, int index, int stretch = 0);

}  // namespace tavo
