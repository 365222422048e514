#include "Tavlen/ai/AIBridgeService.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/bridge/AIBridgeServer.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/files/AIFolderTool.h"
#include "Tavlen/ai/project/AIJobTools.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/project/AIProjectTools.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/project/AIViewTools.h"
#include "Tavlen/ai/bridge/AIWorkQueue.h"
#include "Tavlen/ai/files/AIFileTools.h"
#include "Tavlen/ai/export/AIBatchTools.h"
#include "Tavlen/ai/export/AIExportTools.h"
#include "Tavlen/ai/recipes/AIRecipeTools.h"
#include "Tavlen/ai/perception/AILookTool.h"
#include "Tavlen/ai/clip/AIClipEditTools.h"
#include "Tavlen/ai/timeline/AITimelineTools.h"
#include "Tavlen/ai/overlays/AIOverlayTools.h"
#include "Tavlen/ai/clip/AIClipTools.h"
#include "Tavlen/ai/audio/AIListenTool.h"
#include "Tavlen/ai/inspect/AIInspectTool.h"
#include "Tavlen/ai/audio/AIAudioLibraryTools.h"
#include "Tavlen/ai/audio/AIBeatCutTool.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "Tavlen/ai/audio/AITranscribeTool.h"
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"
#include "Tavlen/ai/upscale/AIUpscaleTool.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/PellamSpendBudget.h"
#include "Tavlen/ai/cloud/PellamToolCloud.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/jobs/PellamPendingSettler.h"
#include "Tavlen/ai/cloud/PellamLeftGenerations.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "platform/system/FreeMemory.h"
#include "platform/system/Places.h"

#include <QTimer>

