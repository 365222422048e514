#pragma once
// The bound on a saved text: no text of a project (a cue's line, a text overlay, a name, a
// marker's note) holds more characters than any way in lets into one (TextLimit.h), so a
// hand-made or damaged file can't hand the preview a line that takes minutes to wrap, or the
// memory a 200 MB title takes in every undo step and answer, while every text Orvik took opens
// again whole. A longer text keeps its beginning, and the opening says so.
#include "core/coding/TextLimit.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace tavlen::SavedTextBound {

// As many characters (Unicode scalar values) as any way in takes in one text.
inline constexpr std::size_t kMostTextCharacters = TextLimit::mostCharacters;
// A file URL may spell a longest path (4,096 bytes) with every byte escaped as "%XX"; a media
// record's bookmark holds such a path in Base64.
inline constexpr std::size_t kMostURLCharacters = 3 * 4096 + 16;

// Cuts every string of `value`, saved at `place` ("media"), past its bound, in place, and gives
// one sentence per cut text naming its place ("media[0].fileName").
std::vector<std::string> cut(nlohmann::ordered_json& value, const std::string& place);
// The same for every part of a saved timeline ("textOverlays[0].text") but the film production
// plan, which is kept as stored (its evidence is a fingerprint of its text) and read by its own
// strict rules.
std::vector<std::string> cutTimeline(nlohmann::ordered_json& timeline);

}  // namespace tavlen::SavedTextBound
