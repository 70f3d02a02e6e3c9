// The main of every Qt test binary: a private home folder, one QApplication on
// the offscreen platform (unless the caller chose another, e.g. xcb under Xvfb),
// then GoogleTest. The cases run on the main thread, where the models live.
#include "Pictavo/Views/ReadablePalette.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tavo::testing {
void prepareTestHome();
void removeTestHome();
}  // namespace tavo::testing

int main(int argc, char** argv) {
    tavo::testing::prepareTestHome();
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        // The palette the application puts in place, so views are tested as shown.
        tavo::useReadablePalette();
        ::testing::InitGoogleMock(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    tavo::testing::removeTestHome();
    return status;
}
