#pragma once
// What an automated run does when an editor is shown: load the smoke media or the smoke project
// into an empty timeline, then hand over to the preview benchmark and the smoke driver. The
// shell hands `editorHook()` to every editor; in an ordinary launch it does nothing.
#include "Tavlen/dev/DeveloperSwitches.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class VideoEditProject;

namespace SmokeHooks {

// Who runs after the media are loading: the preview benchmark, then the smoke driver. Each
// starts only when its own variable is present and keeps its own once-per-process guard, so
// later appearances reach them harmlessly. An unset entry is a runner not in this build.
struct Followers {
    std::function<void(VideoEditProject&)> runPreviewBench;
    std::function<void(VideoEditProject&)> startSmokeDriver;
};

// The optimized-media cache's folder of a smoke build (bundle identifier ending ".pellamsmoke")
// with TAVLEN_SMOKE_CACHE_DIR set and not empty (a relative one lies in the current folder);
// none in every other build.
std::optional<std::filesystem::path> cacheOverride(const std::string& bundleIdentifier,
                                                   const std::function<const char*(const char*)>& env);
// The application's bundle identifier: the smoke build's is the normal one with ".pellamsmoke".
std::string bundleIdentifier(bool smokeBuild);
// At launch, before anything touches the cache (its launch-time prune included): moves the
// optimized-media cache to that folder. Neither makes nor tests the folder.
void applyCacheOverride(const std::string& bundleIdentifier);

// One appearance of `project`'s editor, on the main thread. The import and the open run on
// their own tasks; failures become the project's notices as for any user action.
void editorDidAppear(VideoEditProject& project, const DeveloperSwitches& switches, const Followers& followers);

// The hook for the editors: reads the environment anew at every appearance.
std::function<void(VideoEditProject&)> editorHook(Followers followers = {});

}  // namespace SmokeHooks

}  // namespace tavlen
