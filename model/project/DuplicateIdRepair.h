#pragma once
// Gives a fresh id to every saved item whose id an earlier item of the file already holds: two
// clips, looks, cues or a text and a clip under one id would each answer to it, and an edit
// or a delete by that id reached only the first. The first holder keeps the id, so whatever
// names it (a link group's partner, a plan's binding, a translation's cue) still finds the item
// it found before; the later ones are told apart from it.
#include "model/timeline/TimelineState.h"

#include <string>
#include <vector>

namespace tavlen::DuplicateIdRepair {

// One sentence per id given anew, naming the item by its saved place ("mainClips[1]") and the
// item that keeps the id. Clips, lanes, texts, shapes, looks and the cues of both subtitle tracks
// share one set of ids; a marker's id is its own within the item that holds it. A translation
// that older files kept as a mirror of the original (under its cues' ids) is split first.
std::vector<std::string> repair(TimelineState& state);

}  // namespace tavlen::DuplicateIdRepair
