#pragma once
// What the views of AI activity read and act on: the open projects, the shared session, the
// rounds, the job registry, the work queue and the project ownership. The bridge owns them all;
// until it exists (and after it stopped) the views see none and show nothing.
#include <string>

namespace tavlen {

class AIJobs;
class AIProjectSessions;
class AIRound;
class AIRounds;
class AISession;
class AIWorkQueue;
class OpenProjects;
class VideoEditProject;

struct AIActivitySources {
    OpenProjects* registry = nullptr;
    AISession* session = nullptr;
    AIRounds* rounds = nullptr;
    AIJobs* jobs = nullptr;
    AIWorkQueue* queue = nullptr;
    AIProjectSessions* sessions = nullptr;

    bool isComplete() const { return registry && session && rounds && jobs && queue && sessions; }
    // The project's short id; empty for a project the registry does not hold.
    std::string projectID(const VideoEditProject& project) const;
    // The project's round, made idle when it has none yet; none without sources or an id.
    AIRound* round(const VideoEditProject& project) const;
};

}  // namespace tavlen
