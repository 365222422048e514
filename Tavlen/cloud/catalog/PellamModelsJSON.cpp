/*
 * Answers a request for the model list as JSON: it reads the key, asks the catalogue cache, and
 * wraps the models in fixed guidance and billing notes. Each step continues in the callback of the
 * one before, so `done` is moved along the chain. A missing key or a failed load becomes an
 * "available": false reply with a message. The sources can replace the key reader, the client and
 * the cache.
 */
#include "Tavlen/cloud/catalog/PellamModelsJSON.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/media/read/MediaRead.h"

#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Sent unchanged with every catalogue answer, also when a single model was asked for. The model
// ids named in it are not checked against the catalogue, so they have to be kept in step by hand.
constexpr const char* kSelectionGuidance =
    "Images: Asian people, places or cultural scenes prefer seedream5-flash; non-Asian, mixed or unclear prefer "
    "nano2. Judge the subject, not the prompt language. Video: minimax-h3, then gemini-omni-1.1-flash, veo-fast, "
    "seedance-2-pro. Only when the user explicitly wants maximum quality without cost/time limits use highest: "
    "seedance-2-5, then veo-pro. Select lip-sync by its image/audio or video/audio inputs; use image "
    "operation=remove_background for cutouts. After failure query the original job and billing. Unknown outcomes "
    "or delivery failures must recover the original operation, never regenerate. A terminal generation failure "
    "with confirmed refund/no-charge evidence may use a new operation under the current approval mode and hard "
    "budget. Read each model's input modes and limits.";
constexpr const char* kBillingNote =
    "Provider-successful generation is not refundable for download, save or import failures. Recovery reuses the "
    "original result. Unknown outcomes keep credits reserved for review; refund only after confirmed provider "
    "failure/cancellation without known provider costs.";
constexpr const char* kPriceNote =
    "Catalog prices are display only; generate_media quotes exact inputs before spending credits.";

// Only this reply has an "available" member; a catalogue answer is recognised by its "models".
JSONValue unavailable(std::string message) {
    return JSONValue::object({{"available", false}, {"message", std::move(message)}});
}

// An id that matches nothing gives an empty "models" array, not an error, and entries sharing an
// id are all returned. A catalogue without a billing policy gives a default JSON value in its
// place.
JSONValue answer(const PellamCatalog& catalog, const std::optional<std::string>& model) {
    JSONValue::Array models;
    for (const PellamModel& entry : catalog.models)
        if (!model || entry.id == *model) models.push_back(entry.jsonValue());
    return JSONValue::object({{"models", JSONValue(std::move(models))},
                              {"selection_guidance", kSelectionGuidance},
                              {"billing_policy", catalog.billingPolicy.value_or(JSONValue())},
                              {"billing_note", kBillingNote},
                              {"price_note", kPriceNote}});
}

// The application's key read, never asking the user, on a worker of its own: the keyring
// answers over the session bus. The outcome comes back on the main thread.
void readToolKey(std::function<void(PellamToolKey)> done) {
    // Static, so all key reads share the one queue and it outlives the single call.
    static OperationQueue queue("Tavlen.PellamKeyRead", 1);
    runThen(
        queue,
        [] {
            PellamKeyRead read = readPellamKey(true);
            if (auto* key = std::get_if<std::string>(&read)) return PellamToolKey{std::move(*key), {}};
            return PellamToolKey{std::nullopt, std::get<PellamKeyUnavailable>(read).toolMessage()};
        },
        std::move(done));
}

}  // namespace

// Goes through PellamJobError so that a failed catalogue request is worded as a job's request
// failure is.
std::string pellamRequestFailureText(const PellamFailure& failure) {
    return PellamJobError::request(failure).message();
}

void pellamModelsJSON(const std::optional<std::string>& model, std::function<void(JSONValue)> done,
                      PellamModelsSources sources) {
    auto readKey = sources.readKey ? std::move(sources.readKey) : readToolKey;
    readKey([model, done = std::move(done), sources = std::move(sources)](PellamToolKey key) mutable {
        // Without a key the reply is given here, before a client is made or the cache is asked.
        if (!key.key) return done(unavailable(key.message));
        // The client first: the cache made after it goes before it at exit.
        const PellamAPI api = sources.api ? sources.api() : PellamAPI::standard();
        PellamCatalogCache& cache = sources.cache ? *sources.cache : PellamCatalogCache::shared();
        // The time comes from the cache's own clock, the one that also stamps stored catalogues,
        // so both ends of the freshness test agree.
        cache.catalog(api, *key.key, cache.now(),
                      [model, done = std::move(done)](const PellamCatalogCache::Result& result) {
                          JSONValue reply;
                          try {
                              // value() throws the load's error again, which brings failed loads
                              // into the handlers below.
                              reply = answer(result.value(), model);
                          } catch (const PellamFailure& failure) {
                              reply = unavailable(pellamRequestFailureText(failure));
                          } catch (const std::exception& error) {
                              reply = unavailable(error.what());
                          }
                          // Called outside the try, so an exception from `done` is not mistaken
                          // for a failed load and answered a second time.
                          done(std::move(reply));
                      });
    });
}

}  // namespace tavlen
