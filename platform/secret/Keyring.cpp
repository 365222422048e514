#include "platform/secret/Keyring.h"

#include "platform/text/Utf8.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <sys/stat.h>

// libsecret's names (SecretService, SecretItem) are global: its side lives outside our
// namespace, and takes the item's attributes as text.
namespace {

using platform::secret::SecretRead;
namespace status = platform::secret;

// Our own schema. Items are matched by the two attributes alone (not by the schema's name), so
// an item that another tool stored under the same service and account is the same item.
const SecretSchema* schema() {
    static const SecretSchema ours = {
        "com.tavlen.Tavlen.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &ours;
}

struct Names {
    const char* service;
    const char* account;
};

struct ErrorHolder {
    GError* error = nullptr;
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** out() {
        g_clear_error(&error);
        return &error;
    }
};

struct Connection {
    SecretService* service = nullptr;
    bool failed = false;  // a Secret Service answered, with an error
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (service) g_object_unref(service);
    }
};

struct ItemList {
    GList* items = nullptr;
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct Attributes {
    GHashTable* table;
    explicit Attributes(Names names)
        : table(secret_attributes_build(schema(), "service", names.service, "account", names.account, nullptr)) {}
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(table); }
};

// Whether the session has a bus to ask at all: glib would otherwise try to launch one.
bool sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Errors that say no Secret Service is there to answer (as opposed to one that answered badly).
bool meansNoService(const GError* error) {
    if (error->domain == G_IO_ERROR) return true;  // no bus to connect to
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY: return true;
        default: return false;
    }
}

// The process's connection to the Secret Service (libsecret shares one; it may be started on
// demand by the bus).
void connect(Connection& connection) {
    if (!sessionBusAddress()) return;
    ErrorHolder error;
    connection.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
    connection.failed = !connection.service && error.error && !meansNoService(error.error);
}

// The items of these attributes, locked ones included; the unlocked come first.
bool search(SecretService* service, Names names, ItemList& found) {
    Attributes attributes(names);
    ErrorHolder error;
    found.items = secret_service_search_sync(service, schema(), attributes.table, SECRET_SEARCH_ALL, nullptr,
                                             error.out());
    return error.error == nullptr;
}

// Asks the user to unlock the item's keyring. True when it is unlocked afterwards; a prompt
// dismissed, or one the desktop cannot show, leaves it locked.
bool unlockItem(SecretService* service, SecretItem* item) {
    if (!secret_item_get_locked(item)) return true;
    GList one{item, nullptr, nullptr};
    GList* unlocked = nullptr;
    ErrorHolder error;
    secret_service_unlock_sync(service, &one, nullptr, &unlocked, error.out());
    g_list_free_full(unlocked, g_object_unref);
    return !secret_item_get_locked(item);
}

SecretRead secretOf(SecretItem* item) {
    ErrorHolder error;
    if (!secret_item_load_secret_sync(item, nullptr, error.out())) return SecretRead::failed(status::kStatusServiceError);
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return SecretRead::missing();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretRead result = SecretRead::missing();
    if (bytes && length > 0 && length <= platform::secret::kMostSecretBytes) {
        std::string text(bytes, length);
        if (platform::text::utf8::isValid(text)) result = SecretRead::found(std::move(text));
    }
    secret_value_unref(value);
    return result;
}

std::optional<SecretRead> readFrom(Names names, bool allowInteraction) {
    Connection connection;
    connect(connection);
    if (!connection.service) {
        if (connection.failed) return SecretRead::failed(status::kStatusServiceError);
        return std::nullopt;
    }
    ItemList found;
    if (!search(connection.service, names, found)) return SecretRead::failed(status::kStatusServiceError);
    if (!found.items) return SecretRead::missing();
    SecretItem* first = SECRET_ITEM(found.items->data);
    if (secret_item_get_locked(first) && (!allowInteraction || !unlockItem(connection.service, first)))
        return SecretRead::needsPermission();
    return secretOf(first);
}

std::optional<std::int32_t> storeIn(Names names, const char* label, std::string_view secret) {
    Connection connection;
    connect(connection);
    if (!connection.service) return connection.failed ? std::optional<std::int32_t>(status::kStatusServiceError) : std::nullopt;
    ItemList found;
    if (!search(connection.service, names, found)) return status::kStatusServiceError;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    ErrorHolder error;
    std::int32_t outcome = 0;
    if (found.items) {
        // Only the secret changes: the item keeps the label it was made with.
        SecretItem* first = SECRET_ITEM(found.items->data);
        if (!unlockItem(connection.service, first))
            outcome = status::kStatusLocked;
        else if (!secret_item_set_secret_sync(first, value, nullptr, error.out()))
            outcome = status::kStatusServiceError;
    } else {
        Attributes attributes(names);
        if (!secret_service_store_sync(connection.service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                       label, value, nullptr, error.out()))
            outcome = error.error && error.error->domain == SECRET_ERROR && error.error->code == SECRET_ERROR_IS_LOCKED
                          ? status::kStatusLocked
                          : status::kStatusServiceError;
    }
    secret_value_unref(value);
    return outcome;
}

std::optional<std::int32_t> removeFrom(Names names) {
    Connection connection;
    connect(connection);
    if (!connection.service) return connection.failed ? std::optional<std::int32_t>(status::kStatusServiceError) : std::nullopt;
    Attributes attributes(names);
    ErrorHolder error;
    // False without an error when nothing matched: nothing to remove is success.
    secret_service_clear_sync(connection.service, schema(), attributes.table, nullptr, error.out());
    if (!error.error) return 0;
    return error.error->domain == SECRET_ERROR && error.error->code == SECRET_ERROR_IS_LOCKED
               ? status::kStatusLocked
               : status::kStatusServiceError;
}

Names namesOf(const platform::secret::SecretItem& item) { return {item.service.c_str(), item.account.c_str()}; }

}  // namespace

namespace platform::secret::Keyring {

bool available() {
    Connection connection;
    connect(connection);
    return connection.service != nullptr || connection.failed;
}

std::optional<SecretRead> read(const SecretItem& item, bool allowInteraction) {
    return readFrom(namesOf(item), allowInteraction);
}

std::optional<std::int32_t> store(const SecretItem& item, std::string_view secret) {
    return storeIn(namesOf(item), item.label.c_str(), secret);
}

std::optional<std::int32_t> remove(const SecretItem& item) { return removeFrom(namesOf(item)); }

}  // namespace platform::secret::Keyring
