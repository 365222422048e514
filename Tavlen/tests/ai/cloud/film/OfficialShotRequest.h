#pragma once
// What the official path's tests build the same way: the catalogue offering the film model for
// both video kinds, a shot's official job request exactly as its plan declares it, and a
// refusal's words ("field: message" for a film record's).
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <string>

namespace tavlen::testing::officialshot {

inline PellamCatalog filmCatalog() {
    return *PellamCatalog::decode(mcpkit::JSONValue::decode(R"({"models":[
        {"id":"pellam-film-1","kind":"text_to_video","params":{"mode":["frames"]}},
        {"id":"pellam-film-1","kind":"image_to_video","params":{"mode":["frames"]}}]})"));
}

// No recipe pin, seam review or ceiling: the request as quoted.
inline PellamJobRequest requestOf(const AIFilmProductionGraph::Shot& shot, const std::string& idempotencyKey) {
    PellamJobRequest request;
    request.kind = std::string(PellamFilm::rawValue(shot.render.kind));
    request.model = shot.render.model;
    if (!shot.render.prompt.empty()) request.prompt = shot.render.prompt;
    request.params = *shot.render.params.objectValue();
    for (const auto& [name, value] : *shot.render.inputs.objectValue())
        if (value.stringValue()) request.inputs[name] = *value.stringValue();
    request.film = shot.film;
    request.idempotencyKey = idempotencyKey;
    return request;
}

inline std::string describe(const std::exception_ptr& failure) {
    if (!failure) return "<none>";
    try {
        std::rethrow_exception(failure);
    } catch (const PellamFilmError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return "<unknown>";
}

}  // namespace tavlen::testing::officialshot
