#pragma once
// A checked add_voiceover request: the lines with their starts, the speed, the language of the
// text, the chosen voice, the clone, the track, the subtitles and what the later steps compare
// against. A plain value, copied whole, that background work may carry.
#include "Tavlen/ai/voiceover/AIVoiceChoice.h"
#include "model/rules/TrackDropTarget.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIToolArguments;

struct VoiceoverLine {
    std::string text;              // trimmed, 1 to 1000 user-perceived characters
    std::optional<double> start;   // wished timeline start in seconds, never negative

    bool operator==(const VoiceoverLine&) const = default;

    // One entry of "lines" at its 0-based position. Throws AIToolError.
    static VoiceoverLine parse(const AIToolArguments& entry, std::size_t index);
};

// Orvik's own voices as the request finds them: the names of the installed voices (nothing
// while the model is not installed, downloading or failed), the system voices, the download's
// size as the notes name it.
struct AILocalVoices {
    std::optional<std::vector<std::string>> onDeviceVoices;
    std::vector<AISystemVoice> systemVoices;
    std::optional<std::string> packSize;
};

struct AIVoiceoverInput {
    struct Clone {
        std::filesystem::path url;  // the file whose voice is cloned
        double start = 0;           // seconds into it, at least 0
        double seconds = 10;        // the sample's length, 5 to 30

        bool operator==(const Clone&) const = default;

        // The three clone arguments; nothing when "clone_from" is absent or blank. `resolve`
        // turns the path argument into a file. Throws AIToolError.
        static std::optional<Clone> parse(const AIToolArguments& arguments,
                                          const std::function<std::filesystem::path(const std::string&)>& resolve);
    };

    std::vector<VoiceoverLine> lines;
    double speed = 1;
    std::string language = "en";
    std::optional<std::string> requestedVoice;  // the voice argument as sent
    AIVoiceChoice choice;
    std::optional<Clone> clone;
    TrackDropTarget target = TrackDropTarget::newAudioBottom();  // audio(lane) or newAudioBottom only
    bool subtitles = false;
    std::optional<int> maxLines;  // 1 or 2, only with subtitles
    std::uint64_t generation = 0;
    std::filesystem::path folder;

    bool operator==(const AIVoiceoverInput&) const = default;

    // A copy whose voice is chosen again among the local voices, with `note` after the new
    // choice's note; a cloned request refuses with the note itself. Throws AIToolError.
    AIVoiceoverInput withLocalVoice(const std::string& note, const AILocalVoices& voices) const;
};

}  // namespace tavlen
