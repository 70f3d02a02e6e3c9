#include "camera-sdk/core/LjSDKCryptoManager.hpp"

#include <cstring>

namespace DZSDK {

namespace crypto {

// The 26 capital letters, the 26 small letters, the ten digits and the
// space, in an order of our own. Stored files depend on it: never change it.
const char AVAILABLE_CHARS[] = "5LVZvnc8uPifOFTJMymQbkYopX61tqKjarIERCg2wGsADz0UN9BH3dxle7h4 WS";

namespace {

// The key is assembled from pieces on every call rather than kept as one
// literal. Stored files depend on it: never change it.
std::string scramblingKey() {
  const char* const pieces[] = {"Xe07n1H", "B OuIhH", "13VMq6A", "x3CJ6Dp", "rR2seog",
                                "BM2KU4o", "jNYv7nc", "WIWqdf0", "SqTsnnm"};
  std::string key;
  for (const char* piece : pieces) key += piece;
  return key;
}

bool substituted(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

}  // namespace

int index(char c) noexcept {
  const char* found = static_cast<const char*>(std::memchr(AVAILABLE_CHARS, c, kAlphabetSize));
  return found ? static_cast<int>(found - AVAILABLE_CHARS) : -1;
}

std::string extend_key(const std::string& text, const std::string& key) {
  std::string extended;
  if (key.empty()) return extended;
  extended.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) extended += key[i % key.size()];
  return extended;
}

std::string encrypt_vigenere(const std::string& text, const std::string& key) {
  const std::string extended = extend_key(text, key);
  std::string out = text;
  for (std::size_t i = 0; i < text.size() && i < extended.size(); ++i) {
    const int t = index(text[i]);
    const int k = index(extended[i]);
    if (!substituted(text[i]) || t < 0 || k < 0) continue;
    out[i] = AVAILABLE_CHARS[(t + k) % kAlphabetSize];
  }
  return out;
}

std::string decrypt_vigenere(const std::string& text, const std::string& key) {
  const std::string extended = extend_key(text, key);
  std::string out = text;
  for (std::size_t i = 0; i < text.size() && i < extended.size(); ++i) {
    const int t = index(text[i]);
    const int k = index(extended[i]);
    if (!substituted(text[i]) || t < 0 || k < 0) continue;
    out[i] = AVAILABLE_CHARS[(kAlphabetSize + t - k) % kAlphabetSize];
  }
  return out;
}

std::string encrypt(const std::string& text) { return encrypt_vigenere(text, scramblingKey()); }
std::string decrypt(const std::string& text) { return decrypt_vigenere(text, scramblingKey()); }

}  // namespace crypto

std::string LjSDKCryptoManager::requestToEncrypt(const std::string& text) { return crypto::encrypt(text); }
std::string LjSDKCryptoManager::requestToDecrypt(const std::string& text) { return crypto::decrypt(text); }

}  // namespace DZSDK
