#pragma once
// The pending text of one subtitle line while it is typed: the timeline keeps the cue's text
// until the draft is committed as one undoable edit.

#include "platform/system/Uuid.h"

#include <optional>
#include <string>

namespace tavlen {

struct SubtitleTextDraft {
    platform::Uuid cueID;
    std::string text;
    // The cue's text when the draft began; none when no cue had the id then.
    std::optional<std::string> baseline;
    friend bool operator==(const SubtitleTextDraft&, const SubtitleTextDraft&) = default;
};

}  // namespace tavlen
