/*
 * Rethrows a stored exception to sort it by type into a domain, code, symbol and message.
 */
#include "VuvaCameraRemote/ErrorFacts.hpp"

#include "VuvaCameraRemote/DZSDKError.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace tavo {
namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc and freed with std::free; when demangling fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

ErrorFacts ErrorFacts::of(const std::exception_ptr& error) {
    if (!error) return {"unknown", 0, std::nullopt, "An unknown error occurred."};
    try {
        // DZSDKError and std::system_error are both std::exception types, so their handlers must
        // come before the generic one to be reached.
        std::rethrow_exception(error);
    } catch (const DZSDKError& e) {
        return {std::string(e.domain()), e.code(), e.symbol(), e.localizedDescription()};
    } catch (const std::system_error& e) {
        return {e.code().category().name(), e.code().value(), std::nullopt, e.what()};
    } catch (const std::exception& e) {
        return {typeName(typeid(e)), 0, std::nullopt, e.what()};
    } catch (...) {
        return {"unknown", 0, std::nullopt, "An unknown error occurred."};
    }
}

}  // namespace tavo
