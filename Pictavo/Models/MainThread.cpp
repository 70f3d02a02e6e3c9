/*
 * Backs the main-thread helpers: postToMain queues a call through Qt's event loop on the context
 * object's thread, and BackgroundTasks hands its work to a TaskGroup.
 */
#include "Pictavo/Models/MainThread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace tavo {

void postToMain(QObject* context, std::function<void()> work) {
    // A null context or an empty function posts nothing.
    if (context == nullptr || !work) return;
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void BackgroundTasks::start(std::function<void(std::stop_token)> work) { group_.start(std::move(work)); }

void BackgroundTasks::requestStopAll() { group_.stopAll(); }

}  // namespace tavo
