#pragma once

// Rows made of widgets in a list (the Cameras list, Activity's runs) sit on
// the list's selection colour when selected, where their own text colours
// (dimmed, green, red) no longer read. While a row is selected its labels take
// the palette's selected-text colour; when it is not, their own colours again.

class QListWidget;

namespace tavo {

// Keeps the labels of `list`'s row widgets in step with the selection, for
// rows shown now and rows added later.
void showSelectionInRowText(QListWidget& list);

}  // namespace tavo
