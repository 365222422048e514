// The recovery files that runs of this application run are working on, so that a second resume
// of the same file answers the job already on it instead of starting another.
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"

namespace tavlen {

std::map<std::string, std::string>& PellamVoiceoverRun::activeJobs() {
    // Main thread only; never destroyed, so a run ending during shutdown still finds it.
    static auto* jobs = new std::map<std::string, std::string>();
    return *jobs;
}

}  // namespace tavlen
