#pragma once

#include "Platform/Keychain/SecItemStore.hpp"
#include "TavoRuntime/Clock.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tavo {

// A keychain that lives in memory, for tests: both keychains, modification
// dates from an injected clock, and switches that make a keychain unavailable
// or make one kind of call fail with a chosen status.
class InMemorySecItemStore final : public SecItemStore {
public:
    enum class Call { copyMatching, add, update, deleteItem };

    struct StoredItem {
        std::optional<Bytes> data;  // absent: an item that comes back without data
        std::string label;
        std::optional<SecAccessibility> accessibility;
        std::optional<Date> modified;  // absent: an item without a modification date
    };

    struct CallRecord {
        Call call;
        bool dataProtection;
        friend bool operator==(const CallRecord&, const CallRecord&) = default;
    };

    explicit InMemorySecItemStore(std::shared_ptr<Clock> clock = Clock::system());

    OSStatus copyMatching(const SecItemQuery& query, bool returnData, std::optional<SecItemAttributes>& result) override;
    OSStatus add(const SecItemQuery& query, const Bytes& data, const std::string& label,
                 std::optional<SecAccessibility> accessibility) override;
    OSStatus update(const SecItemQuery& query, const Bytes& data) override;
    OSStatus deleteItem(const SecItemQuery& query) override;

    // Every call of that keychain answers errSecMissingEntitlement while set.
    void setUnavailable(bool dataProtection, bool unavailable);
    // Calls of this kind on that keychain answer `status` until cleared with nullopt.
    void setStatus(Call call, bool dataProtection, std::optional<OSStatus> status);

    // Puts an item in place without going through the calls (not recorded).
    void putItem(const SecItemQuery& query, StoredItem item);
    std::optional<StoredItem> item(const SecItemQuery& query) const;
    std::size_t itemCount() const;

    // Calls made so far, in order; clearCalls() forgets them.
    std::vector<CallRecord> calls() const;
    void clearCalls();
    // The calls that changed or tried to change an item (add, update, delete).
    std::vector<CallRecord> writes() const;

private:
    using Key = std::tuple<bool, std::string, std::string>;
    static Key keyOf(const SecItemQuery& query) {
        return {query.useDataProtectionKeychain, query.service, query.account};
    }
    std::optional<OSStatus> forcedStatus(Call call, bool dataProtection) const;

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::map<Key, StoredItem> items_;
    std::map<std::pair<Call, bool>, OSStatus> forced_;
    bool unavailable_[2] = {false, false};
    std::vector<CallRecord> calls_;
};

}  // namespace tavo
