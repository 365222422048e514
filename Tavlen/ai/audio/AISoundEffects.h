#pragma once
// The AI's synthesized sound effects: one m4a file per set of parameters in the AI's
// "Sound Effects" folder, rendered off the main thread, kept and used again by later requests
// with the same parameters, and the hit inside it that the caller places on the timeline.
#include "Tavlen/ai/audio/AISoundEffectRequest.h"
#include "Tavlen/tools/soundeffects/SoundEffectSynth.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace tavlen {

class AIToolError;

struct AISoundEffectTool {
    struct Made {
        SoundEffectParameters parameters;
        std::filesystem::path url;
        double hitAt = 0;  // seconds from the file's start to the hit
        SoundEffectRender::HitKind hitKind{};
        double seconds = 0;  // rendered frames / 48000
        bool reused = false;  // the file was there and was not written again
    };

    static constexpr int sampleRate = 48000;
    // What a file holds after the hit at least: a clip's shortest source window and a margin.
    static constexpr double leastSecondsAfterHit = 0.11;

    // The file's name: the parameters' stem and ".m4a".
    static std::string fileName(const SoundEffectParameters& parameters);
    // Renders the effect (followed by silence up to leastSecondsAfterHit past its hit), then
    // keeps the file of its name in `folder` when one is there, whatever it holds, else writes
    // it under a temporary name moved into place (a link at the name is replaced). Blocking, any thread. Throws AIToolError with the
    // writer's message.
    static Made makeNow(const SoundEffectParameters& parameters, const std::filesystem::path& folder);
    // Main thread: creates `folder` with its parents, then makes the effect on the analysis
    // read queue and hands the result back on the main thread to exactly one of the two.
    static void make(const AISoundEffectRequest& request, const std::filesystem::path& folder,
                     std::function<void(Made)> made, std::function<void(AIToolError)> failed);
};

}  // namespace tavlen
