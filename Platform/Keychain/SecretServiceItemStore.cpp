/*
 * Carries out the four keychain calls on the session's Secret Service through libsecret's
 * synchronous API. Each call takes the object's mutex and connects to the service. copyMatching,
 * add and update then search by the schema and the service, account and keychain attributes, and
 * read, rewrite or treat as a duplicate the first item matched; deleteItem clears the matching
 * items directly. libsecret errors are turned into keychain statuses in one place, statusOf, so a
 * missing service, a locked collection and a missing item each reach callers as a single status.
 */
#include "Platform/Keychain/SecretServiceItemStore.hpp"

#include "TavoLogging/AppLogger.hpp"

#include <libsecret/secret.h>

#include <chrono>
#include <memory>

namespace tavo {
namespace {

const AppLogger& keychainLog() {
    static const AppLogger instance("keychain");
    return instance;
}

// The zero-initialised struct leaves every attribute slot after the third empty, which ends the
// attribute list. No flag turns off name matching, so searches also match on the schema name and
// items stored under another schema are not found.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = SecretServiceItemStore::kSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"keychain", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

// Owning wrappers, so each GLib, GIO and libsecret object a call receives is released on every
// return path, including the early error returns.
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

// The attributes borrow the query's texts; the query outlives the table.
HashTablePtr attributesOf(const SecItemQuery& query) {
    // The table has no key or value destroy functions, so freeing it releases neither the literal
    // keys nor the borrowed query strings.
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("keychain"),
                        const_cast<char*>(query.useDataProtectionKeychain ? SecretServiceItemStore::kDataProtectionKeychain
                                                                          : SecretServiceItemStore::kLoginKeychain));
    return table;
}

// The length is passed explicitly, so zero bytes inside the secret are kept; the content type
// marks the value as raw bytes.
ValuePtr valueOf(const Bytes& data) {
    return ValuePtr(secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                     "application/octet-stream"));
}

// A service that cannot be reached or used answers like a keychain this
// build has no right to.
OSStatus statusOf(const GError* error, const char* call) {
    // A failed call that left no error is treated like an unreachable service.
    if (!error) return errSecMissingEntitlement;
    TAVO_LOG_DEBUG(keychainLog(), call, std::string("The secret service failed: ") + error->message);
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        // Example: a search in a locked default collection that fails with SECRET_ERROR_IS_LOCKED
        // answers errSecMissingEntitlement, the same status as an unreachable bus.
        case SECRET_ERROR_IS_LOCKED: return errSecMissingEntitlement;
        case SECRET_ERROR_NO_SUCH_OBJECT: return errSecItemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS: return errSecDuplicateItem;
        default: return errSecInternalComponent;
        }
    }
    // Cancellation is tested before the general G_IO_ERROR case below, which would otherwise turn
    // it into errSecMissingEntitlement.
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return errSecUserCanceled;
    // D-Bus and I/O failures, such as no bus or nothing answering on it, mean the store cannot be
    // reached.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return errSecMissingEntitlement;
    return errSecInternalComponent;
}

// The session's service, or the status to answer with.
ServicePtr connect(OSStatus& status, const char* call) {
    GError* raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    status = service ? errSecSuccess : statusOf(error.get(), call);
    return service;
}

// The first item of the query, with its secret when asked.
ItemListPtr search(SecretService* service, const SecItemQuery& query, bool loadSecret, OSStatus& status,
                   const char* call) {
    const HashTablePtr attributes = attributesOf(query);
    GError* raw = nullptr;
    // Secrets are only transferred when loadSecret is set; otherwise the items carry attributes
    // alone.
    ItemListPtr items(secret_service_search_sync(service, schema(), attributes.get(),
                                                 loadSecret ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE, nullptr,
                                                 &raw));
    ErrorPtr error(raw);
    if (error) {
        status = statusOf(error.get(), call);
    } else if (!items) {
        status = errSecItemNotFound;
    } else if (secret_item_get_locked(SECRET_ITEM(items->data))) {
        status = errSecMissingEntitlement;
    } else {
        status = errSecSuccess;
    }
    // The list is returned on failure too, so the caller's ItemListPtr frees it; callers read
    // items->data only after errSecSuccess.
    return items;
}

}  // namespace

