#include "Pictavo/PlatformPhotoPrompt.hpp"

#include "Pictavo/Models/MainThread.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <optional>

namespace tavo {

// One question between the thread that asks it and the main thread that shows
// it. The first answer counts: the user's, or the no of declineAll().
struct PlatformPhotoPrompt::Question {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> answer;
    // The box on screen, set and cleared on the main thread under `mutex`.
    QPointer<QMessageBox> box;

    void settle(bool value) {
        {
            std::lock_guard lock(mutex);
            if (answer) return;
            answer = value;
        }
        answered.notify_all();
    }
    bool isSettled() {
        std::lock_guard lock(mutex);
        return answer.has_value();
    }
    bool wait() {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return answer.has_value(); });
        return *answer;
    }
};

bool PlatformPhotoPrompt::ask(const std::function<void(QMessageBox&)>& makeBox) {
    // No application object: nobody can answer, so the answer is no.
    if (QCoreApplication::instance() == nullptr) return false;
    auto question = std::make_shared<Question>();
    {
        std::lock_guard lock(mutex_);
        if (declining_) return false;
        open_.push_back(question);
    }
    auto show = [question, makeBox] {
        // Declined before it reached the screen: nothing to show.
        if (question->isSettled()) return;
        QMessageBox box;
        makeBox(box);
        {
            std::lock_guard lock(question->mutex);
            if (question->answer) return;
            question->box = &box;
        }
        const bool yes = box.exec() == QMessageBox::Yes;
        {
            std::lock_guard lock(question->mutex);
            question->box = nullptr;
        }
        question->settle(yes);
    };
    if (isMainThread()) {
        show();
    } else {
        // Not a blocking call: the wait below also ends on declineAll(), even
        // when the main thread no longer runs its event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), show, Qt::QueuedConnection);
    }
    const bool answer = question->wait();
    std::lock_guard lock(mutex_);
    std::erase(open_, question);
    return answer;
}

bool PlatformPhotoPrompt::declining() {
    std::lock_guard lock(mutex_);
    return declining_;
}

void PlatformPhotoPrompt::declineAll() {
    std::vector<std::shared_ptr<Question>> open;
    {
        std::lock_guard lock(mutex_);
        declining_ = true;
        open = open_;
    }
    for (const auto& question : open) {
        {
            std::lock_guard lock(question->mutex);
            // Closed on the main thread; the box is still alive while its
            // pointer is set, and Qt drops the call if it goes first.
            if (question->box) QMetaObject::invokeMethod(question->box.data(), "reject", Qt::QueuedConnection);
        }
        question->settle(false);
    }
}

bool PlatformPhotoPrompt::askForAccess(PhotoAccessLevel) {
    return ask([](QMessageBox& box) {
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Pictavo"));
        box.setText(QStringLiteral("Pictavo would like to add photos and videos to the Pictavo "
                                   "Photos library and read what is already there."));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    });
}

bool PlatformPhotoPrompt::confirmDeletion(std::size_t count) {
    return ask([count](QMessageBox& box) {
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Pictavo"));
        box.setText(QStringLiteral("Allow Pictavo to delete %1 item(s) from the Pictavo Photos library?")
                        .arg(static_cast<qulonglong>(count)));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    });
}

}  // namespace tavo
