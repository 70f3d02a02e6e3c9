#pragma once

#include "TavoCore/CameraBrowser.hpp"
#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraPresenceProbe.hpp"
#include "TavoCore/CameraSource.hpp"
#include "TavoCore/CameraSourceKind.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tavo {

// Serves one kind of camera source. Implementations must be safe to call from
// any thread. A subclass that overrides only one displayName overload brings
// the other into scope with `using CameraSourceProvider::displayName;`.
class CameraSourceProvider {
public:
    virtual ~CameraSourceProvider() = default;

    virtual CameraSourceKind kind() const = 0;
    virtual std::string displayName() const = 0;
    // The camera maker's name.
    virtual std::string vendor() const = 0;
    virtual std::vector<std::string> supportedModels() const = 0;
    // In the order in which they should be asked.
    virtual std::vector<std::shared_ptr<CameraBrowser>> browsers() const = 0;

    // A new source for that camera, not yet connected; fails with CameraSourceError.
    virtual std::shared_ptr<CameraSource> makeSource(const CameraConfiguration& configuration) = 0;

    // By default: the trimmed model code after the vendor and a space; the
    // vendor alone for a blank code; "Camera" when both are empty.
    virtual std::string displayName(const std::string& forModel) const;

    // By default none: the provider cannot probe presence.
    virtual std::shared_ptr<CameraPresenceProbe> makePresenceProbe(const CameraConfiguration& configuration);

    // Frees what the provider holds for all its sources. Never fails: trouble
    // goes to the provider's own log.
    virtual void releaseResources() = 0;
};

}  // namespace tavo
