#include "Tavlen/ai/cloud/PellamToolCloud.h"

#include "Tavlen/ai/cloud/PellamErrorText.h"
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/media/read/MainThread.h"

#include <cmath>
#include <utility>
#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The key as a request header may carry it: the service's characters only, of a pasted key's
// length at most. Anything else in the keyring is no key the tools can use.
bool toolCloudUsableKey(const std::string& key) {
    return !key.empty() && key.size() <= kMostPastedKeyBytes && !keyHasInvalidCharacter(key);
}

// The work's value, or its error in the AI's words.
template <typename T, typename F>
std::variant<T, PellamAccount::Failure> toolCloudAttempt(F&& work) {
    try {
        return work();
    } catch (...) {
        return PellamAccount::Failure{pellamErrorText(std::current_exception())};
    }
}

}  // namespace

PellamToolCloud::PellamToolCloud(Options options) : options_(std::move(options)) {
    if (!options_.catalogCache) options_.catalogCache = &PellamCatalogCache::shared();
    if (!options_.keyCache) options_.keyCache = &KeychainSecretCache::shared();
    if (!options_.api) options_.api = [] { return PellamAPI::standard(); };
    if (!options_.poster) options_.poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
}

PellamToolCloud::~PellamToolCloud() {
    // Answers already posted find nothing to answer.
    owed_.reset();
    for (Worker& worker : workers_) worker.thread.request_stop();
    for (Worker& worker : workers_) worker.thread.join();
}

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
    const std::uint64_t id = owed_->next++;
    owed_->answers.emplace(id, [done = std::move(done)](std::any& answer) {
        done(std::move(*std::any_cast<std::variant<T, Failure>>(&answer)));
    });
    return id;
}

void PellamToolCloud::deliver(const Poster& poster, const std::weak_ptr<Owed>& owed, std::uint64_t id,
                              std::any answer) {
    poster([owed, id, answer = std::move(answer)]() mutable {
        const std::shared_ptr<Owed> alive = owed.lock();
        if (!alive) return;
        const auto found = alive->answers.find(id);
        if (found == alive->answers.end()) return;
        const std::function<void(std::any&)> done = std::move(found->second);
        alive->answers.erase(found);
        done(answer);
    });
}

void PellamToolCloud::reap() {
    workers_.remove_if([](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
}

void PellamToolCloud::startWorker(std::uint64_t id, std::function<std::any(std::stop_token)> work) {
    reap();
    Worker& worker = workers_.emplace_back();
    worker.thread = std::jthread([work = std::move(work), poster = options_.poster, owed = std::weak_ptr<Owed>(owed_),
                                  id, finished = worker.finished](std::stop_token stop) {
        std::any answer = work(stop);
        // Stopped: this object is going away and answers nobody.
        if (!stop.stop_requested()) deliver(poster, owed, id, std::move(answer));
        finished->store(true);
    });
}

PellamAPI PellamToolCloud::api() const { return options_.api(); }

void PellamToolCloud::readKey(bool fresh, Answer<std::string> done) {
    const std::uint64_t id = owe(std::move(done));
    KeychainSecretCache* cache = options_.keyCache;
    startWorker(id, [cache, fresh](std::stop_token) -> std::any {
        return toolCloudAttempt<std::string>([&]() -> std::variant<std::string, Failure> {
            PellamKeyRead read = readPellamKey(*cache, fresh);
            if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) return Failure{problem->toolMessage()};
            std::string key = std::get<std::string>(std::move(read));
            // What the keyring holds is outside input: a stored text that is no key reads as none.
            if (!toolCloudUsableKey(key)) return Failure{PellamKeyUnavailable{}.toolMessage()};
            return key;
        });
    });
}

void PellamToolCloud::quote(const PellamJobRequest& request, const std::string& key, Answer<PellamQuote> done) {
    const std::uint64_t id = owe(std::move(done));
    startWorker(id, [api = api(), request, key](std::stop_token stop) -> std::any {
        return toolCloudAttempt<PellamQuote>([&] { return checkedQuote(api.quote(request, key, stop)); });
    });
}

void PellamToolCloud::models(const std::string& key, Answer<PellamCatalog> done) {
    const std::uint64_t id = owe(std::move(done));
    PellamCatalogCache& cache = *options_.catalogCache;
    // The cache answers at once when it is fresh; the answer still comes later, through the poster.
    cache.catalog(api(), key, cache.now(),
                  [poster = options_.poster, owed = std::weak_ptr<Owed>(owed_), id](const PellamCatalogCache::Result& result) {
                      if (owed.expired()) return;
                      deliver(poster, owed, id,
                              toolCloudAttempt<PellamCatalog>([&] { return result.value(); }));
                  });
}

void PellamToolCloud::catalog(const std::string& key, Answer<JSONValue> done) {
    models(key, [done = std::move(done)](std::variant<PellamCatalog, Failure> answer) {
        if (auto* failure = std::get_if<Failure>(&answer)) return done(std::move(*failure));
        done(catalogJSON(std::get<PellamCatalog>(answer)));
    });
}

JSONValue PellamToolCloud::catalogJSON(const PellamCatalog& catalog) {
    JSONValue::Array models;
    models.reserve(catalog.models.size());
    for (const PellamModel& model : catalog.models) models.emplace_back(model.metadata);
    JSONValue::Object object;
    object.emplace("models", JSONValue(std::move(models)));
    if (catalog.billingPolicy) object.emplace("billing_policy", *catalog.billingPolicy);
    return JSONValue(std::move(object));
}

PellamQuote PellamToolCloud::checkedQuote(PellamQuote quote) {
    if (!std::isfinite(quote.credits) || quote.credits < 0) throw PellamFailure::badAnswer(200);
    if (quote.typicalSeconds && !(std::isfinite(*quote.typicalSeconds) && *quote.typicalSeconds >= 0))
        quote.typicalSeconds.reset();
    return quote;
}

}  // namespace tavlen
