#pragma once
// listen: measures sound for the AI in one of its modes: every audible clip of the timeline,
// one clip in detail (silences, loudness curve, beats on request), one media file in its own
// seconds, or every V1 cut judged by ear. Reads the timeline once per call and never changes
// the project; every wait ends at a deadline 40 s after the mode starts. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/audio/AIListenAudioWindow.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tavlen {

class AIWorkspace;
class OpenProjects;
struct EditClip;
struct TimelineState;

struct AIListenSettings {
    double silenceDB = -45;
    double minimumSilence = 0.5;
    bool beats = false;
    std::optional<double> from;
    std::optional<double> to;
};

class AIListenTool {
public:
    static constexpr std::chrono::seconds deadline{40};
    static constexpr std::size_t mostClips = 80;

    AIListenTool(OpenProjects& registry, AIWorkspace& workspace) : registry_(registry), workspace_(workspace) {}
    void install(AIToolRouter& router);

    void listen(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

    using Row = std::function<void(mcpkit::JSONValue::Object)>;
    static void hearClip(const EditClip& clip, const TimelineState& timeline, std::size_t idLength,
                         const AIListenSettings& settings, bool detailed, AIListenAudioWindow::Deadline until, Row done);
    static void hearTimeline(const TimelineState& timeline, std::size_t idLength, const AIListenSettings& settings,
                             AIToolRouter::Done done);
    static bool isOnHiddenTrack(const EditClip& clip, const TimelineState& timeline);
    static bool hasSound(const EditClip& clip);
    // The clip's file name without its extension (a still's own picture for a converted still).
    static std::string clipName(const EditClip& clip);

private:
    OpenProjects& registry_;
    AIWorkspace& workspace_;
};

}  // namespace tavlen
