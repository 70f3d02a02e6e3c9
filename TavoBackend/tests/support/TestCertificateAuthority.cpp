/*
 * Builds a one-off certificate authority with OpenSSL for tests: a P-256 key, a self-signed CA
 * certificate written as PEM into a private temporary folder, and server certificates signed by
 * that key. makeKey, makeCertificate and addExtension give the shared steps, and the constructor
 * and issueServerCertificate each add their own extensions and sign last. The folder is removed
 * when the authority is destroyed.
 */
#include "TavoBackend/tests/support/TestCertificateAuthority.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tavo::testing {

namespace {

// Ownership passes to the shared_ptr, whose deleter is EVP_PKEY_free.
std::shared_ptr<EVP_PKEY> makeKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("could not make a test key");
    return {key, EVP_PKEY_free};
}

// Throws if OpenSSL cannot build the extension from its text.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer and subject are set in the context so that "hash" and "keyid:always" can be
    // worked out from their keys.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error(std::string("could not make extension ") + value);
    // X509_add_ext stores its own copy, so the extension built here is freed right after.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Fills in version, serial, validity, public key and subject common name. The issuer, extensions
// and signature are left to the caller.
std::shared_ptr<X509> makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    // The version field counts from zero, so 2 makes an X.509 v3 certificate, which extensions
    // need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Validity starts an hour in the past, so a clock slightly behind does not see the certificate
    // as not yet valid, and it ends 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return certificate;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-test-ca-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    certificateFile_ = folder_ / "authority.pem";

    authority_.key = makeKey();
    authority_.certificate = makeCertificate(authority_.key.get(), commonName, 1);
    X509* certificate = authority_.certificate.get();
    // Self-signed: the issuer is the authority's own subject.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier is derived from the public key already set. Issued certificates
    // take their authority key identifier from it.
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    if (X509_sign(certificate, authority_.key.get(), EVP_sha256()) == 0) throw std::runtime_error("could not sign");

    // The PEM file is what a client is pointed at to trust this authority.
    std::FILE* file = std::fopen(certificateFile_.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("could not write the authority certificate");
    PEM_write_X509(file, certificate);
    std::fclose(file);
}

// The error_code overload keeps a cleanup failure from throwing out of the destructor.
TestCertificateAuthority::~TestCertificateAuthority() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

TestCertificateAuthority::Issued TestCertificateAuthority::issueServerCertificate(const std::string& subjectAltNames) const {
    // One counter is shared by every authority in the process, so the first issued serial is 101,
    // separate from the authority's serial 1.
    static long serial = 100;
    Issued issued;
    issued.key = makeKey();
    issued.certificate = makeCertificate(issued.key.get(), "Pictavo test service", ++serial);
    X509* certificate = issued.certificate.get();
    X509* authority = authority_.certificate.get();
    X509_set_issuer_name(certificate, X509_get_subject_name(authority));
    addExtension(certificate, authority, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, authority, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, authority, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, authority, NID_subject_alt_name, subjectAltNames.c_str());
    // "keyid:always" fails if the authority certificate has no subject key identifier, which the
    // constructor adds.
    addExtension(certificate, authority, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(certificate, authority_.key.get(), EVP_sha256()) == 0) throw std::runtime_error("could not sign");
    return issued;
}

}  // namespace tavo::testing
