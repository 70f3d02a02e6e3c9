#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

// The error of every failing operation of the SQLite ledger: the SQLite result
// code and its message.
class LedgerError : public std::exception {
public:
    enum class Case : std::uint8_t { sqlite };

    static LedgerError sqlite(int code, std::string message) { return LedgerError(code, std::move(message)); }

    Case caseOf() const { return Case::sqlite; }
    int code() const { return code_; }
    const std::string& message() const { return message_; }

    // "Ledger database error <code>: <message>".
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const LedgerError& a, const LedgerError& b) {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    LedgerError(int code, std::string message)
        : code_(code),
          message_(std::move(message)),
          description_("Ledger database error " + std::to_string(code_) + ": " + message_) {}

    int code_;
    std::string message_;
    std::string description_;
};

}  // namespace tavo
