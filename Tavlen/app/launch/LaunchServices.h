#pragma once
// What the launch and the quit decision ask of subsystems that live apart from the shell (the
// cloud account, the optimized-media cache, the screen recorder). Each is handed in where it
// exists; an empty entry is a subsystem that is not there, and its step does nothing.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PellamCloudAccount;
class SettingsStore;

// The screen recorder's side of quitting.
class RecorderTermination {
public:
    virtual ~RecorderTermination() = default;
    // Neither idle, finished nor failed.
    virtual bool isBusy() const = 0;
    // True: the quit may go on now (a recording being set up or counted down was abandoned).
    // False: the recorder ends its recording first and then, on the main thread, answers the
    // pending quit through `reply` (true when every project agreed to close).
    virtual bool prepareForTermination(std::function<void(bool terminate)> reply) = 0;
};

struct LaunchServices {
    // Makes the application's one cloud account over its settings; the standard account (the
    // desktop keyring, GET "me" at the service, the helper's marker) when empty.
    std::function<std::unique_ptr<PellamCloudAccount>(SettingsStore& settings)> makeCloudAccount;
    // Whether this is the smoke build, whose bundle identifier ends ".pellamsmoke";
    // SmokePellamKey::isSmokeBuild() when unset.
    std::optional<bool> smokeBuild;
    // The key a smoke run hands in; SmokePellamKey::take() when empty.
    std::function<std::optional<std::string>()> smokePellamKey;
    // Runs right after the cloud account has started.
    std::function<void()> startCloudAccount;
    // Lists what an earlier run killed at work left behind (export and burn-in work folders,
    // optimized-media temporaries) and gives the job that removes it. Listed at launch on the
    // main thread, before anything can start such work; the job runs on the media-read queue.
    std::function<std::function<void()>()> sweepWorkFolders;
    // Removes optimized media unused for `unusedDays`; runs on the media-read queue.
    std::function<void(std::chrono::system_clock::time_point now, int unusedDays)> pruneOptimizedMedia;
    RecorderTermination* recorder = nullptr;
    // Whether the primary project's preview clock plays.
    std::function<bool()> isPlaying;
};

}  // namespace tavlen
