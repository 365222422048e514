// The AI project tools: the open projects, the editor's view, jobs and settings.
#pragma once
// The tools that work on the set of open projects: get_status, open_project, new_project,
// close_project and save_project, over the open-projects registry. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class AIScreenSystem;
class AISession;
class CloudTasksActivity;
struct CloudTaskReport;
class AIViewTools;
class OpenProjects;
class ScreenRecordingCoordinator;
class VideoEditProject;

class AIProjectTools {
public:
    AIProjectTools(OpenProjects& registry, AIJobs& jobs, AIProjectSessions& sessions);

    // Hands the router the projects (their resolution and ownership) and the bodies of these tools.
    void install(AIToolRouter& router);
    // The view modes: a session in the background opens and creates projects without a window.
    void setViews(const AIViewTools* views) { views_ = views; }
    // Where tools that present the editor open it; without it they run without opening it.
    void setSession(AISession* session) { session_ = session; }
    // While it is busy, projects are neither opened, created nor closed.
    void setRecorder(const ScreenRecordingCoordinator* recorder) { recorder_ = recorder; }
    // What get_status's screen part reads of the machine; the machine itself until one is set.
    void setScreenSystem(std::shared_ptr<AIScreenSystem> system) { screen_ = std::move(system); }
    // The AI recording job's share of that part: its id while it runs, a recording left over.
    void setScreenRecordingJob(std::function<AIScreenRecordingTool::StatusJob()> job) { screenJob_ = std::move(job); }
    // The cloud model list of get_status models=true for a model id (or all), answered later on
    // the main thread; the catalogue's own (pellamModelsJSON) until one is set.
    using GenerationModels =
        std::function<void(const std::optional<std::string>& model, std::function<void(mcpkit::JSONValue)> done)>;
    void setGenerationModels(GenerationModels models) { generationModels_ = std::move(models); }
    // get_status's "generation" member: the cloud account's summary, nothing without a key.
    using CloudStatus = std::function<std::optional<mcpkit::JSONValue>()>;
    void setCloudStatus(CloudStatus status) { cloudStatus_ = std::move(status); }
    // The application's cloud task list, which get_status reports as "cloud_tasks" and in each
    // project's entry; without one (tests) those report no tasks.
    void setCloudTasks(const CloudTasksActivity* tasks) { cloudTasks_ = tasks; }
    // Where a running job waits in its lane, for the job list.
    void setQueuePosition(std::function<std::optional<int>(const std::string&)> position) {
        queuePosition_ = std::move(position);
    }

private:
    void getStatus(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void openProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void newProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void closeProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void saveProject(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    // save_project without a plan: the document saved where the call asks, or a write question.
    AIToolResult ordinarySave(const AIToolArguments& arguments, const AICallContext& context, VideoEditProject& project);

    // The answer of open_project for a project it loaded, naming the media that cannot be read.
    void answerOpened(VideoEditProject& project, const AICallContext& context, const std::filesystem::path& file,
                      AIToolRouter::Done done);
    AIToolResult adopt(VideoEditProject& project, const AICallContext& context, mcpkit::JSONValue::Members fields);
    mcpkit::JSONValue summary(VideoEditProject& project);
    std::string shownIn(VideoEditProject& project);
    // The cloud task report over the open projects, made once per answer.
    CloudTaskReport cloudTaskReport();
    void requireVersionLabel(const std::filesystem::path& folder, const std::optional<std::string>& label,
                             const std::string& session);
    void showInMainWindow(VideoEditProject& project, const std::string& session);
    // `opening`: open_project or new_project; otherwise close_project.
    void refuseWhileRecording(bool opening) const;
    bool recordingFromEarlierRunWaits() const;
    // The main window's empty project may take this session's project: not while a file opens
    // into it for another call, which still looks empty until the file has been read.
    bool mainWindowFree(const std::string& session) const;
    AIWorkspace& workspace() { return sessions_.workspace(); }

    OpenProjects& registry_;
    AIJobs& jobs_;
    AIProjectSessions& sessions_;
    AIRounds* rounds_ = nullptr;
    const AIViewTools* views_ = nullptr;
    AISession* session_ = nullptr;
    const ScreenRecordingCoordinator* recorder_ = nullptr;
    std::shared_ptr<AIScreenSystem> screen_;
    std::function<AIScreenRecordingTool::StatusJob()> screenJob_;
    std::function<std::optional<int>(const std::string&)> queuePosition_;
    GenerationModels generationModels_;
    CloudStatus cloudStatus_;
    const CloudTasksActivity* cloudTasks_ = nullptr;
    bool openingInMainWindow_ = false;
    bool visible(const AICallContext& context) const;
};


}  // namespace tavlen
