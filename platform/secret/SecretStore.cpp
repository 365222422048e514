#include "platform/secret/SecretStore.h"

#include "platform/secret/Keyring.h"
#include "platform/secret/SecretFile.h"

namespace platform::secret {

std::optional<std::string> statusText(std::int32_t status) {
    switch (status) {
        case kStatusServiceError: return "the Secret Service answered with an error";
        case kStatusLocked: return "the keyring stayed locked";
        case kStatusFileUnreadable: return "the key file could not be read";
        case kStatusFileUnwritable: return "the key file could not be written";
        case kStatusFileRefused: return "the key file is not a regular file of this user, or too large for a key";
        default: return std::nullopt;
    }
}

namespace {

// The keyring when a Secret Service answers, the item's file when none does. A file that a
// session without a keyring left still gives its secret while the keyring has none, so the key
// is not lost when the keyring turns up; the next store moves it into the keyring.
class DesktopSecretStore final : public SecretStore {
public:
    // Exactly when a read without asking would give the secret: a key behind a locked keyring
    // counts as absent, and a file left from before counts only while the keyring has none.
    bool exists(const SecretItem& item) override { return read(item, false).kind == SecretRead::Kind::secret; }

    SecretRead read(const SecretItem& item, bool allowInteraction) override {
        auto answer = Keyring::read(item, allowInteraction);
        if (answer && answer->kind != SecretRead::Kind::missing) return *answer;
        const SecretRead fromFile = SecretFile::read(item.fallbackFile);
        // With a keyring there, a file that can't be read is as good as none.
        if (answer && fromFile.kind != SecretRead::Kind::secret) return *answer;
        return fromFile;
    }

    std::int32_t store(const SecretItem& item, std::string_view secret) override {
        if (auto answer = Keyring::store(item, secret)) {
            // Once the keyring holds the secret, no copy of it stays in a file.
            if (*answer == 0) SecretFile::remove(item.fallbackFile);
            return *answer;
        }
        return SecretFile::store(item.fallbackFile, secret);
    }

    std::int32_t remove(const SecretItem& item) override {
        const std::int32_t fromFile = SecretFile::remove(item.fallbackFile);
        if (auto answer = Keyring::remove(item); answer && *answer != 0) return *answer;
        return fromFile;
    }

    SecretStorage storage() override { return Keyring::available() ? SecretStorage::keyring : SecretStorage::file; }
};

}  // namespace

std::shared_ptr<SecretStore> desktopSecretStore() {
    static const std::shared_ptr<SecretStore> store = std::make_shared<DesktopSecretStore>();
    return store;
}

}  // namespace platform::secret
