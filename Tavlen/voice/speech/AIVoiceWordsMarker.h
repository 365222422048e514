#pragma once
// One spoken unit of a synthesized line, as a speaking engine reports it: where the unit's text
// lies in the line and where its sound lies in the line's samples. The engines of this area make
// them; the AI's word timing (Tavlen/ai/voiceover/AIVoiceWords.h) turns them into timed words.
#include <cstdint>
#include <optional>

namespace tavlen::AIVoiceWords {

struct Marker {
    std::int64_t location = 0;  // UTF-16 offset of the unit's text in the line
    std::int64_t length = 0;    // UTF-16 length of the unit's text
    std::int64_t frame = 0;     // first sample of the unit
    std::optional<std::int64_t> endFrame;  // the sample just after the unit, when known

    bool operator==(const Marker&) const = default;
};

}  // namespace tavlen::AIVoiceWords
