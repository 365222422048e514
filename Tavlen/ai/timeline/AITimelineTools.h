#pragma once
// The AI tools that read and build a project's timeline: get_timeline, add_clips, set_track,
// set_keyframes, split_clip, delete_items, duplicate_items and set_transition. Each edit works
// on a copy of the timeline and lands as one undoable step. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "model/timeline/TimelineState.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tavlen {

class AISession;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;

class AITimelineTools {
public:
    AITimelineTools(OpenProjects& registry, AISession& session, AIWorkspace& workspace)
        : registry_(registry), session_(session), workspace_(workspace) {}

    void install(AIToolRouter& router);

    // The fader a track text names: a track, or none for "master". Throws AIToolError.
    static std::optional<TrackSlot> faderTarget(const std::string& text, const TimelineState& state);
    // Gain of a fader in dB: -60 and below is silence, at most 20·log10 2; not finite: 1.
    static double gain(double decibels);
    // The source window of an added clip within a source of `duration` seconds: ends within a
    // hair of the source snap to it; refusals name the item "clips[index]".
    static void applySourceWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut,
                                  std::size_t index, double duration);
    // An added image's display length: 5 s unless source_out says otherwise, 0.1 to 60 s.
    static void applyImageWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut,
                                 std::size_t index);

private:
    using Done = AIToolRouter::Done;
    using Call = AIToolRouter::Call;
    void getTimeline(const Call& call, const AICallContext& context, Done done);
    void addClips(const Call& call, const AICallContext& context, Done done);
    void setTrack(const Call& call, const AICallContext& context, Done done);
    void setKeyframes(const Call& call, const AICallContext& context, Done done);
    void splitClip(const Call& call, const AICallContext& context, Done done);
    void deleteItems(const Call& call, const AICallContext& context, Done done);
    void duplicateItems(const Call& call, const AICallContext& context, Done done);
    void setTransition(const Call& call, const AICallContext& context, Done done);

    VideoEditProject& projectOf(const AICallContext& context);

    OpenProjects& registry_;
    AISession& session_;
    AIWorkspace& workspace_;
};

}  // namespace tavlen
