#pragma once
// The application's cloud account as the AI tools see it: the key flag, the account id and the
// recharge link of the account's stored answer; the key read and the price on workers of its
// own; the catalogue through the application's one catalogue cache. Main thread. Every answer
// comes back later through the poster, once; an answer that arrives after this object is gone
// is dropped. Destroying it stops its workers and waits for them.
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamCallWorkers.h"

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class KeychainSecretCache;
class PellamCatalogCache;
class PellamCloudAccount;

class PellamToolCloud : public PellamAccount {
public:
    using Poster = std::function<void(std::function<void()>)>;

    // What is handed in outlives this object.
    struct Options {
        // The key flag and the stored answer; without one there is no key and no answer.
        PellamCloudAccount* account = nullptr;
        PellamCatalogCache* catalogCache = nullptr;  // PellamCatalogCache::shared() when none
        KeychainSecretCache* keyCache = nullptr;     // KeychainSecretCache::shared() when none
        std::function<PellamAPI()> api;              // PellamAPI::standard() when none
        Poster poster;                               // MainThread::post when none
    };

    explicit PellamToolCloud(Options options);
    // Stops the workers and waits for them; answers still on their way are dropped.
    ~PellamToolCloud() override;
    PellamToolCloud(const PellamToolCloud&) = delete;
    PellamToolCloud& operator=(const PellamToolCloud&) = delete;

    bool hasKey() const override;
    std::optional<std::string> accountID() const override;
    void readKey(bool fresh, Answer<std::string> done) override;
    void quote(const PellamJobRequest& request, const std::string& key, Answer<PellamQuote> done) override;
    void models(const std::string& key, Answer<PellamCatalog> done) override;
    std::optional<std::string> rechargeURL() const override;

    // The quote as the tools get it: typical seconds kept only when finite and not negative, the
    // credits as the service named them, for each paid tool to refuse an unusable price in its
    // own sentence.
    static PellamQuote readableQuote(PellamQuote quote);

    // Workers not yet joined (those still running and those that ended since the last call).
    std::size_t workerCount() const { return calls_.count(); }

private:
    template <typename T>
    std::uint64_t owe(Answer<T> done);
    PellamAPI api() const;

    Options options_;
    // Last: destroyed first, so its workers stop before what they were handed goes.
    PellamCallWorkers calls_;
};

}  // namespace tavlen
