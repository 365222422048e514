#pragma once
// One stored shot of the film production plan as every production check sees it: the stored
// record with its film and render declarations decoded. Decoded afresh on every use.
#include "Tavlen/cloud/film/PellamFilm.h"
#include "core/film/FilmProductionState.h"

namespace tavlen::AIFilmProductionGraph {

struct Shot {
    FilmProductionState::Shot record;
    PellamFilm film;
    PellamFilm::Render render;

    // Decodes the stored declarations; throws PellamFilmError (the film and render readers'
    // refusals pass through unchanged).
    static Shot decode(const FilmProductionState::Shot& record);

    // True when the render is image to video and its inputs hold a string under "image_url"
    // (first) or "last_frame_url" (last).
    bool takesFrameInput(FilmProductionState::Role role) const;

    bool operator==(const Shot&) const = default;
};

// Stored declarations larger than these are refused before parsing.
inline constexpr std::size_t maximumStoredFilmBytes = 131072;
inline constexpr std::size_t maximumStoredRenderBytes = 32768;

}  // namespace tavlen::AIFilmProductionGraph
