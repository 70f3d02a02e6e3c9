#include "Pictavo/Models/MainThread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace tavo {

void postToMain(QObject* context, std::function<void()> work) {
    if (context == nullptr || !work) return;
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

BackgroundTasks::~BackgroundTasks() {
    std::list<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task.thread.request_stop();
    // The jthreads join as the list goes.
}

void BackgroundTasks::start(std::function<void(std::stop_token)> work) {
    reapFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{std::jthread([work = std::move(work), done](std::stop_token stop) {
                              work(stop);
                              done->store(true);
                          }),
                          done});
}

void BackgroundTasks::requestStopAll() {
    std::lock_guard lock(mutex_);
    for (auto& task : tasks_) task.thread.request_stop();
}

void BackgroundTasks::reapFinished() {
    std::list<Task> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            auto next = std::next(it);
            if (it->done->load()) finished.splice(finished.end(), tasks_, it);
            it = next;
        }
    }
    // Joined here, outside the lock; they have already returned.
}

}  // namespace tavo
