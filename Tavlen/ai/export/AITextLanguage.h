#pragma once
// The dominant language of a list of texts, named as the AI tools name it; the recogniser is
// the subtitle export's own.
#include "Tavlen/export/subtitles/SubtitleTextLanguage.h"

namespace tavlen {

inline std::optional<std::string> guessTextLanguage(const std::vector<std::string>& texts) {
    return SubtitleTextLanguage::guess(texts);
}

}  // namespace tavlen
