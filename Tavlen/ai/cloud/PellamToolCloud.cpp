/*
 * Answers the AI tools' questions about the cloud account. The key flag, account id and recharge
 * link are read at once from the account object, while the key, the quote and the model list are
 * owed: `owe` registers the typed callback with the call workers and returns an id, and the result
 * is later handed in under that id. Key and quote run on a worker; the models come through the
 * catalogue cache. Exceptions thrown by the work become a Failure, so success and error travel the
 * same way.
 */
#include "Tavlen/ai/cloud/PellamToolCloud.h"

#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/jobs/PellamErrorText.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/media/read/MainThread.h"

#include <utility>
#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The work's value, or its error in the AI's words.
template <typename T, typename F>
std::variant<T, PellamAccount::Failure> toolCloudAttempt(F&& work) {
    try {
        // The work may return a plain T or, as readKey does, the whole variant; both convert to
        // the return type.
        return work();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        return PellamAccount::Failure{pellamErrorText(error), error};
    }
}

PellamToolCloud::Options toolCloudDefaults(PellamToolCloud::Options options) {
    if (!options.catalogCache) options.catalogCache = &PellamCatalogCache::shared();
    if (!options.keyCache) options.keyCache = &KeychainSecretCache::shared();
    if (!options.api) options.api = [] { return PellamAPI::standard(); };
    if (!options.poster) options.poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    return options;
}

}  // namespace

// options_ is declared before calls_, so the defaults are filled in and the poster is set by the
// time calls_ takes it.
PellamToolCloud::PellamToolCloud(Options options)
    : options_(toolCloudDefaults(std::move(options))), calls_(options_.poster) {}

PellamToolCloud::~PellamToolCloud() = default;

bool PellamToolCloud::hasKey() const { return options_.account && options_.account->hasKey(); }

std::optional<std::string> PellamToolCloud::accountID() const {
    if (!options_.account || !options_.account->stored()) return std::nullopt;
    // The stored answer's texts are bounded when it is read.
    const std::string& id = options_.account->stored()->me.account.id;
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<std::string> PellamToolCloud::rechargeURL() const {
    if (!options_.account || !options_.account->stored()) return std::nullopt;
    return tavlen::rechargeURL(options_.account->stored()->me.orvik.rechargeUrl);
}

template <typename T>
std::uint64_t PellamToolCloud::owe(Answer<T> done) {
    // The variant named here must match what the work puts in its std::any, since an any is read
    // back only by its exact type.
    return calls_.owe<std::variant<T, Failure>>(std::move(done));
}

PellamAPI PellamToolCloud::api() const { return options_.api(); }

void PellamToolCloud::readKey(bool fresh, Answer<std::string> done) {
    const std::uint64_t id = owe(std::move(done));
    KeychainSecretCache* cache = options_.keyCache;
    // Captures the cache pointer and the flag, not `this`, because it runs on a worker. The stop
    // token is unused, so a key read that has begun runs to its end.
    calls_.start(id, [cache, fresh](std::stop_token) -> std::any {
        return toolCloudAttempt<std::string>([&]() -> std::variant<std::string, Failure> {
            PellamKeyRead read = readPellamKey(*cache, fresh);
            if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) return Failure{problem->toolMessage()};
            std::string key = std::get<std::string>(std::move(read));
            // What the keyring holds is outside input: a stored text that is no key reads as none.
            if (!pellamKeyUsable(key)) return Failure{PellamKeyUnavailable{}.toolMessage()};
            return key;
        });
    });
}

void PellamToolCloud::quote(const PellamJobRequest& request, const std::string& key, Answer<PellamQuote> done) {
    const std::uint64_t id = owe(std::move(done));
    // The api is made on the calling thread, and the request and key are copied, since the
    // caller's references may be gone when the worker runs. The stop token goes along so that the
    // request can be told to stop.
    calls_.start(id, [api = api(), request, key](std::stop_token stop) -> std::any {
        return toolCloudAttempt<PellamQuote>([&] { return readableQuote(api.quote(request, key, stop)); });
    });
}

void PellamToolCloud::models(const std::string& key, Answer<PellamCatalog> done) {
    const std::uint64_t id = owe(std::move(done));
    PellamCatalogCache& cache = *options_.catalogCache;
    // The cache answers at once when it is fresh; the answer still comes later, through the poster.
    cache.catalog(api(), key, cache.now(), [deliver = calls_.delivery(), id](const PellamCatalogCache::Result& result) {
        // value() is called inside the attempt, so an exception from it reaches the caller as a
        // Failure.
        deliver(id, toolCloudAttempt<PellamCatalog>([&] { return result.value(); }));
    });
}

PellamQuote PellamToolCloud::readableQuote(PellamQuote quote) { return PellamQuote::readable(std::move(quote)); }

}  // namespace tavlen
