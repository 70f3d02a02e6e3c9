#pragma once

#include <string>
#include <string_view>

namespace tavo {

// The names shown to the user for the maker's model codes.
struct VuvaModels {
    // The display name of a model code (exact, case-sensitive); an unknown
    // code is answered unchanged.
    static std::string displayName(std::string_view modelCode);
};

}  // namespace tavo
