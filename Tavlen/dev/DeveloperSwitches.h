#pragma once
// The environment variables that turn an ordinary launch into an automated run, as the start-up
// hooks read them. Each one acts in one place:
//
//   TAVLEN_SMOKE_CACHE_DIR   at launch, smoke builds only: the optimized-media cache's folder
//   TAVLEN_SMOKE_VIDEO       when an editor appears: media files imported into an empty timeline
//   TAVLEN_SMOKE_PROJECT     when an editor appears: a project file opened into an empty timeline
//   TAVLEN_BENCH_OUT         presence: the preview benchmark runs (its result file); counters on
//   TAVLEN_BENCH_MEDIA, TAVLEN_BENCH_SCENARIO   read by the benchmark itself
//   TAVLEN_SMOKE_SCRIPT      presence: the smoke driver runs that script; counters on
//   TAVLEN_SMOKE_OUT         read by the smoke driver itself
//   TAVLEN_SMOKE_MUTE        the preview plays silently (the preview's clock and audio read it)
//
// A path variable is "set" when it is present and not empty; the two run switches count by
// their presence alone, an empty value included. With none of them present nothing changes.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

struct DeveloperSwitches {
    // TAVLEN_SMOKE_VIDEO split at every ":", empty pieces dropped, in order; relative pieces are
    // taken from the current folder. Set but made only of colons: an empty list.
    std::optional<std::vector<std::filesystem::path>> smokeVideos;
    // TAVLEN_SMOKE_PROJECT, relative to the current folder when it is relative.
    std::optional<std::filesystem::path> smokeProject;
    bool benchmark = false;    // TAVLEN_BENCH_OUT present
    bool smokeScript = false;  // TAVLEN_SMOKE_SCRIPT present

    // `env` answers a variable's value, or null when it is absent.
    static DeveloperSwitches read(const std::function<const char*(const char*)>& env,
                                  const std::filesystem::path& currentFolder);
    static DeveloperSwitches fromEnvironment();

    bool operator==(const DeveloperSwitches&) const = default;
};

}  // namespace tavlen
