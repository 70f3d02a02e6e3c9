#pragma once

#include <filesystem>
#include <optional>

namespace tavo {

// How the session of one request is set up. There is deliberately no switch
// for certificate verification: it is always on.
struct URLSessionConfiguration {
    // A PEM file of the certificate authorities to trust instead of the
    // system's store (a private service, or the test's own authority).
    std::optional<std::filesystem::path> trustedCertificates;

    friend bool operator==(const URLSessionConfiguration&, const URLSessionConfiguration&) = default;

    // Nothing kept between requests (no cookies, cache, credentials or
    // connections), the system's certificate authorities.
    static URLSessionConfiguration ephemeral() { return {}; }
};

}  // namespace tavo
