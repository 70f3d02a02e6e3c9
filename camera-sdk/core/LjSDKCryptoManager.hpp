#pragma once

#include <string>

namespace DZSDK {

// Position-wise character substitution that keeps the application GUID in
// the preference file from being read at a glance. Letters, digits and the
// space are substituted; every other character stays in place, so a GUID
// keeps its length and hyphens. This hides nothing from a determined reader:
// the GUID itself is sent to every camera the core connects to.
class LjSDKCryptoManager {
 public:
  static std::string requestToEncrypt(const std::string& text);
  static std::string requestToDecrypt(const std::string& text);
};

// The free functions behind the manager.
namespace crypto {
extern const char AVAILABLE_CHARS[];
inline constexpr int kAlphabetSize = 63;

// Position of c in AVAILABLE_CHARS, or -1.
int index(char c) noexcept;
// key repeated, or cut, to the length of text.
std::string extend_key(const std::string& text, const std::string& key);
std::string encrypt_vigenere(const std::string& text, const std::string& key);
std::string decrypt_vigenere(const std::string& text, const std::string& key);
std::string encrypt(const std::string& text);
std::string decrypt(const std::string& text);
}  // namespace crypto

}  // namespace DZSDK
