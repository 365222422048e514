#pragma once
// Translating subtitles again: which original cues to send, and writing the translated texts
// back into the companion while keeping links, hand edits and hidden marks consistent.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/SubtitleCompanion.h"

namespace tavlen::SubtitleRetranslation {

enum class Scope { all, missingAndStale };

using Texts = std::unordered_map<platform::Uuid, std::string>;  // by original cue id
using NewID = std::function<platform::Uuid()>;

// The original cues to translate, in document order.
std::vector<SubtitleCue> sources(Scope scope, const SubtitleDocumentModel* original, const SubtitleCompanion* companion);
// Writes `translations` into the companion's translation. `snapshot` holds each source's text
// as it was sent; `newID` names every translated cue that is created.
void apply(const Texts& translations, const Texts& snapshot, Scope scope, const SubtitleDocumentModel& original,
           SubtitleCompanion& companion, const NewID& newID);

}  // namespace tavlen::SubtitleRetranslation