namespace tavlen {

namespace {

// The router and the tools live on the main thread; the server hands calls to them there.
class AIBridge : public AIBridgeService {
public:
    AIBridge(OpenProjects& registry, std::function<std::optional<double>()> watchdogStuckSeconds, AIAppSettings settings,
             ScreenRecordingCoordinator* recorder)
        : registry_(registry),
          store_(settings.store ? *settings.store : memoryStore_),
          ownSpend_(settings.spend ? nullptr : std::make_unique<PellamSpendStore>(store_)),
          access_(store_),
          grants_(store_.stringListValue(AIReadGrants::storageKey).value_or(std::vector<std::string>{}),
                  platform::Places::home(),
                  [this](const std::vector<std::string>& paths) { store_.setStringList(AIReadGrants::storageKey, paths); }),
          toolCloud_(settings.account ? makeToolCloud(*settings.account) : nullptr),
          spend_(settings.spend ? settings.spend : ownSpend_.get()),
          upscaleJobs_(settings.upscaleJobs),
          followUps_(settings.followUps),
          cloudTasks_(settings.cloudTasks),
          workspace_(grants_, access_, confirmations_, settings.textInEveryLanguage),
          sessions_(registry, router_.ownership(), jobs_, workspace_),
          tools_(registry, jobs_, sessions_),
          views_(registry, session_),
          queue_(jobs_),
          jobTools_(jobs_, queue_),
          folderTool_(registry, workspace_),
          lookTool_(LookServices{&workspace_, &registry, &jobs_, &queue_}),
          fileTools_(registry, workspace_, access_, confirmations_),
          timelineTools_(registry, session_, workspace_),
          clipEditTools_(registry, session_, workspace_),
          overlayTools_(registry, session_),
          clipTools_(registry, session_),
          exportTools_(registry, jobs_, queue_, workspace_),
          batchTools_(jobs_, workspace_),
          listenTool_(registry, workspace_),
          inspectTool_(registry, workspace_, jobs_),
          transcribeTool_(registry, workspace_, jobs_, queue_),
          speechCutTool_(registry, session_),
          beatCutTool_(registry, session_),
          subtitleTools_(registry, jobs_, queue_, workspace_, session_),
          voiceoverTools_(registry, session_, workspace_, jobs_),
          upscaleTool_(registry, session_, workspace_, jobs_, sessions_, access_, confirmations_),
          generateTool_(registry, workspace_, jobs_, access_, confirmations_),
          settingsTools_(withStore(std::move(settings), store_, ownSpend_.get()), access_, grants_, confirmations_),
          server_(
              [this](const mcpkit::MCPBridge::Request& request, std::function<bool()> onStart, AIToolRouter::Reply reply) {
                  router_.handleToolCall(request, std::move(onStart), std::move(reply));
              },
              options(std::move(watchdogStuckSeconds))) {
        tools_.install(router_);
        memoryIdle_.setSingleShot(true);
        memoryIdle_.setInterval(1000);
        QObject::connect(&memoryIdle_, &QTimer::timeout, [] { platform::returnFreeMemory(); });
        // A place the user agreed to write is remembered once the call that asked ended well.
        router_.setCallEnded([this](const AIToolRouter::Call& call, bool succeeded) {
            workspace_.settleGrants(call.arguments, succeeded);
            memoryIdle_.start();
        });
        tools_.setViews(&views_);
        tools_.setSession(&session_);
        tools_.setRecorder(recorder);
        if (recorder) {
            session_.setScreenRecordingBusy([recorder] { return recorder->isBusy(); });
            installScreenRecording(*recorder);
        }
        tools_.setCloudTasks(cloudTasks_);
        tools_.setQueuePosition([this](const std::string& id) { return queue_.position(id); });
        sessions_.setClaimObserver([this](const std::string& id, const std::string& session) {
            views_.adoptSessionView(id, session);
        });
        views_.install(router_);
        jobTools_.install(router_);
        // AI exports wait while the exporter works, also on the user's own export.
        queue_.setEngineTest(AIWorkQueue::Lane::exportVideo, [] { return !VideoEditExporter::shared().isExporting(); });
        settingsTools_.install(router_);
        folderTool_.install(router_);
        fileTools_.install(router_);
        exportTools_.install(router_);
        batchTools_.install(router_);
        recipeTools_.install(router_);
        lookTool_.install(router_);
        timelineTools_.install(router_);
        clipEditTools_.install(router_);
        overlayTools_.install(router_);
        overlayTools_.setRecorder(recorder);
        clipEditTools_.setRounds(&router_.rounds());
        clipTools_.install(router_);
        listenTool_.install(router_);
        inspectTool_.install(router_);
        transcribeTool_.install(router_);
        speechCutTool_.install(router_);
        beatCutTool_.install(router_);
        audioLibraryTools_.install(router_);
        subtitleTools_.install(router_);
        voiceoverTools_.install(router_);
        voiceoverTools_.setRounds(&router_.rounds());
        voiceoverTools_.setCommitted([this](const AICallContext& context, AIToolResult result) {
            return committedVoiceover(context, std::move(result));
        });
        installGeneration();
        installCloudVoiceover();
        installUpscale();
        // AI transcriptions and translations wait while the user's own run holds the engine.
        queue_.setEngineTest(AIWorkQueue::Lane::transcription, [] { return !TranscriptionTask::shared().isBusy(); });
        queue_.setEngineTest(AIWorkQueue::Lane::translation,
                             [] { return !TranslationJobCoordinator::shared().isBusy(); });
        // A project that leaves the open set is no session's any more; the registry asks how
        // recently its AI owner worked on it before it lets the user close it quietly.
        router_.rounds().setJobCanceller([this](const std::string& id) { jobs_.cancelJobs(id); });
        registry.setAIRelease([this](const VideoEditProject& project) {
            sessions_.release(project);
            router_.rounds().forget(registry_.shortID(project));
            session_.forgetProject(registry_.shortID(project));
            workspace_.forgetProject(registry_.shortID(project));
        });
        registry.setAIActivity([this](const VideoEditProject& project) { return sessions_.secondsSinceOwnerCalled(project); });
        registry.setAIWorkspaceBase([this](const VideoEditProject& project) { return workspace_.baseFolder(&project, std::nullopt); });
    }
    ~AIBridge() override {
        server_.stop();
        stopVoiceoverRuns();
        registry_.setAIRelease({});
        registry_.setAIActivity({});
        registry_.setAIWorkspaceBase({});
    }
    void start() override { server_.start(); }
    void stop() override { server_.stop(); }
    AIActivitySources activity() override {
        return {&registry_, &session_, &router_.rounds(), &jobs_, &queue_, &sessions_};
    }
    AIAccessStore* accessStore() override { return &access_; }
    AIReadGrants* readGrants() override { return &grants_; }

private:
    // generate_media and get_status's cloud part. Without the application's cloud account (tests)
    // the tool answers that it is not available.
    void installGeneration() {
        generateTool_.install(router_);
        tools_.setCloudStatus([this] { return generateTool_.pellamStatusJSON(); });
        if (!toolCloud_ || !spend_) return;
        PellamGenerationServices& s = generationServices_;
        s.jobs = &jobs_;
        s.workspace = &workspace_;
        s.grants = &grants_;
        s.projects = &registry_;
        s.spend = spend_;
        s.activity = &PellamGenerationActivity::shared();
        s.post = [](std::function<void()> work) { MainThread::post(std::move(work)); };
        s.readKey = [] { return readPellamKey(true); };
        s.api = [] { return PellamAPI::standard(); };
        s.rechargeURL = [cloud = toolCloud_.get()] { return cloud->rechargeURL(); };
        s.followUps = followUps_;
        generateTool_.setCloud(toolCloud_.get(), spend_, &s);
        generateTool_.setRunStart(AIGenerateMediaTool::generationRunStart(s));
        leftGenerations_ = std::make_unique<PellamLeftGenerations>(jobs_, *s.activity);
        s.left = leftGenerations_.get();
        pendingSettler_ = std::make_unique<PellamPendingSettler>(*spend_, s.api, s.readKey, s.post);
        // The holds of upscales and voice-overs are found again by their own tools.
        const auto generation = [](const std::string& key) {
            return !key.starts_with("upscale:") && !key.starts_with("voiceover:");
        };
        PellamLeftGenerations* left = leftGenerations_.get();
        pendingSettler_->onFinished = [left, generation](const std::string& key, const DailySpendLedger::PendingHold& hold) {
            if (generation(key)) left->show(key, hold);
        };
        pendingSettler_->onFollowing = [left, generation](const std::string& key,
                                                          const DailySpendLedger::PendingHold& hold) {
            if (generation(key)) left->showFollowing(key, hold);
        };
        pendingSettler_->onUnreachable = [left](const std::string& key, const PellamFailure& failure) {
            left->unreachable(key, failure);
        };
        pendingSettler_->onRunning = [left](const std::string& key, const PellamJobStatus& status) {
            left->running(key, status);
        };
        pendingSettler_->onEnded = [left](const std::string& key, PellamPendingSettler::Ending ending,
                                          const std::string& message, const std::optional<PellamJobError>& error) {
            left->ended(key, ending, message, error);
        };
        pendingSettler_->start();
    }

