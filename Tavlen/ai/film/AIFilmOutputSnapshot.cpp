/*
 * Builds the JSON values that describe what a clip puts into the output, and the binding that ties
 * such a snapshot to a shot's declarations. A request goes through TimelineForms with a callback
 * that builds the value from the timeline, the clip's saved form and the identity of its files.
 * The binding asks for its clip's picture snapshot by the same route. Unusable clips are refused
 * as PellamFilmError under one field, while a URL that is no local file throws a filesystem error.
 * Whatever enters these values also changes the fingerprints taken of them.
 */
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"
#include "core/media/PixelSize.h"
#include "core/media/FileURL.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleWordHighlight.h"
#include "model/timeline/TimelineState.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

// The saved form written as text and read back, exactly as a reader of the project file sees it.
JSONValue outputSnapshotSaved(const nlohmann::ordered_json& saved) { return JSONValue::decode(saved.dump()); }

template <class Item>
JSONValue outputSnapshotSavedList(const std::vector<Item>& items) {
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Item& item : items) list.push_back(item.toJson());
    return outputSnapshotSaved(list);
}

constexpr const char* kOutputSnapshotClipField = "production.clip_id";
constexpr const char* kOutputSnapshotUnusable = "Bind a visible current clip with valid used source geometry.";
constexpr const char* kOutputSnapshotNoOutput = "A hidden or still-converting track has no used output.";

// Being noreturn, a call to this ends the path, so the code after a failed check can rely on what
// was checked.
[[noreturn]] void outputSnapshotRefuse(const char* message) {
    throw PellamFilmError(kOutputSnapshotClipField, message);
}

// The identity of the file a clip's URL names. A URL that names no local file is reported like
// a missing file, with the URL (cut short) in place of a path.
JSONValue outputSnapshotFileIdentity(const std::string& url) {
    if (const auto path = FileURL::toPath(url)) return fileIdentityJSON(*path);
    const std::string shown = url.size() > 200 ? url.substr(0, 200) + "…" : url;
    throw std::filesystem::filesystem_error("not a local file URL", std::filesystem::path(shown),
                                            std::make_error_code(std::errc::no_such_file_or_directory));
}

// Speed, source and timeline window as every check of the output reads them; a speed below the
// slowest the timeline plays is refused rather than clamped.
bool outputSnapshotWindowIsUsable(const EditClip& clip) {
    // The finiteness tests come with each comparison because an infinite value would pass the
    // comparison alone.
    if (!(std::isfinite(clip.speed) && clip.speed > 0)) return false;
    if (!(std::isfinite(clip.sourceStart) && clip.sourceStart >= 0)) return false;
    if (!(std::isfinite(clip.sourceDuration) && clip.sourceDuration > 0)) return false;
    // Two finite numbers can still add up to infinity.
    if (!std::isfinite(clip.sourceStart + clip.sourceDuration)) return false;
    if (!(std::isfinite(clip.timelineStart) && clip.timelineStart >= 0)) return false;
    const double clamped = clip.sourceDuration / std::max(clip.speed, EditClip::minimumSpeed);
    const double end = clip.timelineStart + clamped;
    // Also refuses a duration so short beside a large start that the sum rounds back to the start.
    if (!(std::isfinite(end) && end > clip.timelineStart)) return false;
    // Equal only when the clamp changed nothing. If the slowest speed were 0.5, 4 s of source at
    // speed 0.25 would give 8 s clamped against 16 s unclamped, and the clip would be refused.
    return clamped == clip.sourceDuration / clip.speed;
}


}  // namespace

JSONValue jsonValue(CanvasRatio value) { return JSONValue(std::string(rawValue(value))); }
JSONValue jsonValue(const EditClip& value) { return outputSnapshotSaved(value.toJson()); }
JSONValue jsonValue(const BurnInStyle& value) { return outputSnapshotSaved(value.toJson()); }
JSONValue jsonValue(const SubtitleCue& value) { return outputSnapshotSaved(value.toJson()); }
// An absent value gives a default JSONValue instead of a saved form, so having no layout differs
// from having one with default settings.
JSONValue jsonValue(const std::optional<SubtitleLayout>& value) {
    return value ? outputSnapshotSaved(value->toJson()) : JSONValue();
}
JSONValue jsonValue(const std::optional<SubtitleWordHighlight>& value) {
    return value ? outputSnapshotSaved(value->toJson()) : JSONValue();
}
JSONValue jsonValue(const std::vector<TextOverlay>& value) { return outputSnapshotSavedList(value); }
JSONValue jsonValue(const std::vector<ShapeAnnotation>& value) { return outputSnapshotSavedList(value); }
JSONValue jsonValue(const std::vector<FilterClip>& value) { return outputSnapshotSavedList(value); }
JSONValue jsonValue(const std::optional<SoundScene>& value) {
    return value ? outputSnapshotSaved(value->toJson()) : JSONValue();
}

JSONValue clipGeometry(const EditClip& clip, bool visual) {
    // The keys are erased from a copy, and erasing a key that is not there does nothing. Fields
    // are kept unless listed here, so a field newly added to the clip's saved form enters the
    // snapshot, and changes its fingerprint, until its key is added to a list.
    nlohmann::ordered_json saved = clip.toJson();
    // What never reaches the output: bookkeeping of the editor and of the cloud.
    for (const char* key : {"markers", "remoteKey", "upscale", "linkGroup"}) saved.erase(key);
    // The picture does not hear the clip's sound settings.
    if (visual)
        for (const char* key : {"isMuted", "volume", "fadeInDuration", "fadeOutDuration", "volumeCurve", "soundScene"})
            saved.erase(key);
    return outputSnapshotSaved(saved);
}

