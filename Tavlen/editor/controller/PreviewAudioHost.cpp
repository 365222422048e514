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
    if (engine_) {
        engine_->rebuild(std::move(config));
    } else {
        // An engine that cannot be made or started is not kept: the picture plays alone (a
        // busy sound device must not refuse every Play), and the next build tries again.
        std::unique_ptr<platform::audio::TimelineAudioEngine> made;
        try {
            made = std::make_unique<platform::audio::TimelineAudioEngine>(
                std::move(config), platform::audio::TimelineAudioEngine::Mode::realtime, options_);
            if (std::getenv("TAVLEN_SMOKE_MUTE") != nullptr) made->setMuted(true);
            made->start();
        } catch (const std::exception&) {
            if (made) made->stop();
            return;
        }
        engine_ = std::move(made);
        engine_->onMetersChanged = [this] {
            if (onMetersChanged && engine_) onMetersChanged(*engine_);
        };
    }
    // Every build hands the meters the engine's slots again (the build emptied them).
    if (onMetersChanged) onMetersChanged(*engine_);
    if (clock_) clock_->attachAudioSource(engine_.get());
}

void PreviewAudioHost::shutdown() {
    if (!engine_) return;
    if (clock_) clock_->detachAudioSource();
    engine_->stop();
    engine_.reset();
}

}  // namespace tavlen
