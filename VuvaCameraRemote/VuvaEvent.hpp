/*
 * Models every connection event as one variant, whose alternatives each carry only their own data.
 * Every type gets defaulted equality, so two events are equal only when they hold the same
 * alternative with equal fields. Case lists the alternatives in the same order as Value. caseOf
 * relies on that order, because it casts the variant's index straight to Case, so reordering one
 * list without the other mislabels events. getIf returns the payload when the event holds type C.
 */
#pragma once

#include "VuvaCameraRemote/VuvaErrorInfo.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavo {

// One event of a camera connection as the camera session receives it.
struct VuvaEvent {
    struct Disconnected {
        std::optional<VuvaErrorInfo> error;  // none for an orderly disconnect
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    struct Failed {
        VuvaErrorInfo error;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Warning {
        VuvaErrorInfo error;
        friend bool operator==(const Warning&, const Warning&) = default;
    };
    struct PropertiesChanged {
        // How many codes the callback reported; the dispatcher only logs it and counts callbacks,
        // not codes.
        std::int64_t count = 0;
        friend bool operator==(const PropertiesChanged&, const PropertiesChanged&) = default;
    };
    struct TransferStarted {
        std::uint32_t handle = 0;
        friend bool operator==(const TransferStarted&, const TransferStarted&) = default;
    };
    struct TransferFinished {
        std::uint32_t handle = 0;
        // The path the camera's transfer finished at; the dispatcher hands it to the waiting
        // download.
        std::string path;
        friend bool operator==(const TransferFinished&, const TransferFinished&) = default;
    };
    struct TransferFailed {
        std::uint32_t handle = 0;
        VuvaErrorInfo error;
        friend bool operator==(const TransferFailed&, const TransferFailed&) = default;
    };
    struct Connected {
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct ContentsTransferStatusChanged {
        friend bool operator==(const ContentsTransferStatusChanged&, const ContentsTransferStatusChanged&) = default;
    };

    // Must follow Value's order: disconnected is index 0, and so on through
    // contentsTransferStatusChanged at index 8.
    enum class Case : std::uint8_t {
        disconnected,
        failed,
        warning,
        propertiesChanged,
        transferStarted,
        transferFinished,
        transferFailed,
        connected,
        contentsTransferStatusChanged,
    };
    using Value = std::variant<Disconnected, Failed, Warning, PropertiesChanged, TransferStarted, TransferFinished,
                               TransferFailed, Connected, ContentsTransferStatusChanged>;

    Value value;

    // Example: a value holding TransferFinished has index 5, which casts to
    // Case::transferFinished.
    Case caseOf() const { return static_cast<Case>(value.index()); }
    template <class C>
    const C* getIf() const {
        // Gives null when the value holds another alternative; the pointer stays valid only while
        // this event and its value are unchanged.
        return std::get_if<C>(&value);
    }

    friend bool operator==(const VuvaEvent&, const VuvaEvent&) = default;
};

}  // namespace tavo
