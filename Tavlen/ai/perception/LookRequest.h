#pragma once
// One look call as every mode receives it: the arguments already read and checked by the look
// tool (picture size, picture flag, count in range), the call's project and context, the
// services the modes share, and the one completion the mode calls when it is done.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class AIJobs;
class AIWorkQueue;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

// The picture size of a look answer; the index picks a row of the contact-sheet size table.
enum class AILookSize { small = 0, medium = 1, large = 2 };

// What the look modes share across calls; owned by the bridge, main thread only.
struct LookServices {
    AIWorkspace* workspace = nullptr;
    OpenProjects* projects = nullptr;
    AIJobs* jobs = nullptr;
    AIWorkQueue* queue = nullptr;
};

struct LookRequest {
    AIToolArguments arguments;
    AICallContext context;
    // The project the call addresses; nothing when no project is open (file modes still work).
    VideoEditProject* project = nullptr;
    AILookSize size = AILookSize::medium;
    bool includeImage = true;
    LookServices services;
    // Called once with the mode's answer or failure, on the main thread.
    AIToolRouter::Done done;
};

}  // namespace tavlen
