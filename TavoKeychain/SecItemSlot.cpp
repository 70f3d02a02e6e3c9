/*
 * Carries each KeychainSlot operation out as one or two SecItemStore calls under a query of
 * service, account and the data-protection flag, and turns each OSStatus into a value, an absence
 * or a thrown KeychainError. Not-found and missing-entitlement both read as absent, so for reads
 * and deletes a keychain this build cannot use looks empty. Save does not treat them that way: a
 * missing entitlement there comes back as a thrown error.
 */
#include "TavoKeychain/SecItemSlot.hpp"

#include "TavoKeychain/KeychainError.hpp"
#include "TavoKeychain/TavoKeychainLog.hpp"
#include "TavoLogging/AppLogger.hpp"

namespace tavo {
namespace {

// These are the two statuses that read() and modificationDate() report as none and that
// deleteItem() counts as success.
bool isAbsent(OSStatus status) { return status == errSecItemNotFound || status == errSecMissingEntitlement; }

}  // namespace

SecItemSlot::SecItemSlot(std::string service, std::string account, std::string label, bool dataProtection,
                         std::shared_ptr<SecItemStore> store)
    : service_(std::move(service)),
      account_(std::move(account)),
      label_(std::move(label)),
      dataProtection_(dataProtection),
      store_(std::move(store)) {}

std::optional<KeychainCopy> SecItemSlot::read() const {
    std::optional<SecItemAttributes> result;
    // true asks for the data as well as the attributes; modificationDate() passes false so that it
    // fetches only the date.
    const OSStatus status = store_->copyMatching(query(), true, result);
    if (isAbsent(status)) {
        TAVO_LOG_DEBUG(keychainLog(), "read()",
                       "Nothing for " + service_ + "/" + account_ + " in the " + name() + " keychain (" +
                           std::to_string(status) + ")");
        return std::nullopt;
    }
    if (status != errSecSuccess) throw KeychainError(status);
    if (!result || !result->data) {
        TAVO_LOG_WARNING(keychainLog(), "read()",
                         "The " + name() + " keychain returned an item for " + service_ + "/" + account_ +
                             " with no data; treated as absent");
        return std::nullopt;
    }
    // A copy without a date is dated distantPast() rather than dropped, so it still counts but is
    // as old as possible.
    return KeychainCopy{std::move(*result->data), result->modificationDate.value_or(distantPast())};
}

std::optional<Date> SecItemSlot::modificationDate() const {
    std::optional<SecItemAttributes> result;
    const OSStatus status = store_->copyMatching(query(), false, result);
    if (isAbsent(status)) return std::nullopt;
    if (status != errSecSuccess) throw KeychainError(status);
    // A dateless item is present, so it gets distantPast() here to agree with read(), not none.
    if (!result || !result->modificationDate) return distantPast();
    return *result->modificationDate;
}

void SecItemSlot::save(const Bytes& data) const {
    // Update first; only errSecItemNotFound goes on to add, and every other failure is thrown,
    // errSecMissingEntitlement included.
    const OSStatus updated = store_->update(query(), data);
    if (updated == errSecSuccess) return;
    if (updated != errSecItemNotFound) throw KeychainError(updated);
    // Only the data-protection copy is given an accessibility class; the login copy is added with
    // none, as the tests check.
    const auto accessibility =
        dataProtection_ ? std::optional(SecAccessibility::afterFirstUnlockThisDeviceOnly) : std::nullopt;
    const OSStatus added = store_->add(query(), data, label_, accessibility);
    if (added != errSecSuccess) throw KeychainError(added);
}

void SecItemSlot::deleteItem() const {
    const OSStatus status = store_->deleteItem(query());
    // Deleting an item that is not there, or deleting from an unusable keychain, counts as done.
    if (status == errSecSuccess || isAbsent(status)) return;
    throw KeychainError(status);
}

}  // namespace tavo
