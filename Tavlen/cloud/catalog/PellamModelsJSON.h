#pragma once
// The model list that the AI status tool hands AI clients under "generation_models": the
// catalogue's models (or the one asked for) with fixed guidance texts, or why there is none.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "mcp-kit/JSONValue.h"

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class PellamCatalogCache;
class PellamFailure;

// What the key read gives the model list: the key, or the text AI clients get instead.
struct PellamToolKey {
    std::optional<std::string> key;
    std::string message;
};

// Where the model list takes its key, client and cache from; an empty member takes the
// application's own.
struct PellamModelsSources {
    // Reads the key away from the main thread (the keyring may take a while to answer) and
    // hands the outcome back on it.
    std::function<void(std::function<void(PellamToolKey)>)> readKey;
    std::function<PellamAPI()> api;
    PellamCatalogCache* cache = nullptr;
};

// Runs on the cache's (the main) thread; `done` gets the answer there once the key is read and
// the catalogue taken from the cache or loaded. It never fails: every failure is
// {"available": false, "message": ...}.
void pellamModelsJSON(const std::optional<std::string>& model, std::function<void(mcpkit::JSONValue)> done,
                      PellamModelsSources sources = {});

// A failed request in words for AI clients, as the job runner words it.
std::string pellamRequestFailureText(const PellamFailure& failure);

}  // namespace tavlen
