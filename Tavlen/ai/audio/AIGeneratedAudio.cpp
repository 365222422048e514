#include "Tavlen/ai/audio/AIGeneratedAudio.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/media/AACFileWriter.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

constexpr double kVoiceTargetRMS = 0.126;
constexpr double kVoiceMostGain = 4;
constexpr double kVoiceCeiling = 0.891;
// A one-second window whose RMS is below this (about -50 dBFS) holds no speech.
constexpr double kVoiceSpeechRMS = 0.003;

}  // namespace

std::vector<float> levelVoiceover(const std::vector<float>& samples, double sampleRate) {
    std::vector<float> out(samples);
    if (out.empty() || !(sampleRate >= 1)) return out;
    const auto block = static_cast<std::size_t>(sampleRate);
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t at = 0; at < out.size(); at += block) {
        const std::size_t end = std::min(out.size(), at + block);
        double s = 0;
        for (std::size_t i = at; i < end; ++i) s += static_cast<double>(out[i]) * out[i];
        if (std::sqrt(s / static_cast<double>(end - at)) >= kVoiceSpeechRMS) {
            sum += s;
            counted += end - at;
        }
    }
    const double gain = counted > 0 && sum > 0 ? std::min(kVoiceMostGain, kVoiceTargetRMS / std::sqrt(sum / counted)) : 1.0;
    for (float& x : out) x = static_cast<float>(x * gain);
    // Limiter: one gain per block, eased linearly from the previous block's, never above the
    // block's own, so no sample passes the ceiling.
    std::vector<double> limits;
    for (std::size_t at = 0; at < out.size(); at += block) {
        float peak = 0;
        for (std::size_t i = at; i < std::min(out.size(), at + block); ++i) peak = std::max(peak, std::fabs(out[i]));
        limits.push_back(peak > kVoiceCeiling ? kVoiceCeiling / peak : 1.0);
    }
    for (std::size_t b = 0; b < limits.size(); ++b) {
        const double from = b == 0 ? limits[b] : limits[b - 1];
        const std::size_t at = b * block, end = std::min(out.size(), at + block);
        for (std::size_t i = at; i < end; ++i) {
            const double t = static_cast<double>(i - at) / static_cast<double>(block);
            out[i] = static_cast<float>(out[i] * std::min(limits[b], from + (limits[b] - from) * t));
        }
    }
    return out;
}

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
    auto levelled = levelVoiceover(samples, sampleRate);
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
