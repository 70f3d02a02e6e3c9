#pragma once

// The questions of our photo library, asked with a message box on the main
// thread while the library's own thread waits for the answer.

#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QMessageBox;

namespace tavo {

class PlatformPhotoPrompt final : public PhotoLibraryPrompt {
public:
    bool askForAccess(PhotoAccessLevel level) override;
    bool confirmDeletion(std::size_t count) override;
    // Closes a message box on screen as declined and answers every later
    // question no; quitting calls it first, so the library's thread never
    // waits on a main thread that has stopped answering.
    void declineAll() override;
    bool declining() override;

private:
    struct Question;

    // Shows the question built by `makeBox` on the main thread and waits for
    // the answer (or for declineAll()).
    bool ask(const std::function<void(QMessageBox&)>& makeBox);

    std::mutex mutex_;
    bool declining_ = false;
    std::vector<std::shared_ptr<Question>> open_;
};

}  // namespace tavo
