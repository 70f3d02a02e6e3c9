#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// One day folder whose listing broke off part way; the run went on without it.
struct GroupFailure {
    std::string groupName;
    // The error's text.
    std::string message;

    friend bool operator==(const GroupFailure& a, const GroupFailure& b) {
        return textEqual(a.groupName, b.groupName) && textEqual(a.message, b.message);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::GroupFailure> {
    std::size_t operator()(const tavo::GroupFailure& v) const noexcept {
        return tavo::Hasher().combineAll(v.groupName, v.message).finalize();
    }
};
