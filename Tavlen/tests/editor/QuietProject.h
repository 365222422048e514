#pragma once
// A project for the tests that drive the editor's parts without its window: the settings and
// panels the test gives, no video engine, neither magnet nor linkage; and a state set as if it
// had been loaded, with no undo step before the test's own.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavlen::testing {

inline std::unique_ptr<VideoEditProject> quietProject(
    std::shared_ptr<SettingsStore> settings = std::make_shared<InMemorySettingsStore>(),
    std::shared_ptr<FilePanels> panels = nullptr) {
    ProjectServices services;
    services.settings = std::move(settings);
    services.panels = std::move(panels);
    services.videoEngine = [] { return std::nullopt; };
    auto project = std::make_unique<VideoEditProject>(std::move(services));
    project->setMagnetEnabled(false);
    project->setLinkageEnabled(false);
    return project;
}

inline void startQuietly(VideoEditProject& project, const std::function<void(TimelineState&)>& build) {
    TimelineState s = project.state();
    build(s);
    project.setState(std::move(s));
    project.removeAllUndoActions();
}

}  // namespace tavlen::testing
