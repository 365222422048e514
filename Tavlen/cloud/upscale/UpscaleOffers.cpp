/*
 * Turns one key read into a tier list and then into prices. load() sends the key read to a worker,
 * and its answer arrives at keyRead(), which stores the key and asks the catalogue cache. quote()
 * starts a fetch only once that key is stored. Answers end in setCatalog() or setQuote(), which
 * change the stored state and emit the signals, while the workers use only copies they were given.
 */
#include "Tavlen/cloud/upscale/UpscaleOffers.h"

#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/jobs/PellamErrorText.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/media/read/MainThread.h"

#include <QPointer>

#include <exception>
#include <utility>
#include <variant>

namespace tavlen {

namespace {

// Fills each gap, so the rest of the class uses the reader, the cache and the poster without a
// null check.
UpscaleOffers::Options upscaleOffersDefaults(UpscaleOffers::Options options) {
    // Opening a panel never makes the keyring ask the user: a key that needs permission is
    // reported in words, and the settings page asks.
    if (!options.readKey) options.readKey = [] { return readPellamKey(true); };
    if (!options.catalogCache) options.catalogCache = &PellamCatalogCache::shared();
    if (!options.poster) options.poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    return options;
}

using OffersQuoteAnswer = std::variant<PellamQuote, std::string>;

}  // namespace

UpscaleOffers::UpscaleOffers(PellamAPI api, QObject* parent) : UpscaleOffers(std::move(api), Options(), parent) {}

// calls_ takes its poster from options_, not from the parameter, which has been moved from by
// then. This relies on options_ being declared before calls_.
UpscaleOffers::UpscaleOffers(PellamAPI api, Options options, QObject* parent)
    : QObject(parent),
      api_(std::move(api)),
      options_(upscaleOffersDefaults(std::move(options))),
      calls_(options_.poster) {}

UpscaleOffers::~UpscaleOffers() = default;

std::string UpscaleOffers::quoteKey(const PellamJobRequest& request) {
    return request.model + "|" + request.jsonValue().encodedString();
}

void UpscaleOffers::load() {
    // Never set back, so a load that failed is not tried again by this object.
    if (started_) return;
    started_ = true;
    // owe() names the answer's type and its handler, start() the work. The std::any must hold
    // exactly that type, which is why the catch below wraps its value in PellamKeyRead instead of
    // returning the bare alternative.
    const std::uint64_t id = calls_.owe<PellamKeyRead>([this](PellamKeyRead read) { keyRead(read); });
    calls_.start(id, [readKey = options_.readKey](std::stop_token) -> std::any {
        try {
            return readKey();
        } catch (...) {
            // The key read never throws; should it, no key is known.
            return PellamKeyRead(PellamKeyUnavailable{});
        }
    });
}

void UpscaleOffers::keyRead(const PellamKeyRead& read) {
    if (const auto* problem = std::get_if<PellamKeyUnavailable>(&read)) return setCatalog(Catalog::failed(problem->toolMessage()));
    const std::string& key = std::get<std::string>(read);
    // What the keyring holds is outside input: a stored text that is no key reads as none.
    if (!pellamKeyUsable(key)) return setCatalog(Catalog::failed(PellamKeyUnavailable{}.toolMessage()));
    // Stored before the catalogue is asked, so quotes can be fetched even if the catalogue then
    // fails.
    key_ = key;

    PellamCatalogCache& cache = *options_.catalogCache;
    // The cache outlives this object; its answer may come after the panel has gone.
    cache.catalog(api_, *key_, cache.now(), [self = QPointer<UpscaleOffers>(this)](const PellamCatalogCache::Result& result) {
        if (!self) return;
        // Whatever value() or the tier conversion throws becomes the failed text, so the list does
        // not stay at loading.
        try {
            std::vector<UpscaleTier> tiers = UpscaleTier::tiers(result.value());
            self->setCatalog(tiers.empty() ? Catalog::failed(kNoModelText) : Catalog::ready(std::move(tiers)));
        } catch (...) {
            self->setCatalog(Catalog::failed(pellamErrorText(std::current_exception())));
        }
    });
}

UpscaleOffers::Quote UpscaleOffers::quote(const PellamJobRequest& request) {
    const std::string quoteKey = UpscaleOffers::quoteKey(request);
    if (const auto found = quotes_.find(quoteKey); found != quotes_.end()) return found->second;
    // Asked again once the key is known.
    if (!key_) return Quote::loading();

    // Stored before the call starts: quotesChanged goes out here, and a listener that asks for the
    // same request again finds this entry instead of starting a second fetch.
    setQuote(quoteKey, Quote::loading());
    const std::uint64_t id = calls_.owe<OffersQuoteAnswer>([this, quoteKey](OffersQuoteAnswer answer) {
        if (auto* quote = std::get_if<PellamQuote>(&answer)) return setQuote(quoteKey, Quote::ready(std::move(*quote)));
        setQuote(quoteKey, Quote::failed(std::get<std::string>(std::move(answer))));
    });
    // The request is copied because the caller's reference may be gone before the worker runs.
    calls_.start(id, [api = api_, request, key = *key_](std::stop_token stop) -> std::any {
        try {
            // Both outcomes are wrapped in the variant, the type owe() was given; a bare quote or
            // string would be another type inside the std::any.
            return OffersQuoteAnswer(PellamQuote::checked(api.quote(request, key, stop)));
        } catch (...) {
            return OffersQuoteAnswer(pellamErrorText(std::current_exception()));
        }
    });
    return Quote::loading();
}

void UpscaleOffers::setCatalog(Catalog catalog) {
    // An equal catalogue emits nothing.
    if (catalog == catalog_) return;
    catalog_ = std::move(catalog);
    emit catalogChanged();
}

void UpscaleOffers::setQuote(const std::string& key, Quote quote) {
    // Nothing is inserted when the key exists. The first ask adds loading and signals; the answer
    // then finds that entry, differs from it, replaces it and signals again.
    const auto [entry, added] = quotes_.try_emplace(key, quote);
    if (!added) {
        if (entry->second == quote) return;
        entry->second = std::move(quote);
    }
    emit quotesChanged();
}

}  // namespace tavlen
