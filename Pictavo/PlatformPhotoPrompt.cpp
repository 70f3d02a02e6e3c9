#include "Pictavo/PlatformPhotoPrompt.hpp"

#include "Pictavo/Models/MainThread.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <functional>

namespace tavo {
namespace {

// Runs `ask` on the main thread and waits for its answer. No application
// object: nobody can answer, so the answer is no.
bool askOnMainThread(const std::function<bool()>& ask) {
    if (QCoreApplication::instance() == nullptr) return false;
    if (isMainThread()) return ask();
    bool answer = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace

bool PlatformPhotoPrompt::askForAccess(PhotoAccessLevel) {
    return askOnMainThread([] {
        return QMessageBox::question(nullptr, QStringLiteral("Pictavo"),
                                     QStringLiteral("Pictavo would like to add photos and videos to the Pictavo "
                                                    "Photos library and read what is already there.")) ==
               QMessageBox::Yes;
    });
}

bool PlatformPhotoPrompt::confirmDeletion(std::size_t count) {
    return askOnMainThread([count] {
        const auto text = QStringLiteral("Allow Pictavo to delete %1 item(s) from the Pictavo Photos library?")
                              .arg(static_cast<qulonglong>(count));
        return QMessageBox::question(nullptr, QStringLiteral("Pictavo"), text) == QMessageBox::Yes;
    });
}

}  // namespace tavo
