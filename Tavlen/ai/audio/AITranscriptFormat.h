#pragma once
// The transcribe answer once transcripts are at hand: clips in time order with their timed
// sentences (and words on request), cut at a sentence to stay within a character budget, with
// where to continue. Pure functions.
#include "core/tracks/SpeechTranscript.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::AITranscriptFormat {

struct Clip {
    std::optional<std::string> id;     // short id; none for a file
    std::optional<std::string> track;  // none for a file, or a clip not found
    std::string name;
    double start = 0;
    double end = 0;
    std::vector<SpeechTranscript::Sentence> sentences;  // words in timeline seconds
};

inline constexpr const char* note =
    "Times are timeline seconds (seconds in the file when you gave a file). To cut, pass sentence or word times to "
    "cut_speech as keep or remove ranges. Word times are estimates, 0.1-0.3 s off around pauses: cut_speech moves cuts "
    "on speech into the real pause, and listen shows exact silences.";

// Characters are user-perceived characters; a sentence costs its text + 40, and with words
// each word its text + 24. The first sentence that qualifies is always answered.
mcpkit::JSONValue render(std::vector<Clip> clips, const std::string& language, std::optional<double> from,
                         std::optional<double> to, bool words, std::int64_t maxCharacters);
mcpkit::JSONValue::Object clipJSON(const Clip& clip, mcpkit::JSONValue::Array sentences);
mcpkit::JSONValue::Object sentenceJSON(const SpeechTranscript::Sentence& sentence, const std::string& text, bool words);

}  // namespace tavlen::AITranscriptFormat
