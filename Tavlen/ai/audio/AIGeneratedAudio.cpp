#include "Tavlen/ai/audio/AIGeneratedAudio.h"

#include "Tavlen/ai/audio/AIVoiceLevel.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/media/AACFileWriter.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

void writeAACAudio(const std::vector<std::vector<float>>& channels, double sampleRate, int bitRate,
                   const std::filesystem::path& destination, const std::string& what) {
    // A rate below one frame per second gives chunks of no frames: refused, never looped on.
    if (channels.empty() || !std::isfinite(sampleRate) || sampleRate < 1)
        throw AIToolError("The " + what + " came out empty.");
    try {
        platform::media::writeAACFile(channels, static_cast<int>(sampleRate), bitRate, destination);
    } catch (const std::invalid_argument&) {
        throw AIToolError("The " + what + " came out empty.");
    } catch (const platform::media::MediaWriteError& e) {
        throw AIToolError("Orvik could not write the " + what + " file " + destination.filename().string() + ": " +
                          e.what());
    }
}

std::vector<float> writeVoiceoverAudio(const std::vector<float>& samples, double sampleRate,
                                       const std::filesystem::path& destination) {
    if (samples.empty() || !(sampleRate > 0)) throw AIToolError("The voiceover came out empty.");
    auto levelled = AIVoiceLevel::level(samples, sampleRate);
    writeAACAudio({levelled}, sampleRate, voiceoverBitRate, destination, "voiceover");
    return levelled;
}

void writeSoundEffectAudio(const std::vector<std::vector<float>>& channels, double sampleRate,
                           const std::filesystem::path& destination) {
    if (channels.size() != 2 || channels[0].empty() || channels[1].size() != channels[0].size() || !(sampleRate > 0))
        throw AIToolError("The sound effect came out empty.");
    writeAACAudio(channels, sampleRate, soundEffectBitRate, destination, "sound effect");
}

}  // namespace tavlen
