#pragma once
// Decodes a file's first audio track to interleaved float at a chosen rate, in mono or stereo,
// on the file's clock: frame n read after opening lies at n / rate seconds of the file, also
// when the track starts later than the file (silence is read up to its first sample).
// Not thread-safe: one instance per thread (libav threads inside). It reads a local file or
// streams an https:// address.
#include "platform/media/HttpsMediaSource.h"
#include "platform/media/MediaAsset.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform::media {

class AudioSampleReader {
public:
    struct Options {
        int sampleRate = 48000;  // 0: the source's own rate, nothing resampled
        // 1 to 64; other source channel counts are mixed with the default layout. 0: the source's
        // own channels, interleaved as they are, nothing mixed.
        int channels = 2;
        // Decoder threads; 0 lets libav choose. Callers that already decode many files side by
        // side want 1: libav's frame threads then only add a hand-off per packet.
        int decoderThreads = 0;
    };
    // Both throw MediaReadError.
    explicit AudioSampleReader(const std::filesystem::path& path) : AudioSampleReader(path, Options()) {}
    AudioSampleReader(const std::filesystem::path& path, Options options);
    // Streams the address; opening and reading wait for the network (see HttpsMediaSource).
    AudioSampleReader(const HttpsMediaSource& source, Options options);
    ~AudioSampleReader();
    AudioSampleReader(const AudioSampleReader&) = delete;
    AudioSampleReader& operator=(const AudioSampleReader&) = delete;

    // Where the track ends on the file's clock, in seconds.
    double duration() const;
    int sourceChannels() const;
    int sourceSampleRate() const;
    // The frames that read() gives: their channel count and rate.
    int outputChannels() const;
    int outputSampleRate() const;
    void seek(double seconds);  // sample-accurate: the next read starts at that time
    // Up to `frames` interleaved float frames into `out`; returns the frames written, 0 at the end.
    // Throws MediaReadError when decoding fails.
    std::size_t read(float* out, std::size_t frames);
    // The frames of silence read() has given since opening or the last seek because the track
    // had no sample yet: a reader that must tell missing sound from quiet sound counts them.
    std::int64_t leadingSilence() const;

private:
    void finishOpening();

    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace platform::media
