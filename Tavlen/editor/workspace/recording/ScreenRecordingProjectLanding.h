#pragma once
// A recovered recording put on a project's timeline through the project's own landing of a
// recovered recording: the recorder's paths become the project's file URLs, and the clips share
// the session's link group, so a second landing finds them.
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlen {

class VideoEditProject;

namespace ScreenRecordingProjectLanding {

// The result as the project's landing takes it: file URLs of its paths.
ProjectItemCommands::FinishedRecording finishedRecording(const ScreenRecordingResult& result);

// The ids of the clips that hold the recording, or none when nothing was placed (the project
// sets its own notice).
std::optional<std::vector<platform::Uuid>> landRecovered(VideoEditProject& project, EditPlayback& playback,
                                                         RecordingMediaReader& reader,
                                                         const ScreenRecordingResult& result,
                                                         std::int64_t documentGeneration,
                                                         const PendingRecovery& recovery,
                                                         const ScreenRecordingLanding& landing);

}  // namespace ScreenRecordingProjectLanding
}  // namespace tavlen
