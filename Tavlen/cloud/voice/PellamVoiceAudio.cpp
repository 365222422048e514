#include "Tavlen/cloud/voice/PellamVoiceAudio.h"

#include "model/timeline/AIToolFailure.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

namespace tavlen::PellamVoiceAudio {

namespace {

const char* const kEmptyVoiceFile = "Pellam's voice file was empty or could not be decoded.";
const char* const kUndecodableVoiceFile = "Pellam's voice file could not be decoded.";
constexpr std::size_t kChunkFrames = 8192;

}  // namespace

PCM decode(const std::filesystem::path& file) { return decode(file, maximumFrames); }

PCM decode(const std::filesystem::path& file, std::int64_t mostFrames) {
    const std::size_t bound = static_cast<std::size_t>(std::clamp<std::int64_t>(mostFrames, 0, maximumFrames));
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw platform::media::MediaReadError("Cannot read " + file.filename().string() + ": not a regular file.");

    platform::media::AudioSampleReader::Options options;
    options.sampleRate = 0;  // the file's own rate
    options.channels = 0;    // its own channels, averaged here
    options.decoderThreads = 1;
    platform::media::AudioSampleReader reader(file, options);
    const int rate = reader.outputSampleRate();
    if (rate <= 0) throw AIToolFailure(kUndecodableVoiceFile);
    const std::size_t channels = static_cast<std::size_t>(std::max(1, reader.outputChannels()));

    PCM pcm;
    pcm.sampleRate = rate;
    // A file that states a length beyond the bound is refused before anything is decoded.
    const double stated = reader.duration() * rate;
    // (a second of slack: a stated duration is rounded).
    if (std::isfinite(stated) && stated > static_cast<double>(bound) + rate) throw AIToolFailure(kEmptyVoiceFile);
    // Room is made as samples arrive: at most twice what is already decoded, and no more than the
    // stated length while that still holds, so a header's claim alone never allocates anything.
    const std::size_t statedFrames =
        std::isfinite(stated) && stated > 0 ? static_cast<std::size_t>(std::min(std::ceil(stated), static_cast<double>(bound))) : 0;
    std::vector<float> chunk;
    try {
        chunk.resize(kChunkFrames * channels);
    } catch (const std::bad_alloc&) {
        throw AIToolFailure(kEmptyVoiceFile);
    }
    const float divisor = static_cast<float>(channels);
    for (;;) {
        const std::size_t frames = reader.read(chunk.data(), kChunkFrames);
        if (frames == 0) break;
        // The length a header states can lie: the bound holds for what is really decoded.
        const std::size_t needed = pcm.samples.size() + frames;
        if (needed > bound) throw AIToolFailure(kEmptyVoiceFile);
        try {
            if (needed > pcm.samples.capacity()) {
                std::size_t room = std::max<std::size_t>(pcm.samples.capacity() * 2, kChunkFrames * 8);
                if (statedFrames >= needed) room = std::min(room, statedFrames);
                pcm.samples.reserve(std::min(std::max(room, needed), bound));
            }
            for (std::size_t j = 0; j < frames; ++j) {
                const float* frame = chunk.data() + j * channels;
                float mean = 0;
                for (std::size_t c = 0; c < channels; ++c) mean += frame[c] / divisor;
                pcm.samples.push_back(mean);
            }
        } catch (const std::bad_alloc&) {
            throw AIToolFailure(kEmptyVoiceFile);
        }
    }
    if (pcm.samples.empty()) throw AIToolFailure(kEmptyVoiceFile);
    return pcm;
}

}  // namespace tavlen::PellamVoiceAudio