    // What follows an AI voice-over edit: the round's change count, the save of a never-saved project.
    AIToolResult committedVoiceover(const AICallContext& context, AIToolResult result) {
        if (!context.projectID) return result;
        router_.rounds().round(*context.projectID).countChange();
        return saveIfNeverSaved(context, std::move(result));
    }

    // The save of the call's project when it was never saved ("project_saved_to" or "warning").
    AIToolResult saveIfNeverSaved(const AICallContext& context, AIToolResult result) {
        VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
        return project ? sessions_.saveIfNeverSaved(*project, std::move(result), context) : result;
    }

    // add_voiceover's cloud voices on the application's account and spend store. Without them
    // (tests) a cloud voice is refused and every voice-over is local.
    void installCloudVoiceover() {
        if (!toolCloud_ || !spend_) return;
        PellamVoiceoverEnvironment& e = voiceoverEnvironment_;
        e.jobs = &jobs_;
        e.workspace = &workspace_;
        e.grants = &grants_;
        e.projects = &registry_;
        e.spend = spend_;
        e.activity = &PellamGenerationActivity::shared();
        e.tools = &voiceoverTools_;
        e.rounds = &router_.rounds();
        e.access = &access_;
        e.confirmations = &confirmations_;
        e.rechargeURL = [cloud = toolCloud_.get()] { return cloud->rechargeURL(); };
        // The run raises the round's count itself; this is the save of a never-saved project.
        e.saveIfNeverSaved = [this](const AICallContext& context, AIToolResult result) {
            return saveIfNeverSaved(context, std::move(result));
        };
        voiceoverTools_.setCloud(&e, [cloud = toolCloud_.get()] { return cloud->hasKey(); });
    }

    // A voice-over run still at work uses the tools, the session and the workspace from its
    // worker's main-thread steps: it is stopped and waited for while they all still exist,
    // before the members go in their order (the tools before the job registry).
    void stopVoiceoverRuns() {
        for (const std::shared_ptr<AIJobs::Job>& job : jobs_.runningJobs()) {
            if (job->kind != AIJobs::Kind::voiceover) continue;
            if (job->cancelAction) job->cancelAction();
            job->keeps.reset();
        }
    }

    // upscale_clip on the generate tool's cloud account, the application's spend store and its
    // one upscale job list. Without them (tests) the tool answers as without a key.
    void installUpscale() {
        upscaleTool_.install(router_);
        upscaleTool_.setRounds(&router_.rounds());
        if (!toolCloud_ || !spend_ || !upscaleJobs_) return;
        upscaleBudget_ = std::make_unique<PellamSpendBudget>(*spend_);
        upscaleTool_.setCloud(AIUpscaleCloud{*toolCloud_, *upscaleBudget_, upscalePipeline_, *upscaleJobs_});
    }

