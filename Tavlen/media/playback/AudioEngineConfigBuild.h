#pragma once
// Turns a timeline into the description the audio engine plays: one track for the main track,
// one per overlay lane and audio lane with sound, each a list of clip segments with their gain
// automation and sound scene. A pure function of the state; it never fails.
#include "model/timeline/GainTable.h"
#include "model/timeline/TimelineState.h"
#include "platform/audio/AudioEngineConfig.h"

#include <optional>

namespace tavlen {

// A clip's gain table as the engine's real-time gain lookup.
class GainTableSampler final : public platform::audio::GainSampler {
public:
    explicit GainTableSampler(GainTable::Sampler sampler) : sampler_(std::move(sampler)) {}
    float value(double seconds) const override { return sampler_.value(seconds); }
    const GainTable::Sampler& sampler() const { return sampler_; }

private:
    GainTable::Sampler sampler_;
};

namespace AudioEngineConfigBuild {

// `compensate`: compute the scenes' loudness compensation (every caller but the film
// production's evidence asks for it).
platform::audio::AudioEngineConfig build(const TimelineState& state, bool compensate = true);

// The segment of one clip starting at `start` with the fades decided for it; none when the
// clip has 0.01 s of source media or less.
std::optional<platform::audio::AudioEngineConfig::Segment> segment(const EditClip& clip, double start, double fadeIn,
                                                                   double fadeOut, bool compensate);

// A clip's own fades fitted into its length.
std::pair<double, double> ownFades(const EditClip& clip);

// The scene as the engine takes it (the kind as its index in declared order).
platform::audio::SceneSettings sceneSettings(const SoundScene& scene);

}  // namespace AudioEngineConfigBuild

}  // namespace tavlen
