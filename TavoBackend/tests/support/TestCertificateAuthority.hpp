#pragma once

#include <filesystem>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace tavo::testing {

// A certificate authority made for one test run: an EC key and a self-signed
// CA certificate, written as PEM into a private folder so that a client can be
// told to trust it. Issues server certificates for the loopback server.
class TestCertificateAuthority {
public:
    struct Issued {
        std::shared_ptr<X509> certificate;
        std::shared_ptr<EVP_PKEY> key;
    };

    explicit TestCertificateAuthority(const std::string& commonName = "Pictavo Test Authority");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The PEM file of the authority's certificate.
    const std::filesystem::path& certificateFile() const { return certificateFile_; }

    // A server certificate signed by this authority for the given subject
    // alternative names ("IP:127.0.0.1,DNS:localhost").
    Issued issueServerCertificate(const std::string& subjectAltNames) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path certificateFile_;
    Issued authority_;
};

}  // namespace tavo::testing
