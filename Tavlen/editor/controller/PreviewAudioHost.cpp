#include "Tavlen/editor/controller/PreviewAudioHost.h"

#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <cstdlib>

namespace tavlen {

PreviewAudioHost::PreviewAudioHost(PlayerClock* clock, platform::audio::TimelineAudioEngine::Options options)
    : clock_(clock), options_(std::move(options)) {}

PreviewAudioHost::~PreviewAudioHost() { shutdown(); }

void PreviewAudioHost::apply(const TimelineState& state) {
    if (engine_) engine_->apply(AudioEngineConfigBuild::build(state));
}

void PreviewAudioHost::install(const TimelineState& state) {
    auto config = AudioEngineConfigBuild::build(state);
    if (!engine_) {
        engine_ = std::make_unique<platform::audio::TimelineAudioEngine>(std::move(config),
                                                                           platform::audio::TimelineAudioEngine::Mode::realtime,
                                                                           options_);
        engine_->onMetersChanged = [this] {
            if (onMetersChanged && engine_) onMetersChanged(*engine_);
        };
        if (std::getenv("TAVLEN_SMOKE_MUTE") != nullptr) engine_->setMuted(true);
        try {
            engine_->start();
        } catch (const platform::audio::AudioOutputError&) {
            // The clock restarts a stopped engine when playback starts and notes a failure.
        }
        if (onMetersChanged) onMetersChanged(*engine_);
    } else {
        engine_->rebuild(std::move(config));
    }
    if (clock_) clock_->attachAudioSource(engine_.get());
}

void PreviewAudioHost::shutdown() {
    if (!engine_) return;
    if (clock_) clock_->detachAudioSource();
    engine_->stop();
    engine_.reset();
}

}  // namespace tavlen
