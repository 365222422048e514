/*
 * Turns a job request into the film and render that the official checks compare. Both come from
 * the request alone, so equal requests give equal results under the defaulted comparison.
 */
#include "Tavlen/ai/cloud/film/PellamOfficialPublicFilm.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"

namespace tavlen::PellamOfficialGenerateTool {

PublicFilm publicFilm(const PellamJobRequest& request) {
    const auto kind = PellamFilm::fromRaw<PellamFilm::Render::Kind>(request.kind);
    // Checked before anything is read, since both optionals are dereferenced below.
    if (!request.film || !kind)
        throw AIToolError("An official quote requires its public film and supported render kind.");
    PublicFilm answer{*request.film, {}};
    answer.render.kind = *kind;
    answer.render.model = request.model;
    answer.render.prompt = request.prompt.value_or("");
    answer.render.params = mcpkit::JSONValue(request.params);
    answer.render.inputs = request.inputsValue();
    answer.render.context = request.film->context;
    return answer;
}

}  // namespace tavlen::PellamOfficialGenerateTool
