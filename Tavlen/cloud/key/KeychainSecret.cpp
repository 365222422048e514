/*
 * Carries one secret's reads, writes and removal to a platform secret store and translates the
 * answers into this struct's own outcomes. Each of these calls describes the item afresh from the
 * fields and picks the store again, so no key is cached here. A read reports trouble as a result
 * value, while a write or removal throws StoreError.
 */
#include "Tavlen/cloud/key/KeychainSecret.h"

#include "platform/secret/SecretStore.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"

namespace tavlen {

namespace {

platform::secret::SecretItem itemOf(const KeychainSecret& secret) {
    return {secret.service, secret.account, secret.keychainName, secret.filePath()};
}

// A secret's own backend wins over the desktop store. The reference doesn't keep a backend alive,
// so it is used only while the secret exists.
platform::secret::SecretStore& storeOf(const KeychainSecret& secret) {
    return secret.backend ? *secret.backend : *platform::secret::desktopSecretStore();
}

}  // namespace

std::string KeychainSecret::ReadResult::description() const {
    switch (kind) {
        case Kind::key: return "key (" + std::to_string(key.size()) + " bytes)";
        case Kind::failed: return "failed (" + std::to_string(status) + ")";
        case Kind::missing: return "missing";
        case Kind::needsPermission: return "needsPermission";
    }
    return "?";
}

// A status without a known text, say 5, reads "(5: unknown error)".
KeychainSecret::StoreError::StoreError(std::int32_t status)
    : status_(status),
      message_("The desktop keyring refused (" + std::to_string(status) + ": " +
               platform::secret::statusText(status).value_or("unknown error") + ").") {}

bool KeychainSecret::exists() const { return storeOf(*this).exists(itemOf(*this)); }

KeychainSecret::ReadResult KeychainSecret::read(bool allowInteraction) const {
    using Kind = platform::secret::SecretRead::Kind;
    auto answer = storeOf(*this).read(itemOf(*this), allowInteraction);
    switch (answer.kind) {
        case Kind::secret:
            // An empty stored secret counts as missing, which keeps the rule that a found key is
            // never empty.
            if (answer.secret.empty()) return ReadResult::missing();
            return ReadResult::found(std::move(answer.secret));
        case Kind::failed: return ReadResult::failed(answer.status);
        case Kind::missing: return ReadResult::missing();
        case Kind::needsPermission: return ReadResult::needsPermission();
    }
    return ReadResult::missing();
}

void KeychainSecret::store(const std::string& key) const {
    // Status 0 is the only success; any other value is thrown with its number kept.
    if (const auto status = storeOf(*this).store(itemOf(*this), key); status != 0) throw StoreError(status);
}

void KeychainSecret::remove() const {
    if (const auto status = storeOf(*this).remove(itemOf(*this)); status != 0) throw StoreError(status);
}

KeychainSecret::Storage KeychainSecret::storage() const {
    return storeOf(*this).storage() == platform::secret::SecretStorage::keyring ? Storage::keyring : Storage::file;
}

std::string KeychainSecret::storageText(Storage storage) {
    return storage == Storage::keyring
               ? "The key is kept in the desktop keyring."
               : "The key is kept in a file only you can read, as no desktop keyring answered.";
}

std::filesystem::path KeychainSecret::filePath() const {
    return platform::Places::dataHome(platform::Bundle::kIdentifier) / fileName;
}

const KeychainSecret& pellamKeySecret() {
    // The null backend sends this secret to the desktop store. The initializers follow the order
    // in which the fields are declared, so reordering those would silently swap the strings.
    static const KeychainSecret secret{std::string(platform::Bundle::kIdentifier) + ".pellam", "api-key",
                                       "Orvik Pellam API key", "pellam-key", nullptr};
    return secret;
}

}  // namespace tavlen
