/*
 * Hands a recovered recording to the project's own landing, after turning the recorder's plain
 * paths into file URLs. The session ID from the manifest goes along with the files, while the
 * reveal and commit choices come from the caller's landing.
 */
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjectLanding.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"

namespace tavlen::ScreenRecordingProjectLanding {

// Carries over the paths and the partial state; duration, pixel size and frame rate stay behind.
// Without a microphone path that URL stays unset.
ProjectItemCommands::FinishedRecording finishedRecording(const ScreenRecordingResult& result) {
    ProjectItemCommands::FinishedRecording recording;
    recording.files.mainURL = FileURL::fromPath(result.mainURL);
    if (result.microphoneURL) recording.files.microphoneURL = FileURL::fromPath(*result.microphoneURL);
    recording.isPartial = result.isPartial;
    recording.partialReason = result.partialReason;
    return recording;
}

std::optional<std::vector<platform::Uuid>> landRecovered(VideoEditProject& project, EditPlayback& playback,
                                                         RecordingMediaReader& reader,
                                                         const ScreenRecordingResult& result,
                                                         std::int64_t documentGeneration,
                                                         const PendingRecovery& recovery,
                                                         const ScreenRecordingLanding& landing) {
    // The cast below would wrap a negative number, -1 becoming 18446744073709551615, so it is
    // refused before anything is placed.
    if (documentGeneration < 0) return std::nullopt;
    return ProjectItemCommands::landRecoveredRecording(project, finishedRecording(result),
                                                       static_cast<std::uint64_t>(documentGeneration),
                                                       recovery.manifest.sessionID, reader, playback, landing.reveals,
                                                       landing.commit);
}

}  // namespace tavlen::ScreenRecordingProjectLanding
