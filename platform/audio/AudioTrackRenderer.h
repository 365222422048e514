#pragma once
// Mixes one track's published streams on the real-time thread: ring frames shaped by each
// segment's gain curve and sound scene and by the track fader. Never locks, allocates or waits.
#include "platform/audio/AudioTrackFeeder.h"
#include "platform/audio/MeterSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

class AudioTrackRenderer {
public:
    static constexpr std::int64_t kMaxFrames = 8192;

    AudioTrackRenderer(std::shared_ptr<AudioTrackFeeder> feeder, float fader);

    // Adds the block starting at timeline frame `a` into the outputs; returns the frames the
    // rings failed to deliver.
    std::int64_t renderTrack(std::int64_t a, std::int64_t frames, float* left, float* right);
    // A cycle that plays nothing: takes notice of restarts so the feeder can refill at once.
    // True when a stream had one.
    bool idle();

    void setFader(float f) { fader_.store(f, std::memory_order_relaxed); }
    float fader() const { return fader_.load(std::memory_order_relaxed); }
    MeterSlot& meterSlot() { return *meterSlot_; }
    std::shared_ptr<MeterSlot> sharedMeterSlot() const { return meterSlot_; }
    AudioTrackFeeder& feeder() { return *feeder_; }

private:
    void applyGain(const AudioEngineConfig::Segment& segment, const GainSampler* sampler, std::int64_t s, std::int64_t k);
    void applyScene(const SceneBox& box, std::int64_t n, float* left, float* right, float f);

    std::shared_ptr<AudioTrackFeeder> feeder_;
    std::atomic<float> fader_;
    std::vector<float> scratchLeft_, scratchRight_;
    std::shared_ptr<MeterSlot> meterSlot_ = std::make_shared<MeterSlot>();
};

}  // namespace platform::audio
