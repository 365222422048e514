#pragma once
// The project's preview engine: builds the composition of a timeline on the scheduler's worker
// and installs it into the project's clock as the player's item, its pictures rendered ahead
// by a frame queue at the size the views show them; the preview's audio follows each build.
#include "Tavlen/editor/controller/PreviewHooks.h"

#include <QPointer>

#include <memory>

namespace tavlen {

class AudioMeterEngine;
class BlackBaseVideoFactory;
class PlayerClock;
class PreviewAudioHost;
class PreviewFrameQueue;

struct CompositionPreviewEngineOptions {
    BlackBaseVideoFactory* baseVideos = nullptr;  // null: the shared one
    AudioMeterEngine* meters = nullptr;           // emptied by every installed build
};

class CompositionPreviewEngine final : public PreviewEngine {
public:
    using Options = CompositionPreviewEngineOptions;

    // `audio` may be null (a preview without sound).
    CompositionPreviewEngine(PlayerClock& clock, std::shared_ptr<PreviewAudioHost> audio, Options options = {});
    ~CompositionPreviewEngine() override;

    Build build(const TimelineState& state) override;
    Build buildWithChunks(const TimelineState& state, const OptimizedMediaCoverage::ReadyMap& chunks) override;
    void install(const TimelineState& state, const Build& build) override;

    // The frames of the build on screen; null before the first build and for an empty timeline.
    std::shared_ptr<PreviewFrameQueue> frames() const { return frames_.lock(); }
    int installs() const { return installs_; }

private:
    QPointer<PlayerClock> clock_;
    std::shared_ptr<PreviewAudioHost> audio_;
    Options options_;
    std::weak_ptr<PreviewFrameQueue> frames_;
    int installs_ = 0;
};

}  // namespace tavlen
