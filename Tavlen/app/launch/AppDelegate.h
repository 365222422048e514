// The application's launch: the launch sequence, the single instance, launch services and the watchdog.
#pragma once
// The application's launch sequence, the files handed over to it, the quit decision, the
// termination, and Copy, Cut and Paste that no focused view took. It keeps no state of its own
// beyond what it started (the bridge, the cloud account and its refresh timer); every decision
// reads the shared objects.
#include "Tavlen/ai/ui/AIActivitySources.h"
#include "Tavlen/app/launch/LaunchServices.h"

#include <QMetaObject>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace tavlen {

class AIAccessStore;
class AIBridgeService;
class AIReadGrants;
class CloudTasksActivity;
class PellamCloudAccount;
class PellamFollowUps;
class PellamSpendStore;
class UpscaleApplicationJobs;
class SettingsStore;
class OpenProjects;
struct ProjectServices;
class UpscaleJobList;
struct UpscaleJobServices;
class VideoEditProject;
class ScreenRecordingCoordinator;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class QuitReply { terminateNow, cancel, terminateLater };

    explicit AppDelegate(OpenProjects& registry, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The subsystems the launch and the quit ask; set before didFinishLaunching().
    void setLaunchServices(LaunchServices services) { services_ = std::move(services); }
    // The application's one screen recorder; while it is busy the AI tools neither open, create
    // nor close projects. Handed in before the launch finishes.
    void setScreenRecorder(ScreenRecordingCoordinator* recorder) { recorder_ = recorder; }

    // In order: the smoke-test cache folder, the cloud account (made first, as the AI settings
    // read it), the one upscale job list (handed to the editor's upscale activity and the AI),
    // the bridge server, the watchdog (unless TAVLEN_STALL_LOG is "0"), the account's start with
    // its refresh triggers (each activation, an hourly timer), then the optimized-media prune on
    // the media-read queue, which the launch does not wait for.
    void didFinishLaunching();
    // The bridge stops, the account's triggers end and its running check is waited for.
    void willTerminate();
    // The first project file of the list opens; without one, movies and subtitles go to the
    // burn-in tool, movies alone to the compress tool; other files are ignored.
    void openFiles(const std::vector<std::filesystem::path>& files);
    // Beside the primary while an AI client works on it, else into the primary.
    void openProjectFile(const std::filesystem::path& file);
    // terminateLater: the recorder is ending a recording and answers through `later` (true to
    // quit) once it has settled and every project agreed to close.
    QuitReply quitDecision(std::function<void(bool terminate)> later = {});
    // "section=<tool> playing=<bool>"
    std::string stallContext() const;
    // Every project's playback clock writes its notes to the stall log, also when
    // TAVLEN_STALL_LOG keeps the watchdog from starting. Set before the first project is made.
    static void handClockNotesToStallLog(ProjectServices& services);

    // The key project window's project, else the primary.
    VideoEditProject& commandTarget();
    bool routesEditCommands();
    void performCopy();
    void performCut();
    void performPaste();
    // Edit ▸ Delete: the command target's editor deletes its selection.
    void performDelete();

    static bool isProjectFile(const std::filesystem::path& file);
    // What the AI activity views read, once the launch has made the bridge; nothing before.
    AIActivitySources aiActivity() const;
    // The bridge's permission mode and read grants, for the Settings window; none before the launch.
    AIAccessStore* aiAccess() const;
    AIReadGrants* aiReadGrants() const;
    // The cloud account and the daily credit budget, for the Settings window; none before the launch.
    PellamCloudAccount* cloudAccount() const { return account_.get(); }
    PellamSpendStore* spendStore() const { return spendStore_.get(); }
    // Where the cloud jobs that could not be stopped are followed; ended at quit.
    PellamFollowUps& cloudFollowUps() const { return *followUps_; }
    // The application's one list of upscale jobs and the cloud task list over it and the
    // generation activity; none before the launch.
    UpscaleJobList* upscaleJobs() const { return upscaleJobs_.get(); }
    CloudTasksActivity* cloudTasks() const { return cloudTasks_.get(); }

private:
    void startCloudAccount();

    OpenProjects& registry_;
    std::unique_ptr<SettingsStore> aiSettings_;  // what AI tools read and write of the settings
    // The process's one daily credit budget, over the same settings; outlives the bridge.
    std::unique_ptr<PellamSpendStore> spendStore_;
    std::unique_ptr<PellamCloudAccount> account_;
    std::unique_ptr<PellamFollowUps> followUps_;
    // Made after the spend store, which their jobs count on; the task list outlives the bridge.
    std::unique_ptr<UpscaleJobServices> upscaleServices_;
    std::unique_ptr<UpscaleJobList> upscaleJobs_;
    std::unique_ptr<CloudTasksActivity> cloudTasks_;
    // The inspector's upscale host over the list; gone first.
    std::unique_ptr<UpscaleApplicationJobs> upscaleHosting_;
    QTimer* accountTimer_ = nullptr;  // the account's hourly refresh; a child of the delegate
    QMetaObject::Connection accountActivation_;
    std::unique_ptr<AIBridgeService> bridge_;
    LaunchServices services_;
    ScreenRecordingCoordinator* recorder_ = nullptr;
    bool watchdogStarted_ = false;
};

}  // namespace tavlen
