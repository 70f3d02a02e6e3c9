#pragma once

// Helpers for the application's Qt tests.

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>

class QWidget;

namespace tavo::testing {

// Runs the main thread's event loop until `condition` holds or `limit` passes
// (a guard against a hang, not a timing assertion); returns the condition.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs the event loop until every event posted so far has been handled.
void drainEvents();

// Saves a picture of `widget` as <build>/Pictavo/screenshots/<name>.png for
// review; returns the file. Works on the offscreen platform.
std::filesystem::path saveScreenshot(QWidget& widget, const QString& name);

// The folder that HOME and the XDG folders point into for this test binary
// (set up by the test main before anything runs, removed at exit), so user
// defaults, stores, the ledger and logs of the code under test stay there.
const std::filesystem::path& testHome();

}  // namespace tavo::testing
