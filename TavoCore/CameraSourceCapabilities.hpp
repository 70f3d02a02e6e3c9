#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace tavo {

// What a camera source can do: a set of flags over its raw value. Any raw
// value makes a set, bits without a name included.
struct CameraSourceCapabilities {
    std::uint32_t rawValue = 0;

    constexpr CameraSourceCapabilities() = default;
    constexpr explicit CameraSourceCapabilities(std::uint32_t raw) : rawValue(raw) {}
    // The union of the members; an empty list gives the empty set.
    constexpr CameraSourceCapabilities(std::initializer_list<CameraSourceCapabilities> members) {
        for (auto m : members) rawValue |= m.rawValue;
    }

    // Set by the vendor's source; nothing tests them.
    static constexpr CameraSourceCapabilities listing() { return CameraSourceCapabilities(0x01); }
    static constexpr CameraSourceCapabilities thumbnails() { return CameraSourceCapabilities(0x04); }
    static constexpr CameraSourceCapabilities download() { return CameraSourceCapabilities(0x08); }
    static constexpr CameraSourceCapabilities progress() { return CameraSourceCapabilities(0x10); }
    // Set by no source; nothing tests it.
    static constexpr CameraSourceCapabilities deletion() { return CameraSourceCapabilities(0x02); }
    // The camera can be turned off through the source.
    static constexpr CameraSourceCapabilities powerOff() { return CameraSourceCapabilities(0x20); }
    // The source reports the camera's status.
    static constexpr CameraSourceCapabilities status() { return CameraSourceCapabilities(0x40); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(CameraSourceCapabilities member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isSubset(CameraSourceCapabilities of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(CameraSourceCapabilities with) const { return (rawValue & with.rawValue) == 0; }

    constexpr CameraSourceCapabilities unionWith(CameraSourceCapabilities o) const { return CameraSourceCapabilities(rawValue | o.rawValue); }
    constexpr CameraSourceCapabilities intersection(CameraSourceCapabilities o) const {
        return CameraSourceCapabilities(rawValue & o.rawValue);
    }
    constexpr CameraSourceCapabilities symmetricDifference(CameraSourceCapabilities o) const {
        return CameraSourceCapabilities(rawValue ^ o.rawValue);
    }
    constexpr CameraSourceCapabilities subtracting(CameraSourceCapabilities o) const {
        return CameraSourceCapabilities(rawValue & ~o.rawValue);
    }

    constexpr void insert(CameraSourceCapabilities m) { rawValue |= m.rawValue; }
    constexpr void remove(CameraSourceCapabilities m) { rawValue &= ~m.rawValue; }

    friend constexpr bool operator==(CameraSourceCapabilities, CameraSourceCapabilities) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraSourceCapabilities> {
    std::size_t operator()(tavo::CameraSourceCapabilities c) const noexcept { return std::hash<std::uint32_t>{}(c.rawValue); }
};
