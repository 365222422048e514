#pragma once
// The text field of an ASS "Dialogue" line: hard breaks, font runs and the spoken-word highlight.
#include <optional>
#include <string>
#include <vector>

#include "core/subtitles/SubtitleFontOverride.h"
#include "core/subtitles/SubtitleTextRange.h"

namespace tavlen {

struct SubtitleWordHighlight;

namespace SubtitleASSText {

// Invalid ranges are skipped; lit ranges count only with a highlight. Override blocks already in
// the text are copied unchanged. Never fails.
std::string text(const std::string& text, const std::optional<SubtitleWordHighlight>& highlight,
                 const std::vector<SubtitleTextRange>& lit,
                 const std::vector<SubtitleFontOverride>& fonts);

}  // namespace SubtitleASSText
}  // namespace tavlen
