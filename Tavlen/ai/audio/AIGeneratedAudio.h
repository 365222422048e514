#pragma once
// The audio files that synthesized sound reaches the timeline as: AAC in an "m4a" file, 64 kbit/s
// mono for a voice-over line (levelled first) and 160 kbit/s stereo for a sound effect. Each
// returns once the file is complete; a failure leaves no partial file and never removes a file
// that was at the destination before. Any thread.
#include "platform/media/AACFileWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavlen {

inline constexpr int voiceoverBitRate = 64000;
inline constexpr int soundEffectBitRate = 160000;

// Throw AIToolError worded for the AI. The voice-over writer levels the samples first
// (AIVoiceLevel) and hands back what the file holds, so word times can be measured on it.
std::vector<float> writeVoiceoverAudio(const std::vector<float>& samples, double sampleRate,
                                       const std::filesystem::path& destination);
// writeVoiceoverAudio in two halves, for a line encoded while the one before it is still being
// written: the levelled line encoded in memory (any thread, no file touched), then its file. The
// encoder's failure is kept and thrown by the write, in the words writeVoiceoverAudio gives it
// (they name the file); empty sound is refused by the first half already. `parts` is how many
// pieces of the line are encoded at once (AACFileWriter; 0: as many as there are cores).
struct VoiceoverEncoding {
    std::vector<float> samples;  // levelled: what the file holds
    double sampleRate = 0;
    platform::media::AACStream stream;
    std::string failure;  // the encoder's reason, when it failed
};
VoiceoverEncoding encodeVoiceoverAudio(const std::vector<float>& samples, double sampleRate, int parts = 0);
void writeVoiceoverFile(const VoiceoverEncoding& encoding, const std::filesystem::path& destination);
void writeSoundEffectAudio(const std::vector<std::vector<float>>& channels, double sampleRate,
                           const std::filesystem::path& destination);
// With `revise`, it is asked up to `rounds` times with the file's sound as a player decodes it and
// may change `channels` (AACFileWriter); they end as the file was written from.
void writeAACAudio(std::vector<std::vector<float>>& channels, double sampleRate, int bitRate,
                   const std::filesystem::path& destination, const std::string& what,
                   platform::media::AACSearch search = platform::media::AACSearch::twoLoop, int rounds = 0,
                   const platform::media::AACRevision* revise = nullptr);

}  // namespace tavlen
