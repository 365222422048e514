#pragma once
// What the official path's tests build the same way: the catalogue offering the film model for
// both video kinds, a shot's official job request exactly as its plan declares it, the second
// shot anchored on the first one's last frame, a first-frame reference, and a refusal's words
// ("field: message" for a film record's).
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <filesystem>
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

// Binds every shot and starts shot 2 on the last frame of shot 1, extracted to a PNG and
// prepared as its first-frame anchor; returns that PNG.
inline std::filesystem::path anchorSecondShot(boundplan::Bench& bench) {
    bench.bindAll();
    bench.plan.shots[1].anchors = {
        bench.extractAnchor(1, FilmProductionState::Role::first, 0, FilmProductionState::SourceEdge::lastUsed)};
    return *(*boundplan::Bench::preparedSource(bench.plan.shots[1].anchors[0])["file"]).stringMember("path");
}

// The image as a first-frame reference, at its size now.
inline PellamReference firstFrameReference(const std::filesystem::path& image) {
    PellamReference first;
    first.type = "image";
    first.role = "first_frame";
    first.file = image;
    first.bytes = static_cast<double>(std::filesystem::file_size(image));
    return first;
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
