#pragma once

#include <string>

namespace tavo {

// Where the maker's web service is, and the prefix of the client-identity
// header names.
struct BackendConfiguration {
    // Absolute HTTPS base address; each endpoint's relative path is appended
    // to it as further path components.
    std::string baseURL;
    std::string headerPrefix;

    friend bool operator==(const BackendConfiguration&, const BackendConfiguration&) = default;

    // The built-in configuration: the service address this build was made
    // with, and "X-Pictavo". Built once; every call returns a copy.
    static BackendConfiguration standard();
};

}  // namespace tavo
