#pragma once
// What the Pellam page's tests share: a real account over a key store in memory (which can say
// it is a file, or be locked until the user unlocks it), a settings store in memory, the spend
// store over it, a clock the test sets and a queue that plays the main thread; GET "me" answers
// what the test puts in `answer`, or throws `failure`.
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/tests/cloud/catalog/CatalogTestSupport.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "model/timeline/SettingsStore.h"
#include "platform/system/Uuid.h"

#include <QCoreApplication>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen::pagetest {

inline const std::string kKey = "pk_page_test_key_0123456789";

class PageKeyStore : public accounttest::MemoryKeyStore {
public:
    std::atomic<bool> inFile = false;
    // A read that may not ask the user needs permission; one that may ask unlocks the store.
    std::atomic<bool> locked = false;

    platform::secret::SecretRead read(const platform::secret::SecretItem& item, bool allowInteraction) override {
        if (locked && !allowInteraction) {
            ++reads;
            return platform::secret::SecretRead::needsPermission();
        }
        if (allowInteraction) locked = false;
        return MemoryKeyStore::read(item, allowInteraction);
    }
    platform::secret::SecretStorage storage() override {
        return inFile ? platform::secret::SecretStorage::file : platform::secret::SecretStorage::keyring;
    }
};

inline PellamMe answerFor(std::optional<std::string> email, double balance, std::optional<std::string> recharge = {}) {
    PellamMe me;
    me.account.id = "acct_page";
    me.account.email = std::move(email);
    me.credits.balance = balance;
    me.orvik.rechargeUrl = std::move(recharge);
    me.serverTime = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
    return me;
}

using accounttest::serverFailure;

struct PageRig {
    PageRig() {
        mediatest::app();
        std::filesystem::create_directories(dir);
    }
    ~PageRig() {
        account.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orvik-page-" + platform::Uuid::random().toString());
    std::shared_ptr<PageKeyStore> keys = std::make_shared<PageKeyStore>();
    KeychainSecretCache cache{KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key", "pellam-key", keys}};
    InMemorySettingsStore defaults;
    catalogtest::ManualClock clock;
    catalogtest::PostedQueue mainThread;
    PellamCatalogCache catalogCache{{clock.clock(), {}, mainThread.poster()}};
    PellamSpendStore spend{defaults};
    std::unique_ptr<PellamCloudAccount> account;

    // What GET "me" gives; read on the account's worker while the test waits.
    PellamMe answer = answerFor("ada@example.com", 12);
    std::optional<PellamFailure> failure;
    std::atomic<int> fetches = 0;

    PellamCloudAccount& make() {
        PellamCloudAccount::Options options;
        options.defaults = &defaults;
        options.keyCache = &cache;
        options.catalogCache = &catalogCache;
        options.clock = clock.clock();
        options.fetch = [this](const std::string&, std::stop_token) {
            ++fetches;
            if (failure) throw *failure;
            return answer;
        };
        options.poster = mainThread.poster();
        options.markerPath = (dir / "mcp-providers.json").string();
        account = std::make_unique<PellamCloudAccount>(std::move(options));
        return *account;
    }
    // An account that has a key and the stored answer `me`.
    PellamCloudAccount& makeWithAnswer(PellamMe me) {
        keys->put(kKey);
        defaults.setString(std::string(PellamStoredAnswer::kDefaultsKey),
                           PellamStoredAnswer{std::move(me), clock.at(0)}.encodedData());
        return make();
    }
    // Lets the running check or key save end on the "main thread", then what it queued run.
    bool finish() {
        const bool ended = mainThread.runNext();
        QCoreApplication::processEvents();
        return ended;
    }
};

}  // namespace tavlen::pagetest
