#pragma once

#include "TavoRuntime/UUID.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace tavo {

// The camera store's refusals.
class CameraStoreError : public std::exception {
public:
    enum class Case : std::uint8_t { unknownCamera, duplicateIdentity };

    // "No camera with id " + the UUID's canonical text.
    static CameraStoreError unknownCamera(const UUID& id);
    // "A camera with identity " + the camera key + " is already set up".
    static CameraStoreError duplicateIdentity(std::string cameraKey);

    Case caseOf() const { return static_cast<Case>(payload_.index()); }
    // The payloads; each valid only for its case.
    const UUID& cameraID() const { return std::get<UUID>(payload_); }
    const std::string& cameraKey() const { return std::get<std::string>(payload_); }

    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CameraStoreError& a, const CameraStoreError& b) { return a.payload_ == b.payload_; }

private:
    using Payload = std::variant<UUID, std::string>;
    CameraStoreError(Payload payload, std::string description)
        : payload_(std::move(payload)), description_(std::move(description)) {}

    Payload payload_;
    std::string description_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraStoreError> {
    std::size_t operator()(const tavo::CameraStoreError& value) const noexcept;
};
