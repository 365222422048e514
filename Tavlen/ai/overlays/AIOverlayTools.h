#pragma once
// The AI tools that draw over the picture and set the frame: set_text, set_texts, set_shape,
// set_shapes, set_filter and set_canvas. Texts and shapes are planned on a copy and land through
// the batch commit as one undo step; looks and the canvas go through the project's own edits.
// Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"

#include <set>

namespace tavlen {

class AISession;
class OpenProjects;
class ScreenRecordingCoordinator;
class VideoEditProject;
struct AIEditReveal;

class AIOverlayTools {
public:
    AIOverlayTools(OpenProjects& registry, AISession& session) : registry_(registry), session_(session) {}

    void install(AIToolRouter& router);
    // The recorder whose work locks the frame rate; none: nothing records.
    void setRecorder(const ScreenRecordingCoordinator* recorder) { recorder_ = recorder; }

    // The playhead an edit reveals: half a second in, or the middle of a shorter item.
    static double revealTime(double start, double duration);

private:
    using Done = AIToolRouter::Done;
    using Call = AIToolRouter::Call;
    void setText(const Call& call, const AICallContext& context, Done done);
    void setTexts(const Call& call, const AICallContext& context, Done done);
    void setShape(const Call& call, const AICallContext& context, Done done);
    void setShapes(const Call& call, const AICallContext& context, Done done);
    void setFilter(const Call& call, const AICallContext& context, Done done);
    void setCanvas(const Call& call, const AICallContext& context, Done done);

    VideoEditProject& projectOf(const AICallContext& context);
    void reveal(const AIEditReveal& edit, VideoEditProject& project, const AICallContext& context);

    OpenProjects& registry_;
    AISession& session_;
    const ScreenRecordingCoordinator* recorder_ = nullptr;
};

}  // namespace tavlen
