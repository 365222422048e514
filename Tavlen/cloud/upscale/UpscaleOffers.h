#pragma once
// What the upscale panel knows of the service's side: the tiers it offers now (from the shared
// catalogue, read once) and the price of each exact request (one quote per request, kept, good
// or bad, while the panel lives). No price is ever worked out here. Main thread; the key read
// and the quotes run on workers this owns, stops and waits for; an answer that comes after it
// is gone is dropped.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamCallWorkers.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/cloud/upscale/UpscaleTier.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class PellamCatalogCache;
struct PellamJobRequest;

class UpscaleOffers : public QObject {
    Q_OBJECT
public:
    // The tier list: loading, then ready (never empty) or failed with the text the panel shows.
    struct Catalog {
        enum class Kind { loading, ready, failed };
        Kind kind = Kind::loading;
        std::vector<UpscaleTier> tiers;  // ready only
        std::string message;             // failed only

        static Catalog loading() { return {}; }
        static Catalog ready(std::vector<UpscaleTier> tiers) { return {Kind::ready, std::move(tiers), {}}; }
        static Catalog failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }
        friend bool operator==(const Catalog&, const Catalog&) = default;
    };

    // The price of one request: loading, then ready or failed, once.
    struct Quote {
        enum class Kind { loading, ready, failed };
        Kind kind = Kind::loading;
        PellamQuote quote;    // ready only
        std::string message;  // failed only

        static Quote loading() { return {}; }
        static Quote ready(PellamQuote quote) { return {Kind::ready, std::move(quote), {}}; }
        static Quote failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }
        friend bool operator==(const Quote&, const Quote&) = default;
    };

    using Poster = std::function<void(std::function<void()>)>;
    // Blocking, on a worker.
    using KeyReader = std::function<PellamKeyRead()>;

    // What is handed in outlives this object.
    struct Options {
        KeyReader readKey;                           // readPellamKey(true) when none
        PellamCatalogCache* catalogCache = nullptr;  // PellamCatalogCache::shared() when none
        Poster poster;                               // MainThread::post when none
    };

    static constexpr const char* kNoModelText = "Pellam offers no upscale model right now.";

    // Nothing is fetched yet.
    explicit UpscaleOffers(PellamAPI api, QObject* parent = nullptr);
    UpscaleOffers(PellamAPI api, Options options, QObject* parent = nullptr);
    // Stops the key read and the quotes still running and waits for them.
    ~UpscaleOffers() override;

    const Catalog& catalog() const { return catalog_; }
    const std::map<std::string, Quote>& quotes() const { return quotes_; }
    const PellamAPI& api() const { return api_; }
    // Whether the load has read the key (the key itself stays inside).
    bool hasKey() const { return key_.has_value(); }
    bool started() const { return started_; }

    // Reads the key, then the catalogue through the shared cache, once per object however often
    // it is called; catalogChanged when the list is known.
    void load();
    // The request's stored state; the first ask of a request, once the key is known, starts its
    // one fetch (quotesChanged when it is stored and when it is answered). Before the key is
    // known: loading, and nothing is stored.
    Quote quote(const PellamJobRequest& request);

    // The request's model id, "|", and the compact key-sorted JSON of its quote body: requests
    // that differ only in the idempotency key, the most credits or (for an upscale) the inputs
    // share it.
    static std::string quoteKey(const PellamJobRequest& request);

signals:
    void catalogChanged();
    void quotesChanged();

private:
    void keyRead(const PellamKeyRead& read);
    void setCatalog(Catalog catalog);
    void setQuote(const std::string& key, Quote quote);

    PellamAPI api_;
    Options options_;
    Catalog catalog_;
    std::map<std::string, Quote> quotes_;
    std::optional<std::string> key_;
    bool started_ = false;
    // Last: destroyed first, so its workers stop before what they were handed goes.
    PellamCallWorkers calls_;
};

}  // namespace tavlen
