#pragma once
// The project's commands on overlay items and the selection: looks, markers, text
// overlays, the single selected item, select-all, row headers, live volume previews and
// landing screen recordings. Each undoable command is one "Edit Timeline" step through
// the project's mutation entry; an edit that changes nothing leaves no step.

#include "Tavlen/editor/controller/EditCommandServices.h"
#include "model/edits/RecordingLandingEdits.h"
#include "model/edits/SelectionEdits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

namespace ProjectItemCommands {

// Looks.
platform::Uuid addFilter(VideoEditProject& project, FilterPreset preset, const EditPlayback& playback);
// The library's pick of a look card: the selected look takes the preset, else a new look.
void applyFilterPreset(VideoEditProject& project, FilterPreset preset, const EditPlayback& playback);
void removeFilter(VideoEditProject& project, const platform::Uuid& filterID);
std::optional<FilterClip> selectedFilter(const VideoEditProject& project);
void selectFilter(VideoEditProject& project, const std::optional<platform::Uuid>& filterID, bool extending);

// Markers.
std::vector<MarkerOwner> markerTargetsAtPlayhead(const VideoEditProject& project, const EditPlayback& playback);
void addMarkerAtPlayhead(VideoEditProject& project, const EditPlayback& playback);
void addMarker(VideoEditProject& project, const MarkerOwner& owner, double at);
void deleteMarker(VideoEditProject& project, const MarkerRef& ref);
void setMarkerColor(VideoEditProject& project, MarkerColor color, const MarkerRef& ref);
void setMarkerText(VideoEditProject& project, const std::string& text, const MarkerRef& ref);

// Text overlays. Adding a plain text answers its id; the caller opens its inline editor.
platform::Uuid addTextOverlayAtPlayhead(VideoEditProject& project, const EditPlayback& playback);
platform::Uuid addNumberRollAtPlayhead(VideoEditProject& project, const EditPlayback& playback);
void modifyText(VideoEditProject& project, const platform::Uuid& id, std::function<void(TextOverlay&)> change);
void removeTextOverlay(VideoEditProject& project, const platform::Uuid& id);
std::vector<TextOverlay> textOverlays(const VideoEditProject& project, double at);

// The selection.
std::optional<EditClip> selectedClip(const VideoEditProject& project);
std::optional<ShapeAnnotation> selectedShape(const VideoEditProject& project);
std::optional<TextOverlay> selectedTextOverlay(const VideoEditProject& project);
void selectAll(VideoEditProject& project);
void select(VideoEditProject& project, SelectionKind kind, std::set<platform::Uuid> ids);
void selectRowItems(VideoEditProject& project, SelectionKind kind, const std::set<platform::Uuid>& rowIDs,
                    bool extending);
DragCompanions selectedCompanions(const VideoEditProject& project, const platform::Uuid& draggedID,
                                  const std::set<platform::Uuid>& clipIDs);

// Live volume previews: the value goes to the running engine only, never to the state.
void previewTrackVolume(const VideoEditProject& project, LiveAudioTarget& audio, double volume, TrackSlot slot);
void previewMasterVolume(const VideoEditProject& project, LiveAudioTarget& audio, double volume);

// Screen recordings.
struct RecordingRequest {
    std::uint64_t documentGeneration = 0;
    std::string canvasRatioSnapshot;  // raw name of the canvas ratio when recording began
    std::uint64_t canvasEditGeneration = 0;
    bool projectHadVisualMedia = false;
};
struct FinishedRecording {
    RecordingLandingEdits::Recording files;
    bool isPartial = false;
    std::optional<std::string> partialReason;
};
// Runs the landing edit; the recorder may wrap it (the default runs it at once).
using LandingCommit = std::function<void(const std::function<void()>&)>;

// The ids of the landed clips (screen clip first), or none when nothing was added.
// `canvasEditGeneration` is the project's canvas edit counter now.
std::optional<std::vector<platform::Uuid>> landScreenRecording(VideoEditProject& project,
                                                               const FinishedRecording& recording,
                                                               const RecordingRequest& request,
                                                               std::uint64_t canvasEditGeneration,
                                                               RecordingMediaReader& reader, EditPlayback& playback,
                                                               bool reveals, const LandingCommit& commit = {});
std::optional<std::vector<platform::Uuid>> landRecoveredRecording(VideoEditProject& project,
                                                                  const FinishedRecording& recording,
                                                                  std::uint64_t documentGeneration,
                                                                  const platform::Uuid& sessionID,
                                                                  RecordingMediaReader& reader, EditPlayback& playback,
                                                                  bool reveals, const LandingCommit& commit = {});

}  // namespace ProjectItemCommands
}  // namespace tavlen
