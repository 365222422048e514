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
        bool reused = false;  // the file was there and right, and was not written again
    };

    static constexpr int sampleRate = 48000;
    // A file that differs from a render by more than one AAC frame is not that render.
    static constexpr std::size_t framesTolerance = 1024;
    // What a file holds after the hit at least: a clip's shortest source window and a margin.
    static constexpr double leastSecondsAfterHit = 0.11;

    // The file's name: the parameters' stem and ".m4a".
    static std::string fileName(const SoundEffectParameters& parameters);
    // Whether `file` can stand for a render of `frames` sample frames: it decodes as AAC,
    // stereo, 48 kHz, to that length within one AAC frame.
    static bool fileHolds(const std::filesystem::path& file, std::size_t frames);
    // Renders the effect (followed by silence up to leastSecondsAfterHit past its hit), then
    // keeps the file in `folder` when it holds that sound, else writes it (again) under a
    // temporary name moved into place. Blocking, any thread. Throws AIToolError with the
    // writer's message.
    static Made makeNow(const SoundEffectParameters& parameters, const std::filesystem::path& folder);
    // Main thread: creates `folder` with its parents, then makes the effect on the analysis
    // read queue and hands the result back on the main thread to exactly one of the two.
    static void make(const AISoundEffectRequest& request, const std::filesystem::path& folder,
                     std::function<void(Made)> made, std::function<void(AIToolError)> failed);
};

}  // namespace tavlen
