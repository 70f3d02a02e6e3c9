#pragma once

#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"

#include <cstddef>

namespace tavo::testing {

// A user who allows everything the photo library asks.
class AgreeingUser final : public PhotoLibraryPrompt {
public:
    bool askForAccess(PhotoAccessLevel) override { return true; }
    bool confirmDeletion(std::size_t) override { return true; }
};

}  // namespace tavo::testing
