#pragma once

// What the screenshots check besides cut texts: every text a window shows
// reads against the background it is drawn on.

#include <string>
#include <vector>

class QImage;
class QWidget;

namespace tavo::testing {

// Every text under `root` whose colour, against the background it is drawn
// on, is below 4.5:1: labels (on their window, a list's base, or a selected
// row's selection colour), list items drawn by the list itself (section
// headers), and text fields with their placeholders. Both the active and the
// inactive colour groups count. Each entry names the widget, its text, the two
// colours and the ratio. Disabled widgets and rows drawn faded as not taken
// (an opacity effect) are inactive and exempt; a background painted by a
// style sheet is not known here and its texts are passed over.
std::vector<std::string> unreadableTexts(QWidget& root);

// The same bar measured on `picture` (a grab of `root`), as a reader meets
// it: for every label and every item a list draws itself, the most common
// colour where its text sits is the background and the pixel that stands out
// most from it is the text's ink. Anti-aliased small print, translucent ink and
// backgrounds painted by style sheets all count as drawn. Each entry names the
// widget, its text, both colours and the ratio. Disabled and faded widgets are
// exempt, as are texts with no letter or digit.
std::vector<std::string> unreadableTextPixels(QWidget& root, const QImage& picture);

}  // namespace tavo::testing
