#pragma once
// Plays an audio description live to the sound output (realtime) or renders it faster than
// real time into the export's mixdown (offline). Each track gets a feeder thread that decodes
// ahead and a renderer that the one real-time callback calls; where playback stands is a
// published anchor tied to the render clock.
#include "platform/audio/AudioEngineConfig.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioPublished.h"
#include "platform/audio/AudioTrackRenderer.h"
#include "platform/audio/FrameSink.h"
#include "platform/audio/MeterSlot.h"
#include "platform/audio/PlaybackAudioSource.h"
#include "platform/audio/SceneProcessing.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::audio {

struct PlaybackAnchor {
    std::int64_t position = 0;    // timeline frame
    std::int64_t sampleTime = 0;  // render-clock sample at which the timeline is at `position`
    bool playing = false;
};

// An offline render that could not run; the export must not count its audio as made.
class AudioRenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TimelineAudioEngine final : public PlaybackAudioSource {
public:
    enum class Mode { realtime, offline };

    struct RenderClock {
        std::atomic<std::int64_t> sampleTime{0};
        std::atomic<std::uint64_t> hostTime{0};  // monotonic ns; 0 until the first cycle
        std::atomic<long> quantum{0};
        std::atomic<long> underruns{0};
        void update(std::int64_t t, std::uint64_t host, long frames) {
            sampleTime.store(t, std::memory_order_relaxed);
            hostTime.store(host, std::memory_order_relaxed);
            quantum.store(frames, std::memory_order_relaxed);
        }
    };

    struct Options {
        // Realtime output; none: the default device (silent when there is none).
        std::function<std::unique_ptr<AudioOutput>()> makeOutput;
        SceneChainMaker makeSceneChain;
        // Offline block size; the buffer it needs is made before the render loop.
        long offlineBlockFrames = 4096;
    };

    TimelineAudioEngine(AudioEngineConfig config, Mode mode) : TimelineAudioEngine(std::move(config), mode, Options()) {}
    TimelineAudioEngine(AudioEngineConfig config, Mode mode, Options options);
    ~TimelineAudioEngine() override;
    TimelineAudioEngine(const TimelineAudioEngine&) = delete;
    TimelineAudioEngine& operator=(const TimelineAudioEngine&) = delete;

    Mode mode() const { return mode_; }
    const AudioEngineConfig& config() const { return config_; }

    // Realtime only: starts the output and the feeder threads; throws AudioOutputError.
    void start();
    void stop();
    bool isRunning() const;

    // Takes a new description: in place when the structure is the same (gains, fades, scenes,
    // faders, master), else every track unit is replaced.
    void apply(AudioEngineConfig config);
    void rebuild(AudioEngineConfig config) { apply(std::move(config)); }

    void play(double seconds) override;
    void seek(double seconds) override;
    void pause() override;
    double playbackPosition() const override;
    bool restartIfStopped() override;
    bool isPlaying() const override;
    std::int64_t feederPosition() const;

    void setDuckGain(float gain);
    void setMuted(bool muted);
    float outputVolume() const { return outputVolume_.load(std::memory_order_relaxed); }

    // Offline only: renders `seconds` of the mix into the sink. `cancelled` is asked once per
    // block; when it answers true the render stops and `wasCancelled` is set. Throws
    // AudioRenderError when it cannot render.
    void renderOffline(const std::function<bool()>& cancelled, bool& wasCancelled, FrameSink& sink, double seconds);

    // The meters: the master slot and each track's (meter key, slot), in track order.
    std::shared_ptr<MeterSlot> masterSlot() const { return masterSlot_; }
    std::vector<std::pair<std::string, std::shared_ptr<MeterSlot>>> trackSlots() const;
    // Called on the owner's thread whenever the track slots are replaced.
    std::function<void()> onMetersChanged;

    const RenderClock& renderClock() const { return *clock_; }
    long underruns() const { return clock_->underruns.load(std::memory_order_relaxed); }
    // The full names of the feeder threads, in track order.
    std::vector<std::string> feederThreadNames() const;

    // The one real-time callback: mixes every track for one block. Public for the offline
    // loop and for tests that drive cycles by hand.
    void renderCycle(std::int64_t sampleTime, std::uint64_t hostNanos, int frames, float* left, float* right);

    // For tests: how many sets of track units are kept alive, the current one included.
    std::size_t keptUnitSets() const { return units_.retainedCount(); }

private:
    struct Unit {
        std::shared_ptr<AudioTrackFeeder> feeder;
        std::shared_ptr<AudioTrackRenderer> renderer;
    };
    struct UnitSet {
        std::vector<Unit> units;
    };
    struct Shared;  // what the feeder threads may reach after the engine is gone

    void addUnits();
    void dropRetired();
    void startFeeders();
    void mix(std::int64_t sampleTime, std::uint64_t hostNanos, int frames, float* left, float* right);
    void publishAnchor(PlaybackAnchor a);
    void applyOutputVolume();

    Mode mode_;
    Options options_;
    AudioEngineConfig config_;
    std::shared_ptr<RenderClock> clock_ = std::make_shared<RenderClock>();
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<AudioOutput> output_;
    bool running_ = false;
    float duckGain_ = 1;
    bool muted_ = false;
    std::atomic<float> outputVolume_{1};
    std::shared_ptr<MeterSlot> masterSlot_ = std::make_shared<MeterSlot>();
    std::shared_ptr<const UnitSet> unitsOwned_;
    // Counted as each render call ends: what a call read of the units and their streams is
    // freed once it is replaced and one more call has ended.
    std::shared_ptr<EndedRenderCalls> endedCalls_ = std::make_shared<EndedRenderCalls>(0);
    AudioPublished<UnitSet> units_{endedCalls_};
    std::vector<std::shared_ptr<AudioTrackFeeder>> retired_;
    std::vector<float> trackLeft_, trackRight_;
};

}  // namespace platform::audio
