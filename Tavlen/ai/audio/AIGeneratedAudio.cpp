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

// How often a line whose decoded peaks the codec lifted past the ceiling is written again, and how
// far under the ceiling each window that went past is aimed, so that one more pass is rarely needed.
constexpr int kMostRewrites = 4;
constexpr float kRewriteMargin = 0.98f;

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
            gains[k] = AIVoiceLevel::peakCeiling / peak * kRewriteMargin;
            over = true;
        }
    }
    if (!over) return std::nullopt;
    return gains;
}

}  // namespace

void writeAACAudio(std::vector<std::vector<float>>& channels, double sampleRate, int bitRate,
                   const std::filesystem::path& destination, const std::string& what, platform::media::AACSearch search,
                   int rounds, const platform::media::AACRevision* revise) {
    // A rate below one frame per second gives chunks of no frames: refused, never looped on.
    if (channels.empty() || !std::isfinite(sampleRate) || sampleRate < 1)
        throw AIToolError("The " + what + " came out empty.");
    try {
        if (revise)
            platform::media::writeAACFile(channels, static_cast<int>(sampleRate), bitRate, destination, search, rounds, *revise);
        else
            platform::media::writeAACFile(channels, static_cast<int>(sampleRate), bitRate, destination, search);
    } catch (const std::invalid_argument&) {
        throw AIToolError("The " + what + " came out empty.");
    } catch (const platform::media::MediaWriteError& e) {
        throw AIToolError("Orvik could not write the " + what + " file " + destination.filename().string() + ": " +
                          e.what());
    }
}

VoiceoverEncoding encodeVoiceoverAudio(const std::vector<float>& samples, double sampleRate, int parts) {
    if (samples.empty() || !(sampleRate > 0)) throw AIToolError("The voiceover came out empty.");
    // A rate below one frame per second gives chunks of no frames: refused, never looped on.
    if (!std::isfinite(sampleRate) || sampleRate < 1) throw AIToolError("The voiceover came out empty.");
    // The line is levelled to the ceiling, and at this rate the codec can move a peak a few tenths
    // of a dB past it once decoded. The encoded frames are decoded in memory; the windows that went
    // past the ceiling are turned down by that much and only the frames that hear them encoded
    // again, until the decoded sound stays within the ceiling. The file is written once, and the
    // samples handed back for the word times are the ones it was written from.
    std::vector<std::vector<float>> line(1);
    line.front() = AIVoiceLevel::level(samples, sampleRate);  // moved in, not copied as a list would be
    const platform::media::AACRevision turnDown = [sampleRate](std::vector<std::vector<float>>& channels,
                                                               const std::vector<std::vector<float>>& heard) {
        const auto gains = overshootGains(channels.front(), heard.front(), sampleRate);
        if (!gains) return false;
        AIVoiceLevel::applyWindowGains(channels.front(), sampleRate, *gains);
        return true;
    };
    VoiceoverEncoding encoding;
    encoding.sampleRate = sampleRate;
    try {
        encoding.stream = platform::media::encodeAAC(line, static_cast<int>(sampleRate), voiceoverBitRate, AACSearch::fast,
                                                     kMostRewrites, turnDown, parts);
    } catch (const std::invalid_argument&) {
        throw AIToolError("The voiceover came out empty.");
    } catch (const platform::media::MediaWriteError& e) {
        encoding.failure = e.what();
    }
    encoding.samples = std::move(line.front());
    return encoding;
}

void writeVoiceoverFile(const VoiceoverEncoding& encoding, const std::filesystem::path& destination) {
    const auto failed = [&](const std::string& reason) {
        return AIToolError("Orvik could not write the voiceover file " + destination.filename().string() + ": " + reason);
    };
    if (!encoding.failure.empty()) throw failed(encoding.failure);
    try {
        platform::media::writeAACFile(encoding.stream, destination);
    } catch (const std::invalid_argument&) {
        throw AIToolError("The voiceover came out empty.");
    } catch (const platform::media::MediaWriteError& e) {
        throw failed(e.what());
    }
}

std::vector<float> writeVoiceoverAudio(const std::vector<float>& samples, double sampleRate,
                                       const std::filesystem::path& destination) {
    VoiceoverEncoding encoding = encodeVoiceoverAudio(samples, sampleRate);
    writeVoiceoverFile(encoding, destination);
    return std::move(encoding.samples);
}

void writeSoundEffectAudio(const std::vector<std::vector<float>>& channels, double sampleRate,
                           const std::filesystem::path& destination) {
    if (channels.size() != 2 || channels[0].empty() || channels[1].size() != channels[0].size() || !(sampleRate > 0))
        throw AIToolError("The sound effect came out empty.");
    std::vector<std::vector<float>> sound = channels;
    writeAACAudio(sound, sampleRate, soundEffectBitRate, destination, "sound effect");
}

}  // namespace tavlen