OSStatus SecretServiceItemStore::copyMatching(const SecItemQuery& query, bool returnData,
                                              std::optional<SecItemAttributes>& result) {
    std::lock_guard lock(mutex_);
    // Cleared first so that every failure return leaves result empty.
    result.reset();
    OSStatus status = errSecSuccess;
    const ServicePtr service = connect(status, "copyMatching()");
    if (!service) return status;
    const ItemListPtr items = search(service.get(), query, returnData, status, "copyMatching()");
    if (status != errSecSuccess) return status;

    SecretItem* item = SECRET_ITEM(items->data);
    SecItemAttributes attributes;
    // Whole seconds since the epoch; the item's modification time carries no finer precision here.
    attributes.modificationDate = Date(std::chrono::seconds(static_cast<std::int64_t>(secret_item_get_modified(item))));
    if (returnData) {
        // Null when the secret was not loaded, and then data stays absent even though it was asked
        // for; the returned value is owned here and released by ValuePtr.
        if (ValuePtr value{secret_item_get_secret(item)}) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            attributes.data = Bytes(reinterpret_cast<const std::uint8_t*>(bytes),
                                    reinterpret_cast<const std::uint8_t*>(bytes) + length);
        }
    }
    result = std::move(attributes);
    return errSecSuccess;
}

OSStatus SecretServiceItemStore::add(const SecItemQuery& query, const Bytes& data, const std::string& label,
                                     std::optional<SecAccessibility>) {
    // The Secret Service has no accessibility classes: the collection's lock
    // decides who reads an item.
    std::lock_guard lock(mutex_);
    OSStatus status = errSecSuccess;
    const ServicePtr service = connect(status, "add()");
    if (!service) return status;
    {
        // Searched first because storing under attributes that already match an item replaces that
        // item, which would turn add into an overwrite instead of errSecDuplicateItem. The inner
        // block frees the found list before storing.
        const ItemListPtr existing = search(service.get(), query, false, status, "add()");
        if (status == errSecSuccess) return errSecDuplicateItem;
        // Any other status, such as that of a locked collection, stops the add with that status.
        if (status != errSecItemNotFound) return status;
    }
    const HashTablePtr attributes = attributesOf(query);
    const ValuePtr value = valueOf(data);
    GError* raw = nullptr;
    // Stored in the default collection; the label is only a display name and plays no part in
    // matching.
    const gboolean stored = secret_password_storev_binary_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                               label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored) return statusOf(error.get(), "add()");
    return errSecSuccess;
}

OSStatus SecretServiceItemStore::update(const SecItemQuery& query, const Bytes& data) {
    std::lock_guard lock(mutex_);
    OSStatus status = errSecSuccess;
    const ServicePtr service = connect(status, "update()");
    if (!service) return status;
    const ItemListPtr items = search(service.get(), query, false, status, "update()");
    if (status != errSecSuccess) return status;
    const ValuePtr value = valueOf(data);
    GError* raw = nullptr;
    // Only the first matched item gets the new secret; its attributes and label stay as they were.
    const gboolean saved = secret_item_set_secret_sync(SECRET_ITEM(items->data), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!saved) return statusOf(error.get(), "update()");
    return errSecSuccess;
}

OSStatus SecretServiceItemStore::deleteItem(const SecItemQuery& query) {
    std::lock_guard lock(mutex_);
    OSStatus status = errSecSuccess;
    const ServicePtr service = connect(status, "deleteItem()");
    if (!service) return status;
    const HashTablePtr attributes = attributesOf(query);
    GError* raw = nullptr;
    // Removes every item matching the attributes in one call.
    const gboolean deleted = secret_service_clear_sync(service.get(), schema(), attributes.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return statusOf(error.get(), "deleteItem()");
    // With no error, a false result means nothing matched, which answers errSecItemNotFound.
    return deleted ? errSecSuccess : errSecItemNotFound;
}

}  // namespace tavo