    // record_screen and get_status's recording part, on the application's recorder.
    void installScreenRecording(ScreenRecordingCoordinator& recorder) {
        recording_ = std::make_unique<AIScreenRecordingServices>(recorder, jobs_, workspace_, access_, confirmations_);
        recording_->rounds = &router_.rounds();
        recording_->session = &session_;
        recording_->projectSessions = &sessions_;
        tools_.setScreenRecordingJob([this] {
            AIScreenRecordingTool::StatusJob status;
            if (const auto& current = recording_->current; current && current->isRunning())
                status.runningJobID = current->job()->id;
            if (auto leftover = AIScreenRecordingJob::unfinishedRecordingStatus(*recording_))
                status.leftover = mcpkit::JSONValue(std::move(*leftover));
            return status;
        });
        router_.setBody(mcpkit::MCPToolName::recordScreen,
                        [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                            // Stop and keep or discard touch no project; the main one adopts then.
                            VideoEditProject* project =
                                context.projectID ? registry_.project(*context.projectID) : &registry_.primary();
                            if (!project) project = &registry_.primary();
                            if (!screen_) screen_ = makeSystemAIScreenSystem();
                            AIScreenRecordingTool::run(call.arguments, *project, {*recording_, *screen_}, context,
                                                       std::move(done));
                        });
    }

    static AIBridgeServer::Options options(std::function<std::optional<double>()> stuck) {
        AIBridgeServer::Options result;
        result.watchdogStuckSeconds = std::move(stuck);
        return result;
    }
    static std::unique_ptr<PellamToolCloud> makeToolCloud(PellamCloudAccount& account) {
        PellamToolCloud::Options options;
        options.account = &account;
        return std::make_unique<PellamToolCloud>(std::move(options));
    }

    static AIAppSettings withStore(AIAppSettings settings, SettingsStore& store, PellamSpendStore* spend) {
        settings.store = &store;
        if (!settings.spend) settings.spend = spend;
        return settings;
    }

    OpenProjects& registry_;
    InMemorySettingsStore memoryStore_;
    SettingsStore& store_;
    // Only when the application handed in no spend store (tests): one over the settings above.
    std::unique_ptr<PellamSpendStore> ownSpend_;
    AIAccessStore access_;
    AIReadGrants grants_;
    AIConfirmations confirmations_;
    // The cloud as the AI tools use it, and what every generation run needs: both outlive the
    // job registry below, which owns the runs.
    std::unique_ptr<PellamToolCloud> toolCloud_;
    PellamSpendStore* spend_ = nullptr;
    // The application's; outlives the bridge.
    UpscaleJobList* upscaleJobs_ = nullptr;
    // What upscale_clip reckons with beside the list; outlive the tool below.
    std::unique_ptr<PellamSpendBudget> upscaleBudget_;
    CloudUpscalePipeline upscalePipeline_;
    PellamFollowUps* followUps_ = nullptr;
    CloudTasksActivity* cloudTasks_ = nullptr;
    PellamGenerationServices generationServices_;
    // What the last launch left finished at the service, in the task list until a run takes it.
    std::unique_ptr<PellamLeftGenerations> leftGenerations_;
    // Settles at launch what a quit or a crash left pending; its reads end with the bridge.
    std::unique_ptr<PellamPendingSettler> pendingSettler_;
    // What every cloud voice-over run reaches; outlives the job registry, which owns the runs.
    PellamVoiceoverEnvironment voiceoverEnvironment_;
    // A second after the last call of a burst, what the calls freed goes back to the system: the
    // C library keeps it in its arenas otherwise, and an agent's calls, unlike a close, never
    // hand it back.
    QTimer memoryIdle_;
    AIToolRouter router_;
    AIJobs jobs_;
    AIWorkspace workspace_;
    AIProjectSessions sessions_;
    AIProjectTools tools_;
    AISession session_;
    AIViewTools views_;
    AIWorkQueue queue_;
    AIJobTools jobTools_;
    AIFolderTool folderTool_;
    AILookTool lookTool_;
    AIFileTools fileTools_;
    AITimelineTools timelineTools_;
    AIClipEditTools clipEditTools_;
    AIOverlayTools overlayTools_;
    AIClipTools clipTools_;
    AIExportTools exportTools_;
    AIBatchTools batchTools_;
    AIListenTool listenTool_;
    AIInspectTool inspectTool_;
    AITranscribeTool transcribeTool_;
    AISpeechCutTool speechCutTool_;
    AIBeatCutTool beatCutTool_;
    AIAudioLibraryTools audioLibraryTools_;
    AISubtitleTools subtitleTools_;
    AIVoiceoverTools voiceoverTools_;
    AIUpscaleTool upscaleTool_;
    AIGenerateMediaTool generateTool_;
    AISettingsTools settingsTools_;
    AIRecipeTools recipeTools_;
    std::unique_ptr<AIScreenRecordingServices> recording_;
    std::shared_ptr<AIScreenSystem> screen_;
    AIBridgeServer server_;
};

}  // namespace

std::unique_ptr<AIBridgeService> makeAIBridgeService(OpenProjects& registry,
                                                     std::function<std::optional<double>()> watchdogStuckSeconds,
                                                     AIAppSettings settings,
                                                     ScreenRecordingCoordinator* recorder) {
    return std::make_unique<AIBridge>(registry, std::move(watchdogStuckSeconds), std::move(settings), recorder);
}

}  // namespace tavlen
