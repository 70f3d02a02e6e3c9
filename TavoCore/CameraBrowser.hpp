#pragma once

#include "TavoCore/CameraSighting.hpp"

#include "TavoRuntime/Date.hpp"

#include <stop_token>
#include <string>
#include <vector>

namespace tavo {

// Looks for cameras on the network. Implementations must be safe to call from
// any thread.
class CameraBrowser {
public:
    virtual ~CameraBrowser() = default;

    virtual std::string displayName() const = 0;

    // True when the browser answers quickly enough for a quick scan; a deep
    // scan asks every browser.
    virtual bool isFast() const = 0;

    // The sightings found within about `timeout`, in the browser's order. A
    // browser whose means cannot be bounded may take longer. A failure is the
    // browser's own exception.
    virtual std::vector<CameraSighting> browse(Microseconds timeout, std::stop_token stop) = 0;
};

}  // namespace tavo
