// GET "models": the catalogue, beside the records it fetches.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"

namespace tavlen {

// A body that is not JSON and JSON that decodes to no catalogue end in the same bad-answer
// failure. Whatever send throws passes through, since it runs outside the try.
PellamCatalog PellamAPI::models(const std::string& key, std::stop_token stop) const {
    const Answer answer = send(request("models", "GET", key), stop);
    std::optional<PellamCatalog> catalog;
    try {
        catalog = PellamCatalog::decode(mcpkit::JSONValue::decode(answer.body));
    } catch (const mcpkit::JSONError&) {
    }
    if (!catalog) throw PellamFailure::badAnswer(200);
    return std::move(*catalog);
}

}  // namespace tavlen
