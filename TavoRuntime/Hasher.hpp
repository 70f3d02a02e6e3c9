/*
 * Accumulates one 64-bit hash from a sequence of values. combine picks an encoding for each
 * value's type at compile time, turns it into one or more 64-bit words and folds each word into
 * the running state through mix. Callers chain combine or combineAll and then read finalize. The
 * result depends on the order of the calls, so values that compare equal must be combined in the
 * same order to hash alike.
 */
#pragma once

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace tavo {

// Feeds values in order into one hash, the way equality compares them: text
// canonically, an optional as a presence marker then its value, a container as
// its size then its elements. Hash values are never stored.
class Hasher {
public:
    template <class T>
    Hasher& combine(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            mix(value ? 1u : 0u);
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            mix(static_cast<std::uint64_t>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            const double d = value == 0 ? 0.0 : static_cast<double>(value);  // +0 and -0 are equal
            mix(std::hash<double>{}(d));
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            mix(textHash(std::string_view(value)));
        } else if constexpr (std::is_same_v<T, Date>) {
            // A Date contributes its raw tick count, so two dates hash alike exactly when their
            // counts are equal.
            mix(static_cast<std::uint64_t>(value.time_since_epoch().count()));
        } else if constexpr (std::is_same_v<T, Bytes>) {
            // The byte count is mixed ahead of the content hash, so the length takes part even
            // where content hashes could coincide.
            mix(value.size());
            mix(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())));
        } else if constexpr (isOptional<T>::value) {
            mix(value.has_value() ? 1u : 0u);
            // An absent optional contributes only the 0 marker. A nested optional recurses through
            // combine.
            if (value) combine(*value);
        } else if constexpr (isSequence<T>::value) {
            // The size prefix separates adjacent containers: {1,2} followed by {} and {1} followed
            // by {2} feed the same elements, but the sizes 2,0 and 1,1 differ.
            mix(value.size());
            for (const auto& element : value) combine(element);
        } else {
            // Any other type needs a std::hash specialisation, or this branch does not compile.
            mix(std::hash<T>{}(value));
        }
        return *this;
    }

    template <class... Ts>
    Hasher& combineAll(const Ts&... values) {
        (combine(values), ...);
        return *this;
    }

    // Reading the result does not reset the state, so further combine calls continue the same
    // hash. A 32-bit size_t keeps only the low half.
    std::size_t finalize() const { return static_cast<std::size_t>(state_); }

private:
    template <class T> struct isOptional : std::false_type {};
    template <class T> struct isOptional<std::optional<T>> : std::true_type {};
    template <class T> struct isSequence : std::false_type {};
    template <class T, class A> struct isSequence<std::vector<T, A>> : std::true_type {};
    template <class T, class C, class A> struct isSequence<std::set<T, C, A>> : std::true_type {};

    // Each word is offset by shifted copies of the current state before mixing, so the same word
    // mixed at a different position gives a different result.
    void mix(std::uint64_t value) {
        // 64-bit mix (splitmix finaliser) folded into the running state.
        std::uint64_t z = value + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_ ^= z ^ (z >> 31);
    }

    std::uint64_t state_ = 0xCBF29CE484222325ull;
};

}  // namespace tavo
