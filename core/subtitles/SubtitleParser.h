#pragma once
// Readers of the five subtitle formats. Lenient: they skip what they cannot use.
#include <string_view>

#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleFormat.h"

namespace tavlen::SubtitleParser {

// `text` is the decoded file; `filename` (may be empty) gives the title. Never fails.
SubtitleDocumentModel parse(std::string_view text, SubtitleFormat format,
                            std::string_view filename);

}  // namespace tavlen::SubtitleParser
