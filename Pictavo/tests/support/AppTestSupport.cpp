#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tavo::testing {

namespace {
fs::path& homeFolder() {
    static fs::path folder;
    return folder;
}
}  // namespace

void prepareTestHome() {
    std::string pattern = (fs::temp_directory_path() / "pictavo-qt-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the test home folder");
    homeFolder() = pattern;
    const auto set = [](const char* name, const fs::path& path) {
        fs::create_directories(path);
        setenv(name, path.c_str(), /*overwrite=*/1);
    };
    set("HOME", homeFolder());
    set("XDG_CONFIG_HOME", homeFolder() / ".config");
    set("XDG_DATA_HOME", homeFolder() / ".local/share");
    set("XDG_CACHE_HOME", homeFolder() / ".cache");
    set("XDG_RUNTIME_DIR", homeFolder() / "runtime");
    fs::permissions(homeFolder() / "runtime", fs::perms::owner_all);
}

void removeTestHome() {
    std::error_code ignored;
    if (!homeFolder().empty()) fs::remove_all(homeFolder(), ignored);
}

const fs::path& testHome() { return homeFolder(); }

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit.count());
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        if (!condition()) QTest::qSleep(1);
    }
    return true;
}

void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

fs::path saveScreenshot(QWidget& widget, const QString& name) {
    const fs::path folder = PICTAVO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    const fs::path file = folder / (name.toStdString() + ".png");
    widget.ensurePolished();
    if (!widget.grab().save(QString::fromStdString(file.string()), "PNG")) {
        throw std::runtime_error("cannot save the screenshot " + file.string());
    }
    return file;
}

}  // namespace tavo::testing
