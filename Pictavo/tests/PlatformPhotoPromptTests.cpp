// The photo library's questions as message boxes, asked from the library's
// thread, and declined all at once when the application quits.

#include "Pictavo/PlatformPhotoPrompt.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::processEventsUntil;

QMessageBox* visibleBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

// Asks on a thread of its own, as the library does; -1 until answered.
struct Asker {
    std::atomic<int> answer{-1};
    std::thread thread;

    explicit Asker(const std::function<bool()>& ask) : thread([this, ask] { answer = ask() ? 1 : 0; }) {}
    ~Asker() {
        if (thread.joinable()) thread.join();
    }
};

// Runs `act` with the box once it is on screen. The box runs its own event
// loop inside the one of the test, so the act comes from a timer.
void whenBoxShows(QTimer& timer, const std::function<void(QMessageBox&)>& act) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&timer, act] {
        if (auto* box = visibleBox()) {
            timer.stop();
            act(*box);
        }
    });
    timer.start();
}

TEST(PlatformPhotoPromptTest, TheUsersAnswerIsReturned) {
    PlatformPhotoPrompt prompt;
    Asker asker([&] { return prompt.askForAccess(PhotoAccessLevel::readWrite); });
    QTimer timer;
    whenBoxShows(timer, [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    ASSERT_TRUE(processEventsUntil([&] { return asker.answer.load() != -1; }));
    EXPECT_EQ(asker.answer.load(), 1);
}

TEST(PlatformPhotoPromptTest, QuitDeclinesTheQuestionOnScreenAndTheAskerEnds) {
    PlatformPhotoPrompt prompt;
    Asker asker([&] { return prompt.confirmDeletion(2); });
    QTimer timer;
    bool shown = false;
    whenBoxShows(timer, [&](QMessageBox&) {
        shown = true;
        // The quit arrives on a worker thread, as the delegate's teardown does.
        std::thread([&] { prompt.declineAll(); }).join();
    });
    ASSERT_TRUE(processEventsUntil([&] { return asker.answer.load() != -1; }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(asker.answer.load(), 0);
    ASSERT_TRUE(processEventsUntil([] { return visibleBox() == nullptr; }));
}

TEST(PlatformPhotoPromptTest, AQuestionTheMainThreadNeverShowsEndsAtQuitAndLaterOnesAreNoAtOnce) {
    PlatformPhotoPrompt prompt;
    {
        // The main thread does not run its loop here (as after the last event
        // of a quitting application): the asker still ends when quit declines.
        Asker asker([&] { return prompt.askForAccess(PhotoAccessLevel::readWrite); });
        prompt.declineAll();
        asker.thread.join();
        EXPECT_EQ(asker.answer.load(), 0);
    }
    drainEvents();
    EXPECT_EQ(visibleBox(), nullptr);
    EXPECT_FALSE(prompt.confirmDeletion(3));
    drainEvents();
    EXPECT_EQ(visibleBox(), nullptr);
}

}  // namespace
}  // namespace tavo
