/*
 * Turns a captured exception (through ErrorFacts) or a bridge error into the plain value, with a
 * missing symbol becoming empty text. description prints, for example, 'NetworkErrorOccurred (code
 * 5)', and puts the message in the symbol's place when the symbol is empty.
 */
#include "VuvaCameraRemote/VuvaErrorInfo.hpp"

#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/ErrorFacts.hpp"

namespace tavo {

VuvaErrorInfo VuvaErrorInfo::from(const std::exception_ptr& error) {
    ErrorFacts facts = ErrorFacts::of(error);
    return {facts.code, facts.symbol.value_or(std::string()), std::move(facts.message)};
}

VuvaErrorInfo VuvaErrorInfo::from(const DZSDKError& error) {
    return {error.code(), error.symbol().value_or(std::string()), error.localizedDescription()};
}

std::string VuvaErrorInfo::description() const {
    return (symbol.empty() ? message : symbol) + " (code " + std::to_string(code) + ")";
}

}  // namespace tavo
