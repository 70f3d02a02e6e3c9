#pragma once

// The questions of our photo library, asked with a message box on the main
// thread while the library's own thread waits for the answer.

#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"

namespace tavo {

class PlatformPhotoPrompt final : public PhotoLibraryPrompt {
public:
    bool askForAccess(PhotoAccessLevel level) override;
    bool confirmDeletion(std::size_t count) override;
};

}  // namespace tavo
