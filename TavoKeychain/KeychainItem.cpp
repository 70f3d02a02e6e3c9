/*
 * Keeps one secret in two keychain slots, a home slot and a shared slot, so that a build able to
 * read only one of them still finds it. The convenience constructor makes both slots as
 * SecItemSlot on the same service, account, label and store, differing only in the Boolean flag;
 * the other constructor takes any two slots. read() prefers the home copy and looks at the shared
 * copy's modification date to decide whether that copy wins. It then copies the result into
 * whichever slot lacked it or lagged behind. write() saves to both slots and chooses what to throw
 * from the pair of results, and writing nothing removes both copies.
 */
#include "TavoKeychain/KeychainItem.hpp"

#include "TavoKeychain/KeychainError.hpp"
#include "TavoKeychain/SecItemSlot.hpp"
#include "TavoKeychain/TavoKeychainLog.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"

#include <chrono>

namespace tavo {
namespace {

// A login copy newer by at most this much still loses to the data-protection
// copy: the two saves of one write land a moment apart.
constexpr double kNewerThreshold = 2.0;

}  // namespace

// home_ copies service, account and label, while shared_ takes them by move. This is correct only
// if home_ is initialised first, which means it must be declared before shared_.
KeychainItem::KeychainItem(std::string service, std::string account, std::string label, std::string what,
                           std::shared_ptr<SecItemStore> store)
    : home_(std::make_shared<SecItemSlot>(service, account, label, true, store)),
      shared_(std::make_shared<SecItemSlot>(std::move(service), std::move(account), std::move(label), false,
                                            std::move(store))),
      what_(std::move(what)) {}

KeychainItem::KeychainItem(std::shared_ptr<const KeychainSlot> home, std::shared_ptr<const KeychainSlot> shared,
                           std::string what)
    : home_(std::move(home)), shared_(std::move(shared)), what_(std::move(what)) {}

// No home copy: use the shared copy and save it home. Shared slot cannot be asked about its copy:
// use home. Shared slot has no copy: use home and leave a shared copy. Shared copy no more than
// kNewerThreshold seconds newer: use home. Otherwise read and adopt the shared copy. Errors from
// the home read and from the first shared read propagate to the caller.
std::optional<Bytes> KeychainItem::read() const {
    const std::string homeName = home_->name();
    const std::string sharedName = shared_->name();

    const std::optional<KeychainCopy> h = home_->read();
    if (!h) {
        std::optional<KeychainCopy> s = shared_->read();
        if (!s) {
            TAVO_LOG_DEBUG(keychainLog(), "read()", "No copy of " + what_ + " in either keychain");
            return std::nullopt;
        }
        TAVO_LOG_DEBUG(keychainLog(), "read()", "Read " + what_ + " from the " + sharedName + " keychain");
        adopt(s->data, "it was only in the " + sharedName + " keychain");
        return std::move(s->data);
    }

    std::optional<Date> d;
    try {
        d = shared_->modificationDate();
    } catch (const KeychainError& error) {
        TAVO_LOG_WARNING(keychainLog(), "read()",
                         "Read " + what_ + " from the " + homeName + " keychain; the " + sharedName +
                             " keychain could not be asked about its copy: " + error.what());
        return h->data;
    }
    if (!d) {
        TAVO_LOG_DEBUG(keychainLog(), "read()",
                       "Read " + what_ + " from the " + homeName + " keychain; the " + sharedName +
                           " keychain has no copy");
        leaveSharedCopy(h->data);
        return h->data;
    }

    // For example, home modified at 10:00:00 and shared at 10:00:05 gives t = 5, which is above 2,
    // so the shared bytes win. An older shared copy gives a negative t and keeps the home copy.
    const double t = std::chrono::duration<double>(*d - h->modified).count();
    if (t <= kNewerThreshold) {
        TAVO_LOG_DEBUG(keychainLog(), "read()", "Read " + what_ + " from the " + homeName + " keychain");
        return h->data;
    }

    const std::string dur = logDescription(t);
    std::optional<KeychainCopy> s;
    try {
        s = shared_->read();
    } catch (const KeychainError& error) {
        TAVO_LOG_WARNING(keychainLog(), "read()",
                         "The " + sharedName + " keychain's copy of " + what_ + " is " + dur +
                             " newer and could not be read: " + error.what() + ". Using the " + homeName + " copy");
        return h->data;
    }
    if (!s) return h->data;  // the copy vanished in between
    if (s->data == h->data) {
        TAVO_LOG_DEBUG(keychainLog(), "read()",
                       "The " + sharedName + " keychain's copy of " + what_ + " is " + dur + " newer and the same");
    } else {
        TAVO_LOG_NOTICE(keychainLog(), "read()",
                        "The " + sharedName + " keychain's copy of " + what_ + " is " + dur +
                            " newer and different: another build changed it. Using that one");
    }
    // Adopted even when the bytes are equal, so the home copy takes the later date and the next
    // read stops at the threshold check.
    adopt(s->data, "the " + sharedName + " copy was newer");
    return std::move(s->data);
}

// Failures are only logged, since the caller already has the bytes. A missing-entitlement status
// is silent, because it means this build has no home keychain.
void KeychainItem::adopt(const Bytes& data, const std::string& reason) const {
    try {
        home_->save(data);
        TAVO_LOG_INFO(keychainLog(), "adopt(_:reason:)", "Copied " + what_ + " into the " + home_->name() + " keychain: " + reason);
    } catch (const KeychainError& error) {
        if (error.status() == errSecMissingEntitlement) return;
        TAVO_LOG_WARNING(keychainLog(), "adopt(_:reason:)",
                         what_ + " could not be copied into the " + home_->name() + " keychain: " + error.what());
    }
}

// Shared is saved first, and a failure there skips the home re-save. Either failure is only
// logged.
void KeychainItem::leaveSharedCopy(const Bytes& data) const {
    try {
        shared_->save(data);
        // Saving the home copy again gives it the later date, so the next read keeps it.
        home_->save(data);
        TAVO_LOG_INFO(keychainLog(), "leaveSharedCopy(of:)",
                      "Left a copy of " + what_ + " in the " + shared_->name() + " keychain, for a build that cannot read the " +
                          home_->name() + " keychain");
    } catch (const KeychainError& error) {
        TAVO_LOG_WARNING(keychainLog(), "leaveSharedCopy(of:)",
                         "A copy of " + what_ + " could not be left in the " + shared_->name() + " keychain: " + error.what());
    }
}

// The comparison goes through read(), so a write may first trigger adopt or leaveSharedCopy. Equal
// bytes return without saving.
void KeychainItem::write(const std::optional<Bytes>& data) const {
    if (!data) {
        remove();
        return;
    }
    try {
        if (const auto current = read(); current && *current == *data) {
            TAVO_LOG_DEBUG(keychainLog(), "write(_:)", what_ + " is unchanged; nothing written");
            return;
        }
    } catch (const KeychainError&) {
        // Unknown stored bytes: write as if they differed.
    }

    const std::string homeName = home_->name();
    const std::string sharedName = shared_->name();
    std::optional<KeychainError> eS;
    std::optional<KeychainError> eH;
    // Each save is attempted whatever the other's result, and shared goes first so the home copy
    // ends up with the later date.
    try {
        shared_->save(*data);
    } catch (const KeychainError& error) {
        eS = error;
    }
    try {
        home_->save(*data);
    } catch (const KeychainError& error) {
        eH = error;
    }

    // If home saved, the write succeeds, with a warning when shared failed. If home lacks the
    // entitlement, it succeeds when shared saved and otherwise throws the shared error. Any other
    // home failure throws the home error.
    if (!eH) {
        if (!eS) {
            TAVO_LOG_DEBUG(keychainLog(), "write(_:)", "Saved " + what_ + " in both keychains");
        } else {
            TAVO_LOG_WARNING(keychainLog(), "write(_:)",
                             "Saved " + what_ + " in the " + homeName + " keychain, but the " + sharedName +
                                 " keychain's copy could not be written: " + eS->what() +
                                 ". A build that reads only that keychain will not see this change");
        }
        return;
    }
    if (eH->status() == errSecMissingEntitlement) {
        if (!eS) {
            TAVO_LOG_NOTICE(keychainLog(), "write(_:)",
                            "Saved " + what_ + " in the " + sharedName + " keychain; the " + homeName +
                                " keychain is unavailable to this build");
            return;
        }
        TAVO_LOG_ERROR(keychainLog(), "write(_:)",
                       what_ + " could not be saved: this build has no " + homeName + " keychain, and the " +
                           sharedName + " keychain refused: " + eS->what());
        throw *eS;
    }
    if (!eS) {
        TAVO_LOG_ERROR(keychainLog(), "write(_:)",
                       what_ + " could not be saved in the " + homeName + " keychain: " + eH->what() + "; the " +
                           sharedName + " keychain has it");
    } else {
        TAVO_LOG_ERROR(keychainLog(), "write(_:)", what_ + " could not be saved in the " + homeName + " keychain: " + eH->what());
    }
    throw *eH;
}

// Both slots are tried even when the first fails. The first error is rethrown only after both
// attempts.
void KeychainItem::remove() const {
    std::optional<KeychainError> first;
    for (const auto* slot : {home_.get(), shared_.get()}) {
        try {
            slot->deleteItem();
        } catch (const KeychainError& error) {
            TAVO_LOG_ERROR(keychainLog(), "remove()",
                           what_ + " could not be removed from the " + slot->name() + " keychain: " + error.what());
            if (!first) first = error;
        }
    }
    if (first) throw *first;
    TAVO_LOG_DEBUG(keychainLog(), "remove()", "Removed " + what_ + " from both keychains");
}

}  // namespace tavo
