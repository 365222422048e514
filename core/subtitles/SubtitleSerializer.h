#pragma once
// Writers of the five subtitle formats, and the plain form of cue text.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleFormat.h"

namespace tavlen::SubtitleSerializer {

// The whole file text, LF line ends. Never fails.
std::string serialize(const SubtitleDocumentModel& document, SubtitleFormat format);
// Removes ASS override blocks; "\N" and "\n" become LF, "\h" a space.
std::string plainText(std::string_view text);
// Every LF becomes "\N": the form of an ASS event text.
std::string assText(std::string_view text);
// How many cues serialize() writes for the format.
std::int64_t emittedCueCount(const SubtitleDocumentModel& document, SubtitleFormat format);

}  // namespace tavlen::SubtitleSerializer
