#pragma once
// cut_speech and the sound of a clip as the speech tools hear it: the clip's waveform peaks
// within a deadline (or a still-reading verdict), the clip that carries its sound, and its
// stored transcript. Main thread; the waits never block it.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/audio/AIListenAudioWindow.h"
#include "Tavlen/ai/audio/AISpeechCutPoints.h"
#include "Tavlen/ai/audio/AISpeechCuts.h"
#include "model/timeline/TimelineState.h"
#include "core/tracks/TimedWord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavlen {

class AISession;
class OpenProjects;
class VideoEditProject;

class AISpeechCutTool {
public:
    static constexpr std::chrono::seconds deadline{40};

    struct Plan {
        platform::Uuid clipID;
        std::vector<AISpeechCuts::Cut> cuts;  // timeline seconds before the cut
        std::vector<AISpeechCutPoints::Move> moved;
        TimelineState state;  // what everything was measured against
        std::uint64_t generation = 0;
        std::vector<std::string> notes;
    };
    using PlanEnd = std::variant<Plan, AIToolError>;

    AISpeechCutTool(OpenProjects& registry, AISession& session) : registry_(registry), session_(session) {}
    void install(AIToolRouter& router);

    // Reads the arguments, the clip's stored transcript and (when needed) its sound, and plans
    // the cuts; `done` gets the plan or the refusal, on the main thread.
    static void plan(const AIToolArguments& arguments, VideoEditProject& project, std::function<void(PlanEnd)> done);
    // Refuses when the timeline changed since planning; else one "Edit Timeline" step.
    AIToolResult apply(const Plan& plan, VideoEditProject& project, const std::optional<std::string>& projectID);

    // "remove" or "keep": absent or null gives nothing; otherwise a list of {start, end}.
    static std::optional<std::vector<AISpeechCutPoints::Range>> ranges(const AIToolArguments& arguments,
                                                                      std::string_view key);
    static std::vector<AISpeechCutPoints::Range> ranges(const mcpkit::JSONValue::Array& list, std::string_view key);
    // The level windows of the part of the file the clip plays, on the timeline.
    static std::vector<AIAudioLevels::Window> timelineWindows(const WaveformPeaks& peaks, const EditClip& clip);
    static std::vector<std::string> notes(bool hasTranscript, bool hasSound, const std::vector<double>& unsnapped);
    struct ClipPeaks {
        enum class Kind { noSound, stillReading, peaks };
        Kind kind = Kind::noSound;
        std::optional<WaveformPeaks> peaks;  // with `peaks` only
    };
    struct Transcript {
        std::vector<TimedWord> words;  // source seconds
        SubtitleClipWindow window;
    };

    // Carries sound: audio only, or probed with an audio track. Mute and volume aside.
    static bool carriesSound(const EditClip& clip);
    // Carries sound, is not muted and plays above volume 0.
    static bool isAudible(const EditClip& clip);

    static void clipPeaks(const EditClip& clip, AIListenAudioWindow::Deadline until, std::function<void(ClipPeaks)> done);
    // What the store's latest peaks say of a clip whose file is `knownLength` seconds long:
    // complete, or within 0.01 s of that length, counts as read.
    static ClipPeaks verdict(std::optional<WaveformPeaks> peaks, double knownLength);
    // The probed duration, else the audio asset's, else the clip's source duration.
    static double knownLength(const EditClip& clip);
    // The clip itself when audible, else an audible linked clip overlapping it, else the clip.
    static EditClip soundClip(const EditClip& clip, const TimelineState& state);
    // The clip's stored words in `language` ("auto" to find it); reads, never transcribes.
    static std::optional<Transcript> transcript(const EditClip& clip, const TimelineState& state,
                                                const std::string& language);

private:
    OpenProjects& registry_;
    AISession& session_;
};

}  // namespace tavlen
