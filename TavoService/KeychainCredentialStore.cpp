/*
 * Stores each camera's password as a keychain item under one service, keyed by the camera UUID's
 * text as the account. Reads turn the item's bytes into text. Writes turn the text into bytes, or
 * pass none on.
 */
#include "TavoService/KeychainCredentialStore.hpp"

#include "TavoRuntime/UnicodeText.hpp"

namespace tavo {

KeychainCredentialStore::KeychainCredentialStore(std::string service, std::shared_ptr<SecItemStore> keychain)
    : service_(std::move(service)), keychain_(std::move(keychain)) {}

KeychainItem KeychainCredentialStore::item(const UUID& cameraID) const {
    const std::string account = cameraID.uuidString();
    // The label and the description come from the same account text, so every call for one camera
    // addresses the same item.
    return KeychainItem(service_, account, kLabel, "the password for " + account, keychain_);
}

std::optional<std::string> KeychainCredentialStore::password(const UUID& cameraID) {
    const std::optional<Bytes> data = item(cameraID).read();
    if (!data) return std::nullopt;
    std::string text(data->begin(), data->end());
    // The bytes are copied into the string unchanged. Bytes that do not form UTF-8 are reported as
    // no password, not as an error.
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

void KeychainCredentialStore::setPassword(const std::optional<std::string>& password, const UUID& cameraID) {
    // A missing password is handed to the item as none rather than as empty bytes.
    if (!password) {
        item(cameraID).write(std::nullopt);
        return;
    }
    item(cameraID).write(Bytes(password->begin(), password->end()));
}

}  // namespace tavo
