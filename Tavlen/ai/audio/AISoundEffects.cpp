#include "Tavlen/ai/audio/AISoundEffects.h"

#include "Tavlen/ai/audio/AIGeneratedAudio.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/media/read/MediaRead.h"

#include <cmath>
#include <memory>
#include <system_error>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen {

std::string AISoundEffectTool::fileName(const SoundEffectParameters& parameters) { return parameters.fileStem() + ".m4a"; }

AISoundEffectTool::Made AISoundEffectTool::makeNow(const SoundEffectParameters& parameters, const fs::path& folder) {
    const SoundEffectRender render = SoundEffectSynth::render(parameters);
    std::vector<std::vector<float>> channels = render.audio.floatChannels();
    Made made;
    made.parameters = parameters;
    made.url = folder / fileName(parameters);
    made.hitAt = render.hitAt;
    made.hitKind = render.hitKind;
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    made.seconds = static_cast<double>(frames) / sampleRate;
    // A clip's source window is at least 0.1 s long, also after a hit placed near the timeline's
    // start has cut the file's head up to the hit: a shorter effect (a click is 0.05 s) gets
    // silence after it, so that it can always be placed.
    if (frames > 0) {
        const auto least = static_cast<std::size_t>(std::ceil((render.hitAt + leastSecondsAfterHit) * sampleRate));
        if (least > frames)
            for (auto& channel : channels) channel.resize(least, 0.0f);
    }
    // The render depends on the parameters alone, so a file of this name holds this sound: it is
    // used as it is and never written again, whatever it holds now (a person may have edited it).
    // A link in the folder is not taken for a file of ours: it is replaced, its target untouched.
    std::error_code error;
    if (fs::symlink_status(made.url, error).type() == fs::file_type::regular) {
        made.reused = true;
        return made;
    }
    writeSoundEffectAudio(channels, sampleRate, made.url);
    return made;
}

void AISoundEffectTool::make(const AISoundEffectRequest& request, const fs::path& folder, std::function<void(Made)> made,
                             std::function<void(AIToolError)> failed) {
    // The system's error passes on unchanged, in the words every tool gives one.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    if (error) return failed(AIToolError("Orvik could not do that: " + error.message()));
    using Outcome = std::variant<Made, std::string>;
    runThen(
        MediaRead::analysis(),
        [parameters = request.parameters, folder]() -> Outcome {
            try {
                return makeNow(parameters, folder);
            } catch (const AIToolError& e) {
                return e.message();
            } catch (const std::exception& e) {
                return std::string("Orvik could not make the sound effect: ") + e.what();
            }
        },
        [made = std::move(made), failed = std::move(failed)](Outcome outcome) {
            if (auto* message = std::get_if<std::string>(&outcome)) return failed(AIToolError(*message));
            made(std::move(std::get<Made>(outcome)));
        });
}

}  // namespace tavlen
