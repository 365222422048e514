// The timeline model: the Qt-free values of one project's timeline and its clips, lanes, items and markers.
#pragma once
// The whole editable timeline of one project, as a plain value: every edit
// copies it, changes the copy and compares it with the old value.

#include "model/timeline/CanvasRatio.h"
#include "model/timeline/ClipMarker.h"
#include "model/timeline/EditLane.h"
#include "model/timeline/FilterClip.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/SharedList.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "model/timeline/TrackSlot.h"
#include "core/film/StoredFilmProduction.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleWordHighlight.h"
#include "core/subtitles/SubtitleTrackChoice.h"
#include "core/tracks/SubtitleCompanion.h"
#include "core/tracks/SubtitleTrack.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavlen {

class MarkerHost;
struct EditSelection;
struct SubtitleScreenBlock;

struct TimelineState {
    SharedList<EditClip> mainClips;
    bool mainHidden = false;
    bool mainMagnet = false;
    double mainVolume = 1.0;
    double masterVolume = 1.0;
    SharedList<EditLane> overlayTracks;
    SharedList<EditLane> audioTracks;
    SharedOptional<SubtitleDocumentModel> subtitle;
    bool subtitleHidden = false;
    bool translationHidden = false;
    std::optional<SubtitleLayout> subtitleLayout;
    std::optional<SubtitleLayout> translationLayout;
    std::optional<BurnInStyle> projectSubtitleStyle;
    std::optional<SubtitleWordHighlight> subtitleHighlight;
    int subtitleMaxLines = 1;
    std::optional<std::string> subtitleURL;
    std::optional<SubtitleCompanion> subtitleCompanion;
    std::vector<ShapeAnnotation> shapes;
    std::vector<TextOverlay> textOverlays;
    std::vector<FilterClip> filters;
    std::vector<ClipMarker> rulerMarkers;
    CanvasRatio canvasRatio = CanvasRatio::automatic;
    ProjectFrameRate frameRate = ProjectFrameRate::fps24;
    std::optional<StoredFilmProduction> production;

    // Clips and tracks.
    std::vector<EditClip> allClips() const;
    const EditClip* clip(const platform::Uuid& id) const;
    std::optional<ClipLocation> location(const platform::Uuid& clipID) const;
    // The clip to change in place, unshared from other timelines first; none when missing.
    EditClip* editableClip(const platform::Uuid& id);
    std::vector<EditClip> clips(TrackSlot slot) const;
    void setClips(std::vector<EditClip> clips, TrackSlot slot);
    bool isHidden(TrackSlot slot) const;
    double duration() const;
    bool isEmpty() const;
    std::unordered_set<platform::Uuid> linkedClipIDs(const platform::Uuid& clipID) const;
    // The ids of every overlay and audio lane.
    std::unordered_set<platform::Uuid> laneIDs() const;
    // Runs `change` on every clip (main track, overlay lanes, audio lanes); lists whose clips
    // it leaves equal stay shared with other timelines.
    void editEveryClip(const std::function<void(EditClip&)>& change);

    // Media files.
    std::vector<std::string> referencedMediaURLs() const;
    std::vector<std::string> upscaleOriginalURLs() const;
    void replaceMediaURL(const std::string& oldURL, const std::string& newURL);

    // Lanes and the main track.
    void removeEmptyLanes();
    int placeInFreeLane(EditClip clip, bool audio);
    // An audio clip made from a library item: into a new lane at `insertAt` (clamped to the
    // lane list) when given, else into the lane `laneIndex` when it is shown and the clip fits
    // there (1 ms of overlap allowed), else into a free audio lane.
    void landLibraryClip(EditClip clip, std::optional<int> laneIndex, std::optional<int> insertAt);
    void packMainTrack();
    static double effectiveTransitionDuration(long long afterClipAt, const std::vector<EditClip>& clips);
    static double effectiveTransitionDuration(long long afterClipAt, const SharedList<EditClip>& clips);
    static std::vector<double> packedStarts(const std::vector<EditClip>& clips);
    static std::vector<double> packedStarts(const SharedList<EditClip>& clips);

