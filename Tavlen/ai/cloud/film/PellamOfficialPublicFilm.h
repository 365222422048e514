#pragma once
// The film record and the effective render of an official job request: what the production
// check, the quote, the submission and the checks before posting judge the request by.
#include "Tavlen/cloud/film/PellamFilm.h"

namespace tavlen {

struct PellamJobRequest;

namespace PellamOfficialGenerateTool {

struct PublicFilm {
    PellamFilm film;
    PellamFilm::Render render;
    bool operator==(const PublicFilm&) const = default;
};

// The request's film, and a render of the request's kind, model, prompt (empty when it has
// none), params, inputs with their references, and the film's context. Throws AIToolError
// "An official quote requires its public film and supported render kind." for a request without
// a film or of another kind than "image", "text_to_video" and "image_to_video".
PublicFilm publicFilm(const PellamJobRequest& request);

}  // namespace PellamOfficialGenerateTool
}  // namespace tavlen
