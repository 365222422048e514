#pragma once
// The service's model catalogue (the answer of GET "models") and the automatic choice of a
// model for a kind of media.
#include "Tavlen/cloud/catalog/PellamGenerationAsk.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class PellamCatalog {
public:
    std::vector<PellamModel> models;  // in the answer's order
    // "billing_policy" as sent, of any JSON type; absent when the answer has none.
    std::optional<mcpkit::JSONValue> billingPolicy;

    bool operator==(const PellamCatalog&) const = default;

    // Nothing when the answer has no "models" array; elements that are no model are skipped.
    static std::optional<PellamCatalog> decode(const mcpkit::JSONValue& answer);

    std::vector<PellamModel> modelsOfKind(std::string_view kind) const;
    const PellamModel* model(std::string_view id, std::string_view kind) const;

    // Whether a paid film render asks only for what the public catalogue offers: a listed model of
    // the render's kind that is no background remover, and parameters that model declares.
    // Throws PellamFilmError at `field` (the render) or `field` + ".params".
    void checkPublicRender(const PellamFilm::Render& render, const std::string& field) const;

    // The ids the automatic choice tries, in order, for a kind and the request's image
    // context and quality words.
    static const std::vector<std::string>& preferredIDs(std::string_view kind, std::string_view imageContext,
                                                        std::string_view quality);

    // The first model of the kind that takes the request (the catalogue's own check and the
    // tool's parameter check): only the named one when `requested` is set; else music, sound
    // effects and lip-sync in catalogue order; images first try their background removers;
    // everything else only the preferred ids. Nothing when no model passes.
    std::optional<PellamModel> chooseModel(std::string_view kind, const std::optional<std::string>& requested,
                                           std::string_view imageContext, std::string_view quality,
                                           const PellamGenerationAsk& ask, const PellamReferencePlan& references,
                                           std::string_view prompt, const PellamModelChecks& checks = {}) const;
};

}  // namespace tavlen
