/*
 * Holds one progress report from listing a card as one of three cases in a std::variant: listing
 * started, the number of groups found, or one group counted with its position. Callers build
 * reports through the static factories or the converting constructors, then branch on caseOf() or
 * test for a case with getIf<C>(). Equality and hashing follow the active alternative and its
 * fields.
 */
#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace tavo {

// How far the listing of a card has come.
class ListingProgress {
public:
    struct Started {
        friend bool operator==(const Started&, const Started&) = default;
    };
    // Groups found on the card.
    struct GroupsFound {
        std::int64_t count = 0;
        friend bool operator==(const GroupsFound&, const GroupsFound&) = default;
    };
    // Group `name` has been counted: number `index` (from 1) of `total`.
    struct GroupCounted {
        std::string name;
        std::int64_t index = 0;
        std::int64_t total = 0;
        friend bool operator==(const GroupCounted& a, const GroupCounted& b) {
            return textEqual(a.name, b.name) && a.index == b.index && a.total == b.total;
        }
    };
    // The enumerators must stay in the same order as the Value alternatives, because caseOf()
    // casts the variant index straight to Case.
    enum class Case : std::uint8_t { started, groupsFound, groupCounted };
    using Value = std::variant<Started, GroupsFound, GroupCounted>;

    ListingProgress(Started v) : value_(v) {}
    ListingProgress(GroupsFound v) : value_(v) {}
    ListingProgress(GroupCounted v) : value_(std::move(v)) {}

    static ListingProgress started() { return Started{}; }
    static ListingProgress groupsFound(std::int64_t count) { return GroupsFound{count}; }
    static ListingProgress groupCounted(std::string name, std::int64_t index, std::int64_t total) {
        return GroupCounted{std::move(name), index, total};
    }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    friend bool operator==(const ListingProgress&, const ListingProgress&) = default;

private:
    Value value_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ListingProgress> {
    std::size_t operator()(const tavo::ListingProgress& p) const noexcept {
        tavo::Hasher hasher;
        // The variant index goes in first, so a started report and a GroupsFound with count 0
        // still hash differently even though Started adds no fields after it.
        hasher.combine(p.value().index());
        if (const auto* found = p.getIf<tavo::ListingProgress::GroupsFound>()) hasher.combine(found->count);
        if (const auto* counted = p.getIf<tavo::ListingProgress::GroupCounted>()) {
            hasher.combineAll(counted->name, counted->index, counted->total);
        }
        return hasher.finalize();
    }
};
