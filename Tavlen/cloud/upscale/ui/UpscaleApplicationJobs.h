#pragma once
// The inspector's upscale host over the application's one job list, installed once the spend
// store exists. Destroying it takes the host back out before the list stops its jobs.
#include "platform/system/Uuid.h"

#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class PellamSpendStore;
class UpscaleInspectorHosting;
class UpscaleJobList;
class VideoEditProject;

class UpscaleApplicationJobs {
public:
    // `list` and `spend` outlive this; `shortID` names a project for a job's owner ("p1");
    // `clipIsOpen` tells whether any open project's timeline has a clip.
    UpscaleApplicationJobs(UpscaleJobList& list, PellamSpendStore& spend,
                           std::function<std::string(const VideoEditProject&)> shortID,
                           std::function<bool(const platform::Uuid&)> clipIsOpen = {});
    ~UpscaleApplicationJobs();
    UpscaleApplicationJobs(const UpscaleApplicationJobs&) = delete;
    UpscaleApplicationJobs& operator=(const UpscaleApplicationJobs&) = delete;

    UpscaleJobList& list() { return list_; }

private:
    UpscaleJobList& list_;
    std::unique_ptr<UpscaleInspectorHosting> host_;
};

}  // namespace tavlen
