// The AI tools' side of screen recording.
#pragma once
// How the AI tools word what the screen recorder stands in the way of, and how a recording
// lands for the AI. Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

class ScreenRecordingCoordinator;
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

    // The landing of every recording that lands for the AI: the recorder's edit runs as one
    // undo group of the project (inside a group already open, when there is one), and it is
    // revealed unless the AI shows the project in the background.
    static ScreenRecordingLanding landing(VideoEditProject& project, const AIScreenRecordingServices& services,
                                          const std::optional<AICallContext>& context);
};

}  // namespace tavlen
