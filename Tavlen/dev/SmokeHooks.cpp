#include "Tavlen/dev/SmokeHooks.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/read/MainThread.h"
#include "platform/system/Bundle.h"

#include <cstdlib>

namespace tavlen::SmokeHooks {

std::optional<std::filesystem::path> cacheOverride(const std::string& bundleIdentifier,
                                                   const std::function<const char*(const char*)>& env) {
    if (!bundleIdentifier.ends_with(".pellamsmoke")) return std::nullopt;
    const char* folder = env("TAVLEN_SMOKE_CACHE_DIR");
    if (!folder || !*folder) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return ec ? std::filesystem::path(folder) : absolute;
}

std::string bundleIdentifier(bool smokeBuild) {
    std::string identifier = platform::Bundle::kIdentifier;
    if (smokeBuild) identifier += ".pellamsmoke";
    return identifier;
}

void applyCacheOverride(const std::string& bundleIdentifier) {
    if (auto folder = cacheOverride(bundleIdentifier, [](const char* n) { return std::getenv(n); }))
        OptimizedMediaStore::setRootOverride(std::move(folder));
}

void editorDidAppear(VideoEditProject& project, const DeveloperSwitches& switches, const Followers& followers) {
    // As if the files had been dropped on the editor: onto the main track.
    if (switches.smokeVideos && project.state().isEmpty()) project.importFiles(*switches.smokeVideos, false);
    // Media land later, from the import's own task: only a timeline that is still empty now
    // gets the project, and the open replaces the document when it completes.
    if (switches.smokeProject && project.state().isEmpty()) {
        const std::filesystem::path file = *switches.smokeProject;
        VideoEditProject* p = &project;
        MainThread::post(p, [p, file] { p->open(file); });
    }
    if (followers.runPreviewBench) followers.runPreviewBench(project);
    if (followers.startSmokeDriver) followers.startSmokeDriver(project);
}

std::function<void(VideoEditProject&)> editorHook(Followers followers) {
    return [followers = std::move(followers)](VideoEditProject& project) {
        editorDidAppear(project, DeveloperSwitches::fromEnvironment(), followers);
    };
}

}  // namespace tavlen::SmokeHooks
