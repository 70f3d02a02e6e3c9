#pragma once

#include "Platform/PhotoLibrary/PhotoAuthorization.hpp"

#include <cstddef>

namespace tavo {

// The questions the library puts to the user. Each call blocks until the user
// answered; the library calls them on its own thread, never on the UI thread,
// so an implementation shows its dialog on the UI thread and waits for it.
class PhotoLibraryPrompt {
public:
    virtual ~PhotoLibraryPrompt() = default;

    // May the application use the library at `level`? True: allowed.
    virtual bool askForAccess(PhotoAccessLevel level) = 0;
    // May the application delete exactly `count` items? True: delete them.
    virtual bool confirmDeletion(std::size_t count) = 0;

    // The application is quitting: every question still open, and every one
    // asked later, is answered no at once, so no thread is left waiting for
    // a user who will not answer. Any thread; for good.
    virtual void declineAll() {}
    // True once declineAll() was called: a no from then on is the application's,
    // not the user's, so the library does not keep it as the user's decision.
    virtual bool declining() { return false; }
};

}  // namespace tavo