namespace {

JSONValue outputSnapshotBuild(const platform::Uuid& clipID, const TimelineForms& forms, bool visual) {
    const TimelineState& timeline = forms.timeline();
    const EditClip* clip = timeline.clip(clipID);
    const auto location = timeline.location(clipID);
    if (!clip || !location) outputSnapshotRefuse(kOutputSnapshotUnusable);
    if (!outputSnapshotWindowIsUsable(*clip)) outputSnapshotRefuse(kOutputSnapshotUnusable);
    const bool trackHidden = timeline.isHidden(location->track);
    // Only the picture use refuses hidden or audio-only clips and hidden tracks. For other uses
    // they pass, and the track's state is recorded as "track_hidden".
    if (visual) {
        if (clip->isHidden || clip->isAudioOnly) outputSnapshotRefuse(kOutputSnapshotUnusable);
        if (trackHidden) outputSnapshotRefuse(kOutputSnapshotNoOutput);
    }
    // Applies to both uses, after the picture checks.
    if (clip->needsStillConversion) outputSnapshotRefuse(kOutputSnapshotNoOutput);

    JSONValue::Object snapshot;
    snapshot.emplace("clip_id", clip->id.toLowerString());
    snapshot.emplace("track", aiTrackName(location->track));
    snapshot.emplace("track_hidden", trackHidden);
    // For a still, the source is the image itself; the video made from it is added below as
    // "still_video". Replacing either file is thus seen separately.
    snapshot.emplace("source", outputSnapshotFileIdentity(clip->stillImageURL ? *clip->stillImageURL
                                                                              : clip->sourceURL.get()));
    snapshot.emplace("source_in", clip->sourceStart);
    snapshot.emplace("source_out", clip->sourceStart + clip->sourceDuration);
    snapshot.emplace("speed", clip->speed);
    snapshot.emplace("timeline_start", clip->timelineStart);
    // Divides by the plain speed, which the window check has shown to equal the clamped one. A
    // start of 10 with 6 s of source at speed 2 ends at 13.
    snapshot.emplace("timeline_end", clip->timelineStart + clip->sourceDuration / clip->speed);
    snapshot.emplace("frame_rate", timeline.frameRate.fps());
    snapshot.emplace("canvas", jsonValue(timeline.canvasRatio));
    // Geometry repeats some of the fields above because it holds the clip's saved form, less the
    // keys that do not matter for this use.
    snapshot.emplace("geometry", clipGeometry(*clip, visual));
    if (visual) {
        // The canvas the renderer really uses: that of the working copy it builds from.
        const PixelSize canvas = forms.workingCanvas();
        const double width = canvas.width;
        const double height = canvas.height;
        if (!(std::isfinite(width) && width > 0 && std::isfinite(height) && height > 0))
            outputSnapshotRefuse("The effective rendered canvas must be finite and nonempty.");
        snapshot.emplace("effective_canvas", JSONValue::object({{"width", width}, {"height", height}}));
    }
    if (clip->stillImageURL) snapshot.emplace("still_video", outputSnapshotFileIdentity(clip->sourceURL.get()));
    return JSONValue(std::move(snapshot));
}

}  // namespace

JSONValue outputSnapshot(const platform::Uuid& clipID, const TimelineForms& forms, bool visual) {
    // The callback captures the arguments by reference, so it may run only during this call.
    return forms.outputSnapshot(clipID, visual, [&] { return outputSnapshotBuild(clipID, forms, visual); });
}

JSONValue outputSnapshot(const platform::Uuid& clipID, const TimelineState& timeline, bool visual) {
    // The TimelineForms made here lasts for this one call. A caller that needs several snapshots
    // of one timeline should hold its own and use the other overload.
    return outputSnapshot(clipID, TimelineForms(timeline), visual);
}

JSONValue outputBinding(const AIFilmProductionGraph::Shot& shot, const TimelineState& timeline) {
    return outputBinding(shot, TimelineForms(timeline));
}

namespace {

JSONValue outputSnapshotBinding(const AIFilmProductionGraph::Shot& shot, const TimelineForms& forms) {
    // Must come before the id is dereferenced for the source below.
    if (!shot.record.outputClipID) outputSnapshotRefuse("Bind an output clip first.");
    JSONValue::Array actions(shot.film.shot.actions.begin(), shot.film.shot.actions.end());
    JSONValue::Object binding;
    binding.emplace("shot_id", shot.film.shot.id);
    binding.emplace("entry", shot.film.shot.entry.jsonValue());
    binding.emplace("exit", shot.film.shot.exit.jsonValue());
    binding.emplace("actions", JSONValue(std::move(actions)));
    binding.emplace("context", shot.film.context.jsonValue());
    binding.emplace("render", shot.render.jsonValue());
    // Asks for the picture use, so a hidden or audio-only clip cannot be bound, and a change to
    // the clip's volume or fades leaves its geometry here as it was.
    binding.emplace("source", outputSnapshot(*shot.record.outputClipID, forms, true));
    return JSONValue(std::move(binding));
}

}  // namespace

JSONValue outputBinding(const AIFilmProductionGraph::Shot& shot, const TimelineForms& forms) {
    // The builder asks the same forms object for the clip's snapshot, so outputSnapshot is entered
    // while this call is still running.
    return forms.outputBinding(shot, [&] { return outputSnapshotBinding(shot, forms); });
}

}  // namespace tavlen::AIFilmProductionEvidence
