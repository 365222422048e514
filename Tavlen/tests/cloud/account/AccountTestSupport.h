#pragma once
// What the account tests share: a key store in memory that can be told to refuse, and an
// account wired to it, to a settings store in memory, a clock the test sets, a queue that plays
// the main thread and a marker file in a folder of the test's own.
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "mcp-kit/MCPProvider.h"
#include "model/timeline/SettingsStore.h"
#include "platform/secret/SecretStore.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen::accounttest {

class MemoryKeyStore : public platform::secret::SecretStore {
public:
    std::optional<std::string> secret() const {
        std::lock_guard lock(mutex_);
        return secret_;
    }
    void put(std::optional<std::string> secret) {
        std::lock_guard lock(mutex_);
        secret_ = std::move(secret);
    }
    std::atomic<std::int32_t> storeStatus = 0;   // what a store answers
    std::atomic<std::int32_t> removeStatus = 0;  // what a removal answers
    std::atomic<std::int32_t> readStatus = 0;    // a read fails with it when not 0
    std::atomic<int> reads = 0;

    bool exists(const platform::secret::SecretItem&) override { return secret().has_value(); }
    platform::secret::SecretRead read(const platform::secret::SecretItem&, bool) override {
        ++reads;
        if (readStatus != 0) return platform::secret::SecretRead::failed(readStatus);
        const auto held = secret();
        return held ? platform::secret::SecretRead::found(*held) : platform::secret::SecretRead::missing();
    }
    std::int32_t store(const platform::secret::SecretItem&, std::string_view value) override {
        if (storeStatus != 0) return storeStatus;
        put(std::string(value));
        return 0;
    }
    std::int32_t remove(const platform::secret::SecretItem&) override {
        if (removeStatus != 0) return removeStatus;
        put(std::nullopt);
        return 0;
    }
    platform::secret::SecretStorage storage() override { return platform::secret::SecretStorage::keyring; }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> secret_;
};

// One account and everything it is wired to; the account is made by make() so a test can
// prepare the key store and the settings first.
struct AccountRig {
    explicit AccountRig(const std::filesystem::path& folder) : markerPath((folder / "mcp-providers.json").string()) {}

    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    KeychainSecretCache cache{KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key",
                                             "pellam-key", keys}};
    InMemorySettingsStore defaults;
    catalogtest::ManualClock clock;
    catalogtest::PostedQueue mainThread;
    PellamCatalogCache catalogCache{{clock.clock(), {}, mainThread.poster()}};
    std::string markerPath;
    std::unique_ptr<PellamCloudAccount> account;

    PellamCloudAccount& make(PellamCloudAccount::Fetch fetch) {
        PellamCloudAccount::Options options;
        options.defaults = &defaults;
        options.keyCache = &cache;
        options.catalogCache = &catalogCache;
        options.clock = clock.clock();
        options.fetch = std::move(fetch);
        options.poster = mainThread.poster();
        options.markerPath = markerPath;
        account = std::make_unique<PellamCloudAccount>(std::move(options));
        return *account;
    }
    // Lets the running check or key save end on the "main thread"; false when it hung.
    bool finish() { return mainThread.runNext(); }
    mcpkit::MCPProviderSet marker() const { return mcpkit::MCPProviderMarker::read(markerPath); }
};

// An error answer of the service with status 400.
inline PellamFailure serverFailure(const std::string& code, const std::string& message,
                                   mcpkit::JSONValue::Object fields = {}) {
    PellamServerError error;
    error.status = 400;
    error.code = code;
    error.message = message;
    error.fields = std::move(fields);
    return PellamFailure::server(std::move(error));
}

}  // namespace tavlen::accounttest
