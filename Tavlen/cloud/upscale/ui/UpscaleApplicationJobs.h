#pragma once
// The application's upscale jobs, made once at start-up: the jobs' services on the application's
// spend store, the one job list handed to the editor's upscale activity, and the inspector's
// upscale host installed. Destroying it takes both back out before the list stops its jobs.
#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class PellamSpendStore;
class UpscaleInspectorHosting;
class UpscaleJobList;
class VideoEditProject;
struct UpscaleJobServices;

class UpscaleApplicationJobs {
public:
    // `spend` outlives this; `shortID` names a project for a job's owner ("p1").
    UpscaleApplicationJobs(PellamSpendStore& spend, std::function<std::string(const VideoEditProject&)> shortID);
    ~UpscaleApplicationJobs();
    UpscaleApplicationJobs(const UpscaleApplicationJobs&) = delete;
    UpscaleApplicationJobs& operator=(const UpscaleApplicationJobs&) = delete;

    UpscaleJobList& list() { return *list_; }

private:
    std::unique_ptr<UpscaleJobServices> services_;
    std::unique_ptr<UpscaleJobList> list_;
    std::unique_ptr<UpscaleInspectorHosting> host_;
};

}  // namespace tavlen
