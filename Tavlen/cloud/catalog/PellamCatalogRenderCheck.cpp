/*
 * Checks a film render against the listed models: first the model itself, then every parameter
 * name, collecting all unknown names into one error. Only names are compared, not values.
 */
#include "Tavlen/cloud/catalog/PellamCatalog.h"

#include <set>

namespace tavlen {

void PellamCatalog::checkPublicRender(const PellamFilm::Render& render, const std::string& field) const {
    const PellamModel* listed = model(render.model, PellamFilm::rawValue(render.kind));
    if (!listed || listed->operation() == "remove_background")
        throw PellamFilmError(field, "Use a currently offered public model for this render kind.");
    std::set<std::string, std::less<>> allowed{"reference_image_count", "reference_video_count",
                                               "reference_video_seconds"};
    for (const auto& [name, value] : listed->params) allowed.insert(name);
    // A model that lists its durations takes a "duration"; the lists themselves are no parameter.
    if (listed->params.count("duration_values") || listed->params.count("smart_duration")) allowed.insert("duration");
    // Erased after the loop above has copied them in. A model with "resolution" and
    // "duration_values" thus accepts "resolution", "duration" and the three reference names.
    allowed.erase("duration_values");
    allowed.erase("smart_duration");
    // Params that are not an object hold no names and pass.
    std::string unknown;
    if (const auto* params = render.params.objectValue())
        for (const auto& [name, value] : *params)  // the object's names come sorted
            if (!allowed.count(name)) unknown += (unknown.empty() ? "" : ", ") + name;
    if (!unknown.empty())
        throw PellamFilmError(field + ".params", "Parameters absent from the public catalog: " + unknown + ".");
}

}  // namespace tavlen
