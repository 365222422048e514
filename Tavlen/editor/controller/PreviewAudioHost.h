#pragma once
// A project's preview audio: one realtime timeline audio engine, created and started on the
// first preview build, given every later build's description, updated in place by audio-only
// edits, and made the playback clock's master of time.
#include "Tavlen/editor/controller/PreviewHooks.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "platform/audio/TimelineAudioEngine.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tavlen {

class PreviewAudioHost final : public PreviewAudio {
public:
    // `clock` may be null (no picture attached yet); `options` choose the output (tests use
    // the silent one).
    explicit PreviewAudioHost(PlayerClock* clock, platform::audio::TimelineAudioEngine::Options options = {});
    ~PreviewAudioHost() override;

    bool hasEngine() const override { return engine_ != nullptr; }
    // An audio-only edit: the running engine takes the new mix (gain-only when the structure
    // stayed); nothing without an engine, since the next preview build makes one.
    void apply(const TimelineState& state) override;

    // A finished preview build: creates and starts the engine the first time, rebuilds it after,
    // and attaches it to the clock.
    void install(const TimelineState& state);
    // Stops the engine and its feeders and lets it go (the preview stops or the project closes).
    void shutdown();
    void release() override { shutdown(); }
    // The engine keeps the factor across later builds' descriptions.
    void setDuckGain(float gain) override {
        if (engine_) engine_->setDuckGain(gain);
    }

    platform::audio::TimelineAudioEngine* engine() const { return engine_.get(); }
    // Called whenever the engine's meter slots change (master and tracks), for the meters.
    std::function<void(platform::audio::TimelineAudioEngine&)> onMetersChanged;

private:
    QPointer<PlayerClock> clock_;
    platform::audio::TimelineAudioEngine::Options options_;
    std::unique_ptr<platform::audio::TimelineAudioEngine> engine_;
};

}  // namespace tavlen
