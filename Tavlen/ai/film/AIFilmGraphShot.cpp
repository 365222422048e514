/*
 * Turns a stored shot record into its decoded form and answers whether its render takes a first or
 * last frame image.
 */
#include "Tavlen/ai/film/AIFilmGraphShot.h"

namespace tavlen::AIFilmProductionGraph {

using mcpkit::JSONValue;

Shot Shot::decode(const FilmProductionState::Shot& record) {
    // Checked before parsing, so an oversized declaration costs nothing to refuse.
    if (record.film.size() > maximumStoredFilmBytes || record.render.size() > maximumStoredRenderBytes)
        throw PellamFilmError("production", "Stored public declarations are too large.");
    PellamFilm film = PellamFilm::decode(JSONValue::decode(record.film));
    const JSONValue renderValue = JSONValue::decode(record.render);
    PellamFilm::Render render = PellamFilm::Render::decode(&renderValue, "production.render");
    // Compared after both declarations have parsed, so a malformed one is refused by its own
    // reader first.
    if (!(film.context == render.context))
        throw PellamFilmError("production.render.context", "Current render and film contexts must match.");
    return Shot{record, std::move(film), std::move(render)};
}

bool Shot::takesFrameInput(FilmProductionState::Role role) const {
    // Other render kinds answer false even when their inputs hold one of these keys.
    if (render.kind != PellamFilm::Render::Kind::imageToVideo) return false;
    const JSONValue* input = render.inputs[role == FilmProductionState::Role::first ? "image_url" : "last_frame_url"];
    // A missing key or a value that is no string counts as no frame input.
    return input && input->isString();
}

}  // namespace tavlen::AIFilmProductionGraph
