/*
 * Turns the service's JSON answer into a list of models and picks one of them for a generation
 * request. A choice first narrows the list to the request's kind, then accepts a model only if it
 * passes the refusal and parameter checks. Which one is tried first depends on the request: the id
 * it names, the order of the service's answer, or a fixed preference list. When nothing passes,
 * the result is empty.
 */
#include "Tavlen/cloud/catalog/PellamCatalog.h"

namespace tavlen {

using mcpkit::JSONValue;

std::optional<PellamCatalog> PellamCatalog::decode(const JSONValue& answer) {
    const JSONValue* models = answer["models"];
    const JSONValue::Array* elements = models ? models->arrayValue() : nullptr;
    // A missing or non-array "models" fails the whole answer, while an empty array gives an empty
    // catalog. Below, an element that does not decode is skipped and the rest are kept.
    if (!elements) return std::nullopt;
    PellamCatalog catalog;
    for (const JSONValue& element : *elements)
        if (auto model = PellamModel::decode(element)) catalog.models.push_back(std::move(*model));
    if (const JSONValue* policy = answer["billing_policy"]) catalog.billingPolicy = *policy;
    return catalog;
}

std::vector<PellamModel> PellamCatalog::modelsOfKind(std::string_view kind) const {
    std::vector<PellamModel> found;
    for (const PellamModel& model : models)
        if (model.kind == kind) found.push_back(model);
    return found;
}

// The pointer leads into `models`, so it holds only while the catalog lives and that vector is
// unchanged.
const PellamModel* PellamCatalog::model(std::string_view id, std::string_view kind) const {
    for (const PellamModel& model : models)
        if (model.id == id && model.kind == kind) return &model;
    return nullptr;
}

const std::vector<std::string>& PellamCatalog::preferredIDs(std::string_view kind, std::string_view imageContext,
                                                            std::string_view quality) {
    static const std::vector<std::string> asianImages{"seedream5-flash", "nano2"};
    static const std::vector<std::string> images{"nano2", "seedream5-flash"};
    static const std::vector<std::string> highest{"seedance-2-5", "veo-pro",  "minimax-h3",
                                                  "gemini-omni-1.1-flash", "veo-fast", "seedance-2-pro"};
    static const std::vector<std::string> standard{"minimax-h3", "gemini-omni-1.1-flash", "veo-fast",
                                                   "seedance-2-pro", "seedance-2-5", "veo-pro"};
    // The context matters only for images and the quality only for other kinds; an unknown quality
    // gets the standard list.
    if (kind == "image") return imageContext == "asian" ? asianImages : images;
    return quality == "highest" ? highest : standard;
}

std::optional<PellamModel> PellamCatalog::chooseModel(std::string_view kind, const std::optional<std::string>& requested,
                                                      std::string_view imageContext, std::string_view quality,
                                                      const PellamGenerationAsk& ask,
                                                      const PellamReferencePlan& references, std::string_view prompt,
                                                      const PellamModelChecks& checks) const {
    const std::vector<PellamModel> candidates = modelsOfKind(kind);
    const auto usable = [&](const PellamModel& model) {
        // A value from either check means refused. The parameter check is optional, and without
        // one it counts as passed.
        if (model.refusal(ask, references, checks)) return false;
        return !checks.parameters || !checks.parameters(model, ask, prompt);
    };
    if (requested) {
        for (const PellamModel& model : candidates)
            if (model.id == *requested && usable(model)) return model;
        // A named model that is unknown or refused is not replaced by another.
        return std::nullopt;
    }
    if (kind == "music" || kind == "sound_effect" || kind == "lipsync") {
        for (const PellamModel& model : candidates)
            if (usable(model)) return model;
        return std::nullopt;
    }
    // Comes before the preference list, so only the usable check keeps such a model from taking an
    // image request.
    if (kind == "image")
        for (const PellamModel& model : candidates)
            if (model.operation() == "remove_background" && usable(model)) return model;
    // The ids are the outer loop, so preference beats catalog order: for "highest", if only
    // veo-fast and minimax-h3 are listed and usable, minimax-h3 wins even when listed second.
    for (const std::string& id : preferredIDs(kind, imageContext, quality))
        for (const PellamModel& model : candidates)
            if (model.id == id) {
                if (usable(model)) return model;
                break;  // only the first model of an id is looked at
            }
    // A usable model whose id is not in the list is not picked here; a request reaches it by
    // naming it.
    return std::nullopt;
}

}  // namespace tavlen
