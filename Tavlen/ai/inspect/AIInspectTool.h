#pragma once
// inspect_video: checks the arguments, works out the ranges, freezes the timeline and starts
// the inspection as an AI job whose report get_job returns. The job's folder of auditions in
// the temporary folder goes with a failed or cancelled run and stays after a successful one.
// Never changes the project. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/inspect/AIInspectionRun.h"

#include <filesystem>
#include <memory>

namespace tavlen {

class AIWorkspace;
class OpenProjects;

namespace AIInspection {

// A folder this inspection made; removed with everything in it when the last holder lets go,
// unless the run that made it succeeded.
class Folder {
public:
    // "tavlen-inspection-" and a new UUID in the temporary folder, created.
    static std::shared_ptr<Folder> make();
    explicit Folder(std::filesystem::path path) : path_(std::move(path)) {}
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Removes it now (a failed or cancelled run); errors are ignored.
    void remove();
    // Leaves it on disk for good (a successful run: the report names the auditions in it).
    void keep() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// Makes the folder, runs the inspection and writes its outcome into the job. Main thread.
void runJob(RunInputs inputs, std::shared_ptr<AIJobs::Job> job, std::function<void()> finished = {});

}  // namespace AIInspection

class AIInspectTool {
public:
    AIInspectTool(OpenProjects& registry, AIWorkspace& workspace, AIJobs& jobs)
        : registry_(registry), workspace_(workspace), jobs_(jobs) {}
    void install(AIToolRouter& router);

    void inspectVideo(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

private:
    AIToolResult startJob(AIInspection::RunInputs inputs, const AICallContext& context);

    OpenProjects& registry_;
    AIWorkspace& workspace_;
    AIJobs& jobs_;
    // Lets a file's length, read off the main thread, find out whether the tool is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
