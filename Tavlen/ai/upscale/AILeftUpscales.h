#pragma once
// The upscales a quit or a crash left at the service with their result not saved here (their job
// references kept in UpscalePaidResults): each shown at launch in the cloud task list and as an
// AI job that get_job reads, both saying how to fetch the result. get_job of that job follows the
// service's job to its end and downloads the result under the same AI job, with nothing asked,
// posted or reserved; so does the same upscale_clip, which takes the task over. Main thread only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tavlen {

class AIJobs;
class AIUpscaleCompletion;
class PellamGenerationActivity;
class PellamMediaStatus;
class UpscaleJobList;
struct UpscalePaidResult;
struct UpscaleRequest;

class AILeftUpscales {
public:
    // All outlive this object; `completion` is held weakly by what it starts.
    AILeftUpscales(AIJobs& jobs, PellamGenerationActivity& activity, UpscaleJobList& list,
                   std::shared_ptr<AIUpscaleCompletion> completion);
    ~AILeftUpscales();

    // Every upscale stored in `file` whose result is not saved yet; each shown once per job.
    void showAll(const std::filesystem::path& file);
    void show(const UpscalePaidResult& left);
    // A fetch of `request` started (get_job or upscale_clip): its task leaves the list.
    void taken(const UpscaleRequest& request);

private:
    struct Shown;
    AIJobs& jobs_;
    PellamGenerationActivity& activity_;
    UpscaleJobList& list_;
    std::shared_ptr<AIUpscaleCompletion> completion_;
    std::map<std::string, std::shared_ptr<Shown>> shown_;  // by the service's job id
};

}  // namespace tavlen
