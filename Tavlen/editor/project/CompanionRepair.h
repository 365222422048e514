#pragma once
// The two repairs every project load runs on the translation bound to the subtitle track.
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/SubtitleCompanion.h"

#include "platform/system/Uuid.h"

#include <functional>
#include <optional>

namespace tavlen::CompanionRepair {

using NewID = std::function<platform::Uuid()>;

// Translated cues whose id collides with an original cue get a fresh id (their link,
// metadata and hidden flag follow); then metadata, links and hidden flags of cues that
// exist in neither document are dropped.
void normalize(SubtitleCompanion& companion, const std::optional<SubtitleDocumentModel>& original,
               const NewID& newID = platform::Uuid::random);

// Older files stored a translation as a mirror of the original cues (same ids). Each
// mirrored cue gets a fresh id and a link to the original it mirrors; cues that mirror
// nothing are dropped, the rest renumbered, and every stale mark cleared.
void splitMirroredTranslation(SubtitleCompanion& companion, const std::optional<SubtitleDocumentModel>& original,
                              const NewID& newID = platform::Uuid::random);

}  // namespace tavlen::CompanionRepair
