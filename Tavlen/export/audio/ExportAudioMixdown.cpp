/*
 * Renders the sound of a timeline offline into a raw float file for ffmpeg and reports its
 * measured levels. render() builds the engine's configuration and hands renderBlocking() to the
 * export queue; there the engine feeds a sink that limits, meters and writes each block, so the
 * meter hears what the file holds. The end has a fixed order: pad to the wanted length, drain the
 * limiter, flush, then read the levels.
 */
#include "Tavlen/export/audio/ExportAudioMixdown.h"

#include "model/project/Localized.h"
#include "Tavlen/export/audio/ExportLoudnessMeter.h"
#include "Tavlen/export/audio/ExportPeakLimiter.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "core/media/MediaPaths.h"
#include "platform/audio/FrameSink.h"
#include "platform/audio/TimelineAudioEngine.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace tavlen::ExportAudioMixdown {
namespace {

// Samples go out with fwrite exactly as they lie in memory, while inputArguments() announces
// f32le.
static_assert(std::endian::native == std::endian::little, "the mixdown file is written little-endian");

std::string message(const std::optional<std::string>& detail) {
    std::string text = localized("Could not mix the timeline’s sound for export.");
    if (detail) text += " " + *detail;
    return text;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The consumer the engine's offline loop feeds: limit, meter, append.
class LimitingSink final : public platform::audio::FrameSink {
public:
    LimitingSink(std::FILE* handle, std::int64_t limit) : handle_(handle), limit_(limit), limiter(2, sampleRate), meter(2) {
        pending.reserve(8192 + 2 * static_cast<std::size_t>(limiter.lookahead));
    }

    std::int64_t limit() const override { return limit_; }
    std::int64_t received() const override { return received_; }
    // received_ counts frames taken in, not frames written, because the limiter holds some back. A
    // write error is not thrown into the engine's loop but kept in `failure` for renderBlocking()
    // to rethrow.
    void append(const float* samples, std::int64_t, std::int64_t frames) override {
        pending.clear();
        limiter.process(samples, frames, pending);
        received_ += frames;
        writePending();
    }

    void writePending() {
        // Nothing is pending while the look-ahead first fills. After a failure no more is written,
        // so the first error is the one reported.
        if (pending.empty() || failure) return;
        meter.process(pending.data(), static_cast<std::int64_t>(pending.size()) / 2);
        if (std::fwrite(pending.data(), sizeof(float), pending.size(), handle_) != pending.size())
            failure = std::make_exception_ptr(std::system_error(errno ? errno : EIO, std::generic_category(),
                                                                "Could not write the audio mixdown"));
    }

    // Feeds silence through the limiter in pieces of at most one second: 100000 missing frames go
    // in as 48000, 48000 and 4000. A sink that already reached the target adds nothing.
    void pad(std::int64_t target) {
        std::int64_t missing = std::min(limit_, target) - received_;
        const std::vector<float> silence(2 * static_cast<std::size_t>(sampleRate), 0.0f);
        while (missing > 0 && !failure) {
            const std::int64_t chunk = std::min<std::int64_t>(missing, sampleRate);
            pending.clear();
            limiter.process(silence.data(), chunk, pending);
            received_ += chunk;
            writePending();
            missing -= chunk;
        }
    }

    std::FILE* handle_;
    std::int64_t limit_;
    std::int64_t received_ = 0;
    std::exception_ptr failure;
    ExportPeakLimiter limiter;
    ExportLoudnessMeter meter;
    std::vector<float> pending;
};

Levels renderBlocking(const platform::audio::AudioEngineConfig& config, std::int64_t frames,
                      const std::filesystem::path& file, const ExportCancellation& cancellation) {
    std::unique_ptr<platform::audio::TimelineAudioEngine> engine;
    try {
        engine = std::make_unique<platform::audio::TimelineAudioEngine>(config,
                                                                        platform::audio::TimelineAudioEngine::Mode::offline);
    } catch (const std::exception&) {
        // Without a detail the error shows only the general message.
        throw ReadError();
    }
    // Opened after the engine exists, so a failed engine leaves no file behind.
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "wb"));
    if (!handle) throw ReadError(file.filename().string());
    LimitingSink sink(handle.get(), frames);
    bool wasCancelled = false;
    try {
        engine->renderOffline([&] { return cancellation && cancellation->isCancelled(); }, wasCancelled, sink,
                              static_cast<double>(frames) / sampleRate);
    } catch (const std::exception& e) {
        throw ReadError(std::string(e.what()));
    }
    // Tested before padding, since a cancelled render would otherwise be filled up with silence
    // like a finished one.
    if (wasCancelled) throw ExportCancelledError();
    sink.pad(frames);
    // The limiter still holds the last lookahead - 1 frames, 239 at 48 kHz. The buffer is cleared
    // first because drain() appends, and what it holds was already written.
    sink.pending.clear();
    sink.limiter.drain(sink.pending);
    sink.writePending();
    // Buffered samples may meet a full disk only now, and the closer ignores the result of fclose.
    if (!sink.failure && std::fflush(handle.get()) != 0)
        sink.failure = std::make_exception_ptr(
            std::system_error(errno ? errno : EIO, std::generic_category(), "Could not write the audio mixdown"));
    if (sink.failure) std::rethrow_exception(sink.failure);
    Levels levels;
    levels.peak = sink.limiter.inputPeak;
    levels.outputPeak = sink.limiter.outputPeak;
    levels.limitedFrames = sink.limiter.overFrames;
    // A lowest gain of 0.5 gives about 6.02 dB. The floor of 1e-9 keeps the logarithm finite.
    levels.maxReductionDB = -20 * std::log10(std::max<double>(sink.limiter.minimumGain, 1e-9));
    // Unity gain yields negative zero, which becomes plain zero here.
    if (levels.maxReductionDB <= 0) levels.maxReductionDB = 0;
    levels.loudnessLUFS = sink.meter.integratedLoudness();
    return levels;
}

}  // namespace

// The base class is initialised before the member, so message() reads the detail before it is
// moved away.
ReadError::ReadError(std::optional<std::string> d) : std::runtime_error(message(d)), detail(std::move(d)) {}

std::int64_t frameCount(double duration) {
    // NaN and infinity give 0, since converting them to an integer is undefined. A duration of 1.5
    // s gives 72000 frames.
    if (!std::isfinite(duration)) return 0;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::round(duration * sampleRate)));
}

std::optional<Levels> render(const TimelineState& state, const std::filesystem::path& file, double duration,
                             const ExportCancellation& cancellation) {
    if (cancellation) cancellation->throwIfCancelled();
    auto config = AudioEngineConfigBuild::build(state, true);
    if (config.tracks.empty()) return std::nullopt;
    const std::int64_t frames = frameCount(duration);
    // The duration is rebuilt from whole frames so that the engine and the sink agree on the end:
    // 1.00001 s becomes 48000 frames, exactly 1 s.
    config.duration = static_cast<double>(frames) / sampleRate;
    auto result = run(MediaRead::exportQueue(), [config, frames, file, cancellation] {
        return renderBlocking(config, frames, file, cancellation);
    });
    return result.get();
}

std::vector<std::string> inputArguments(const std::filesystem::path& file) {
    // The file has no header, so format, rate and channel count must match what the sink writes.
    return {"-f", "f32le", "-ar", "48000", "-ac", "2", "-i", MediaPaths::ffmpegFileArgument(file)};
}

}  // namespace tavlen::ExportAudioMixdown
