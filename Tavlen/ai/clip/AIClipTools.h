#pragma once
// The AI tools that change one clip in place: freeze_frame holds a frame of a video clip as a
// still inserted at the cut. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"

#include <functional>

namespace tavlen {

class AISession;
class OpenProjects;
class VideoEditProject;

// Runs `body` so that every change it makes is one undo step, unless a step is already being
// gathered (then it joins that one).
void withSingleUndoGroup(VideoEditProject& project, const std::function<void()>& body);

class AIClipTools {
public:
    AIClipTools(OpenProjects& registry, AISession& session) : registry_(registry), session_(session) {}

    void install(AIToolRouter& router);

    // The body of freeze_frame on a given project; `reveal` selects the still and moves the
    // playhead to it.
    static void freezeFrame(const AIToolRouter::Call& call, VideoEditProject& project,
                            std::function<void(const platform::Uuid& still, double start)> reveal, AIToolRouter::Done done);

private:
    OpenProjects& registry_;
    AISession& session_;
};

}  // namespace tavlen
