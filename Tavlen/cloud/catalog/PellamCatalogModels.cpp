// GET "models": the catalogue, beside the records it fetches.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"

namespace tavlen {

namespace {
// A catalogue is a few hundred kilobytes at most; far more is no catalogue.
constexpr std::int64_t kMostCatalogBytes = 8 << 20;
}  // namespace

PellamCatalog PellamAPI::models(const std::string& key, std::stop_token stop) const {
    platform::net::HttpsRequest get = request("models", "GET", key);
    get.maxBytes = kMostCatalogBytes;
    const Answer answer = send(std::move(get), stop);
    std::optional<PellamCatalog> catalog;
    try {
        catalog = PellamCatalog::decode(mcpkit::JSONValue::decode(answer.body));
    } catch (const mcpkit::JSONError&) {
    }
    if (!catalog) throw PellamFailure::badAnswer(200);
    return std::move(*catalog);
}

}  // namespace tavlen
