// The AI tools' side of screen recording.
#pragma once
// The record_screen tool: its body (start, stop, resolve), what stands in the way of a
// recording, the source matched to the machine, the screen-capture and microphone plan, how a
// recording lands for the AI, and get_status's screen part. Main thread only.
#include "Tavlen/ai/recording/AIScreenRecordingRequest.h"
#include "Tavlen/ai/recording/AIScreenSourceMatch.h"
#include "Tavlen/ai/recording/ResolvedScreenSource.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <memory>
#include <variant>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::capture {
struct CaptureContent;
}

namespace tavlen {

class AIScreenSystem;
class AIScreenRecordingJob;
struct AIToolArguments;
class ScreenRecordingCoordinator;
class ScreenRecordingState;
class VideoEditProject;
struct AIScreenRecordingServices;

struct AIScreenRecordingTool {
    // A file path as the AI is shown it.
    using ShownPath = std::function<std::string(const std::string&)>;

    // The two sentences about a recording that waits for a decision; `shown` words its file
    // (none: the path as it is).
    struct DecisionPrompt {
        std::string summary;
        std::string instruction;
    };
    static DecisionPrompt decisionPrompt(const ScreenRecordingCoordinator& recorder, const ShownPath& shown = {});

    // The refusal for `action` (a short phrase such as "projects cannot be opened, created or
    // closed now") while the recorder is busy.
    static std::string busyMessage(const ScreenRecordingCoordinator& recorder, std::string_view action);

    // What a start records: the request's source matched to a display, window or region of the
    // machine. Throws AIToolError with what exists.
    static ResolvedScreenSource resolveSource(const AIScreenRecordingRequest::Source& source, AIScreenSystem& system);
    // The displays and windows a capture can be pointed at now. Throws AIToolError.
    static platform::capture::CaptureContent shareableContent(AIScreenSystem& system);

    // Set the first time a start asks for screen capture in this run; main thread only.
    static inline bool hasAskedForScreenCapture = false;
    // The refusal of a start that may not capture the screen; asks the desktop at most once a run.
    static AIToolError screenCaptureRefusal(AIScreenSystem& system);

    // The narration track a start records, chosen before the recording is set up.
    struct MicrophonePlan {
        std::optional<AIScreenSourceMatch::Microphone> device;  // none: no narration
        bool mustAsk = false;  // the system must still be asked during the start
        std::optional<std::string> note;  // for the AI, when the microphone is not allowed
        bool operator==(const MicrophonePlan&) const = default;
    };
    // Throws the microphone-matching refusals.
    static MicrophonePlan microphonePlan(const AIScreenRecordingRequest& request, AIScreenSystem& system);
    // What the start's job is told while the plan is carried out.
    struct MicrophoneNotes {
        std::function<void(std::optional<std::string>)> setWaiting;  // what the user is asked now; none: nothing
        std::function<void(const std::string&)> addNote;
    };
    // Carries the plan out in the start task: `done` gets the microphone's id to record, or none;
    // it runs on the main thread, at once unless the system must be asked.
    static void microphoneDeviceID(const MicrophonePlan& plan, AIScreenSystem& system, MicrophoneNotes job,
                                   std::function<void(std::optional<std::string>)> done);

    // What the AI's recording job adds to the status: its id while it runs, and the recording
    // left waiting for a decision.
    struct StatusJob {
        std::optional<std::string> runningJobID;
        std::optional<mcpkit::JSONValue> leftover;
    };
    // get_status's "screen_recording" object for the recorder's `state`; with `listingSources` it
    // also lists what record_screen can name. Changes nothing and never asks the user.
    static mcpkit::JSONValue statusJSON(bool listingSources, const ScreenRecordingState& state, AIScreenSystem& system,
                                        const StatusJob& job = {});

    // The landing of every recording that lands for the AI: the recorder's edit runs as one
    // undo group of the project (inside a group already open, when there is one), and it is
    // revealed unless the AI shows the project in the background.
    static ScreenRecordingLanding landing(VideoEditProject& project, const AIScreenRecordingServices& services,
                                          const std::optional<AICallContext>& context);

    // ---- The tool body. Each answers once through `done`, on the main thread; refusals go
    // there as AIToolError, with nothing created.
    using Answer = std::function<void(std::variant<AIToolResult, AIToolError>)>;
    struct Parts {
        AIScreenRecordingServices& services;
        AIScreenSystem& system;
    };
    static void run(const AIToolArguments& arguments, VideoEditProject& project, Parts parts,
                    const std::optional<AICallContext>& context, Answer done);
    static void start(const AIScreenRecordingRequest& request, VideoEditProject& project, Parts parts,
                      const std::optional<AICallContext>& context, Answer done);
    static void stop(VideoEditProject& project, Parts parts, const std::optional<AICallContext>& context, Answer done);
    // The file a start records to, in the project's "Screen Recordings" folder (made here).
    // Throws AIToolError.
    static std::filesystem::path outputURL(const AIScreenRecordingRequest& request, VideoEditProject& project,
                                           const AIScreenRecordingServices& services,
                                           const std::optional<AICallContext>& context);
    // The start's answer once its wait is over. Throws AIToolError when the job failed.
    static AIToolResult startAnswer(const AIScreenRecordingJob& job, const std::filesystem::path& output,
                                    const AIScreenRecordingServices& services,
                                    const std::optional<AICallContext>& context);
    // The start task: the microphone asked for, then the recorder taken and started, unless the
    // job ended meanwhile.
    static void launchRecorder(ScreenRecordingOptions options, const MicrophonePlan& plan,
                               const std::shared_ptr<AIScreenRecordingJob>& job, ScreenRecordingCoordinator& coordinator,
                               ScreenRecordingSession session, VideoEditProject& project, AIScreenSystem& system);
};

}  // namespace tavlen