    // Items changed in place, then brought back into range.
    void modifyText(const platform::Uuid& id, const std::function<void(TextOverlay&)>& change);
    void modifyShape(const platform::Uuid& id, const std::function<void(ShapeAnnotation&)>& change);
    void setFilterMarkers(std::vector<ClipMarker> markers, const platform::Uuid& id);
    void modifyFilterMarkers(const platform::Uuid& id, const std::function<void(std::vector<ClipMarker>&)>& change);

    // Render canvas.
    PixelSize canvasSize() const;

    // Audio mix.
    TimelineState withNeutralAudioMix() const;
    // True when any clip of any track fades its sound in or out.
    bool hasAudioFades() const;

    // Markers.
    std::optional<MarkerHost> markerHost(const MarkerOwner& owner) const;
    void setMarkerHost(const MarkerHost& host, const MarkerOwner& owner);
    void modifyMarkers(const MarkerOwner& owner, const std::function<void(std::vector<ClipMarker>&)>& change);
    double markerTolerance(const MarkerOwner& owner) const;
    bool markerIsLive(const MarkerRef& ref) const;
    std::vector<MarkerOwner> markerOwners(const EditSelection& selection, double at) const;

    // Separated sound.
    std::optional<platform::Uuid> detachAudio(const platform::Uuid& fromClip);
    std::optional<EditClip> detachedAudio(const platform::Uuid& ofClip) const;

    // Subtitles: the one place that reads the two tracks (`translation` false is the original)
    // and the one entry through which every change of cues runs.
    std::vector<SubtitleCue> subtitleCues(bool translation) const;
    // The original cues, then the translation's, each in document order.
    std::vector<SubtitleCue> allSubtitleCues() const;
    // The original track wins when both hold the id; null when neither does.
    const SubtitleCue* subtitleCue(const platform::Uuid& id) const;
    bool showsTranslation() const;
    bool isSubtitleTrackShown(bool translation) const;
    std::optional<SubtitleTrackChoice> visibleSubtitleTrackChoice() const;
    // 0 for the main track, then the overlay lanes, then the audio lanes; -1 without an id,
    // the largest value for a clip no lane holds.
    std::int64_t laneRank(const std::optional<platform::Uuid>& clipID) const;
    // By start; equal starts by the lane of the clip the cue was made from.
    std::vector<SubtitleCue> orderedSubtitleCues(bool translation) const;
    std::vector<SubtitleCue> visibleSubtitleCues(bool translation) const;
    // The track's document with only its visible cues, numbered 1...n; none without a document.
    std::optional<SubtitleDocumentModel> visibleSubtitleDocument(bool translation) const;
    // The boxes of text drawn on the frame (SubtitleScreenBlock.h), the original track's first.
    std::vector<SubtitleScreenBlock> subtitleScreenBlocks() const;
    using SubtitleDocumentChange = std::function<void(SubtitleDocumentModel&, SubtitleCompanion&)>;
    // Runs `change` on the original document and the companion. Without a document nothing
    // runs unless `creatingIfMissing`, which starts from an empty SRT document; a companion
    // left without anything worth saving is dropped. Registers no undo step.
    void withSubtitleDocument(bool creatingIfMissing, const SubtitleDocumentChange& change);
    // The document becomes the original track read from `url`; the companion (translation,
    // metadata, links, hidden cues) and the translation's layout go.
    void attachSubtitle(SubtitleDocumentModel document, std::string url);
    void installGeneratedSubtitles(SubtitleDocumentModel document, std::optional<std::string> sourceLanguage,
                                   std::optional<GenerationSnapshot> generation,
                                   std::unordered_map<platform::Uuid, CueMeta> cueMeta);
    // An empty line of `duration` at `at`, making the document when there is none; the new
    // cue's id, or none when nothing was inserted.
    std::optional<platform::Uuid> addSubtitleLine(double at, double duration, SubtitleTrack track);

    json::Json toJson() const;
    static TimelineState fromJson(const json::Json& j);

    friend bool operator==(const TimelineState&, const TimelineState&) = default;

private:
    SharedList<EditClip>* trackClips(TrackSlot slot);
    const SharedList<EditClip>* trackClips(TrackSlot slot) const;
};

}  // namespace tavlen
