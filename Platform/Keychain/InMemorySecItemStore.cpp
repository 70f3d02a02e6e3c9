/*
 * Keeps keychain items in a map keyed by keyOf(query), guarded by one mutex, and answers
 * copyMatching, add, update and deleteItem with OSStatus results. Each of these calls is first
 * recorded, and may then be cut short by a forced status: errSecMissingEntitlement for an
 * unavailable keychain, or else a status set with setStatus for that call and keychain kind.
 * putItem, item, itemCount, calls and writes seed or read the state directly, without being
 * recorded. Modification dates come from the injected clock.
 */
#include "Platform/Keychain/InMemorySecItemStore.hpp"

namespace tavo {

// The clock must not be null, since add and update call clock_->now().
InMemorySecItemStore::InMemorySecItemStore(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

// An unavailable keychain takes precedence over a forced status; index 1 is the data-protection
// keychain.
std::optional<OSStatus> InMemorySecItemStore::forcedStatus(Call call, bool dataProtection) const {
    if (unavailable_[dataProtection ? 1 : 0]) return errSecMissingEntitlement;
    if (auto it = forced_.find({call, dataProtection}); it != forced_.end()) return it->second;
    return std::nullopt;
}

OSStatus InMemorySecItemStore::copyMatching(const SecItemQuery& query, bool returnData,
                                            std::optional<SecItemAttributes>& result) {
    std::lock_guard lock(mutex_);
    // Recorded before any failure, so failed and forced calls also appear in calls().
    calls_.push_back({Call::copyMatching, query.useDataProtectionKeychain});
    // Cleared first, so every failure leaves result empty.
    result.reset();
    if (auto status = forcedStatus(Call::copyMatching, query.useDataProtectionKeychain)) return *status;
    auto it = items_.find(keyOf(query));
    if (it == items_.end()) return errSecItemNotFound;
    SecItemAttributes attributes;
    // The data is copied only when asked for; the modification date always is.
    if (returnData) attributes.data = it->second.data;
    attributes.modificationDate = it->second.modified;
    result = std::move(attributes);
    return errSecSuccess;
}

OSStatus InMemorySecItemStore::add(const SecItemQuery& query, const Bytes& data, const std::string& label,
                                   std::optional<SecAccessibility> accessibility) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::add, query.useDataProtectionKeychain});
    if (auto status = forcedStatus(Call::add, query.useDataProtectionKeychain)) return *status;
    // try_emplace inserts only when the key is absent; an existing item is left untouched and
    // gives errSecDuplicateItem.
    auto [it, inserted] = items_.try_emplace(keyOf(query));
    if (!inserted) return errSecDuplicateItem;
    it->second = StoredItem{data, label, accessibility, clock_->now()};
    return errSecSuccess;
}

OSStatus InMemorySecItemStore::update(const SecItemQuery& query, const Bytes& data) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::update, query.useDataProtectionKeychain});
    if (auto status = forcedStatus(Call::update, query.useDataProtectionKeychain)) return *status;
    auto it = items_.find(keyOf(query));
    if (it == items_.end()) return errSecItemNotFound;
    // Replaces data and date but keeps the label and accessibility from add.
    it->second.data = data;
    it->second.modified = clock_->now();
    return errSecSuccess;
}

OSStatus InMemorySecItemStore::deleteItem(const SecItemQuery& query) {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::deleteItem, query.useDataProtectionKeychain});
    if (auto status = forcedStatus(Call::deleteItem, query.useDataProtectionKeychain)) return *status;
    return items_.erase(keyOf(query)) > 0 ? errSecSuccess : errSecItemNotFound;
}

void InMemorySecItemStore::setUnavailable(bool dataProtection, bool unavailable) {
    std::lock_guard lock(mutex_);
    unavailable_[dataProtection ? 1 : 0] = unavailable;
}

void InMemorySecItemStore::setStatus(Call call, bool dataProtection, std::optional<OSStatus> status) {
    std::lock_guard lock(mutex_);
    if (status) {
        // A forced status stays until it is cleared by passing no status.
        forced_[{call, dataProtection}] = *status;
    } else {
        forced_.erase({call, dataProtection});
    }
}

void InMemorySecItemStore::putItem(const SecItemQuery& query, StoredItem item) {
    std::lock_guard lock(mutex_);
    // Replaces any item at the key, with the date given in item rather than the clock's.
    items_[keyOf(query)] = std::move(item);
}

std::optional<InMemorySecItemStore::StoredItem> InMemorySecItemStore::item(const SecItemQuery& query) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(keyOf(query));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::size_t InMemorySecItemStore::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::vector<InMemorySecItemStore::CallRecord> InMemorySecItemStore::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void InMemorySecItemStore::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::vector<InMemorySecItemStore::CallRecord> InMemorySecItemStore::writes() const {
    std::lock_guard lock(mutex_);
    std::vector<CallRecord> result;
    for (const auto& record : calls_) {
        // Every recorded call except copyMatching, failed ones included, in call order.
        if (record.call != Call::copyMatching) result.push_back(record);
    }
    return result;
}

}  // namespace tavo
