#pragma once
// A preview engine that builds and shows nothing, for inspector tests whose project needs no
// picture, and such a project: settings in memory, no video engine.

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"

#include <memory>

namespace tavlen::testing {

class NoPreviewEngine : public PreviewEngine {
public:
    Build build(const TimelineState&) override { return {}; }
    void install(const TimelineState&, const Build&) override {}
};

// `audio`, when given, stands in for the preview's running audio engine.
inline std::unique_ptr<VideoEditProject> projectWithoutPreview(std::shared_ptr<PreviewAudio> audio = nullptr) {
    ProjectServices services;
    if (audio) services.audio = std::move(audio);
    services.preview = std::make_shared<NoPreviewEngine>();
    services.settings = std::make_shared<InMemorySettingsStore>();
    services.videoEngine = [] { return std::nullopt; };
    return std::make_unique<VideoEditProject>(std::move(services));
}

}  // namespace tavlen::testing
