#pragma once

// Helpers for the application's Qt tests.

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QColor;
class QImage;
class QRect;
class QWidget;

namespace tavo::testing {

// Runs the main thread's event loop until `condition` holds or `limit` passes
// (a guard against a hang, not a timing assertion); returns the condition.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the event loop until every event posted so far has been handled.
void drainEvents();

// Saves a picture of `widget` as <build>/Pictavo/screenshots/<name>.png for
// review; returns the file. Works on the offscreen platform. It also fails
// the running test for every text the picture shows cut (cutTexts below) and
// every text below readable contrast (unreadableTexts, TextContrast.hpp), so
// what is reviewed is what a user can read.
std::filesystem::path saveScreenshot(QWidget& widget, const QString& name);

// Every text under `root` that is shown but does not fit: a label narrower or
// lower than its text needs, or reaching out of a parent that clips it, and a
// button, check box or radio button too small for its title. Each entry names
// the widget, its text and the sizes. Texts scrolled out of a scroll area's
// view are not cut: the user can scroll to them.
std::vector<std::string> cutTexts(QWidget& root);

// The smallest rectangle holding every pixel of `image` that `ink` accepts
// (empty when none does): where a drawn symbol really sits.
QRect inkBounds(const QImage& image, const std::function<bool(const QColor&)>& ink);

// The folder that HOME and the XDG folders point into for this test binary
// (set up by the test main before anything runs, removed at exit), so user
// defaults, stores, the ledger and logs of the code under test stay there.
const std::filesystem::path& testHome();

}  // namespace tavo::testing
