#include "Tavlen/ai/audio/AIGeneratedAudio.h"

#include "Tavlen/ai/audio/AIVoiceLevel.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/media/AACFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tavlen {

namespace {

using platform::media::AACSearch;

// The ceiling the line is held under before it is encoded: 1 dB below the levelling's.
constexpr float encoderCeiling = AIVoiceLevel::peakCeiling * 0.891f;

// The limiter's gain for each 10 ms window of `samples` from the decoded `sound`: below 1 where
// the sound goes past the ceiling, by that much; none when no window does.
std::optional<std::vector<float>> overshootGains(const std::vector<float>& samples, const std::vector<float>& sound,
                                                 double sampleRate) {
    const std::size_t w = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(sampleRate * 0.01)));
    std::vector<float> gains((samples.size() + w - 1) / w, 1.0f);
    bool over = false;
    for (std::size_t k = 0; k < gains.size(); ++k) {
        float peak = 0;
        for (std::size_t i = k * w; i < std::min(sound.size(), (k + 1) * w); ++i) peak = std::max(peak, std::fabs(sound[i]));
        if (peak > AIVoiceLevel::peakCeiling) {
            gains[k] = AIVoiceLevel::peakCeiling / peak;
            over = true;
        }
    }
    if (!over) return std::nullopt;
    return gains;
}

}  // namespace

void writeAACAudio(const std::vector<std::vector<float>>& channels, double sampleRate, int bitRate,
                   const std::filesystem::path& destination, const std::string& what,
                   platform::media::AACSearch search, std::vector<std::vector<float>>* heard) {
    // A rate below one frame per second gives chunks of no frames: refused, never looped on.
    if (channels.empty() || !std::isfinite(sampleRate) || sampleRate < 1)
        throw AIToolError("The " + what + " came out empty.");
    try {
        platform::media::writeAACFile(channels, static_cast<int>(sampleRate), bitRate, destination, search, 0, heard);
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
    // At this rate the codec moves a peak by a few tenths of a dB once decoded, so the line is
    // levelled with its peaks held a dB under the ceiling and encoded once; the file's frames are
    // then decoded once to make sure. A window that still went past the ceiling is turned down by as
    // much again and the line written a second time. The samples handed back for the word times
    // are the ones the file was last written from.
    auto levelled = AIVoiceLevel::level(samples, sampleRate, encoderCeiling);
    std::vector<std::vector<float>> heard;
    writeAACAudio({levelled}, sampleRate, voiceoverBitRate, destination, "voiceover", AACSearch::fast, &heard);
    if (const auto gains = overshootGains(levelled, heard.front(), sampleRate)) {
        AIVoiceLevel::applyWindowGains(levelled, sampleRate, *gains, encoderCeiling);
        writeAACAudio({levelled}, sampleRate, voiceoverBitRate, destination, "voiceover", AACSearch::fast);
    }
    return levelled;
}

void writeSoundEffectAudio(const std::vector<std::vector<float>>& channels, double sampleRate,
                           const std::filesystem::path& destination) {
    if (channels.size() != 2 || channels[0].empty() || channels[1].size() != channels[0].size() || !(sampleRate > 0))
        throw AIToolError("The sound effect came out empty.");
    writeAACAudio(channels, sampleRate, soundEffectBitRate, destination, "sound effect");
}

}  // namespace tavlen
