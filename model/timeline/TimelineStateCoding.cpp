// The saved form of the timeline: every key optional on reading, defaults
// left out on writing.
#include "model/timeline/TimelineState.h"
#include "model/timeline/JsonRead.h"
#include "core/coding/SavedBounds.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

// Fields equal to the value that fromJson falls back to are mostly left out, so a missing key and
// a default read back alike. The hidden flags, clip and lane lists, shapes, canvas ratio and frame
// rate are written even at their defaults. A new field needs the same key name and the same
// fallback in both methods.
json::Json TimelineState::toJson() const {
    json::Json j = json::Json::object();
    // Room for every key up front: a growing object copies the values it holds (the clip
    // lists) each time, as its key-value pairs (const keys) can't be moved.
    j.get_ref<json::Json::object_t&>().reserve(32);
    if (production) j["production"] = production->toJson();
    j["mainClips"] = json::encodeArray(mainClips.get());
    j["mainHidden"] = mainHidden;
    if (mainMagnet) j["mainMagnet"] = true;
    // The test is exact: 1.0 is left out because boundedOr restores 1.0 for a missing key, while
    // 0.999 is written.
    if (mainVolume != 1.0) j["mainVolume"] = json::finite(mainVolume, "mainVolume");
    if (masterVolume != 1.0) j["masterVolume"] = json::finite(masterVolume, "masterVolume");
    j["overlayTracks"] = json::encodeArray(overlayTracks.get());
    j["audioTracks"] = json::encodeArray(audioTracks.get());
    if (subtitle) j["subtitle"] = subtitle->toJson();
    j["subtitleHidden"] = subtitleHidden;
    j["translationHidden"] = translationHidden;
    if (subtitleLayout) j["subtitleLayout"] = subtitleLayout->toJson();
    if (translationLayout) j["translationLayout"] = translationLayout->toJson();
    if (projectSubtitleStyle) j["projectSubtitleStyle"] = projectSubtitleStyle->toJson();
    if (subtitleHighlight) j["subtitleHighlight"] = subtitleHighlight->toJson();
    // The number goes out as held, but fromJson folds it to 1 or 2, so a 3 is written as 3 and
    // comes back as 2.
    if (subtitleMaxLines != 1) j["subtitleMaxLines"] = subtitleMaxLines;
    if (subtitleURL) j["subtitleURL"] = *subtitleURL;
    // A companion without persistent data loads back as no companion at all, the same state
    // withSubtitleDocument leaves behind.
    if (subtitleCompanion && subtitleCompanion->hasPersistentData()) j["subtitleCompanion"] = subtitleCompanion->toJson();
    j["shapes"] = json::encodeArray(shapes);
    if (!textOverlays.empty()) j["textOverlays"] = json::encodeArray(textOverlays);
    if (!filters.empty()) j["filters"] = json::encodeArray(filters);
    if (!rulerMarkers.empty()) j["rulerMarkers"] = json::encodeArray(rulerMarkers);
    j["canvasRatio"] = std::string(rawValue(canvasRatio));
    j["frameRate"] = frameRate.toJson();
    return j;
}

// Fills a fresh state and returns it only at the end, so a reader that throws leaves the caller
// without a half-read timeline. Keys are looked up by name, so their order in the saved object
// doesn't matter.
TimelineState TimelineState::fromJson(const json::Json& j) {
    using namespace json;
    requireObject(j, "the timeline");
    TimelineState s;
    s.mainClips = arrayOf<EditClip>(j, "mainClips");
    s.mainHidden = boolOr(j, "mainHidden", false);
    s.mainMagnet = boolOr(j, "mainMagnet", false);
    // The 1.0 here must stay equal to the value toJson skips, or a project saved at plain volume
    // would load at another one.
    s.mainVolume = json::boundedOr(j, "mainVolume", 1.0, withinGainRange);
    s.masterVolume = json::boundedOr(j, "masterVolume", 1.0, withinGainRange);
    s.overlayTracks = arrayOf<EditLane>(j, "overlayTracks");
    s.audioTracks = arrayOf<EditLane>(j, "audioTracks");
    // Subtitle records stay strict; their own errors name the failing key.
    s.subtitle = optionalRecord<SubtitleDocumentModel>(
        j, "subtitle", [](const Json& v) { return SubtitleDocumentModel::fromJson(v, "subtitle"); });
    s.subtitleHidden = boolOr(j, "subtitleHidden", false);
    s.translationHidden = boolOr(j, "translationHidden", false);
    s.subtitleLayout = optionalRecord<SubtitleLayout>(
        j, "subtitleLayout", [](const Json& v) { return SubtitleLayout::fromJson(v, "subtitleLayout"); });
    s.translationLayout = optionalRecord<SubtitleLayout>(
        j, "translationLayout", [](const Json& v) { return SubtitleLayout::fromJson(v, "translationLayout"); });
    s.projectSubtitleStyle = optionalRecord<BurnInStyle>(
        j, "projectSubtitleStyle", [](const Json& v) { return BurnInStyle::fromJson(v, "projectSubtitleStyle"); });
    s.subtitleHighlight = optionalRecord<SubtitleWordHighlight>(
        j, "subtitleHighlight", [](const Json& v) { return SubtitleWordHighlight::fromJson(v, "subtitleHighlight"); });
    // Any whole number is folded into the two supported values: 5 gives 2, while 0 and -3 give 1.
    // Without the key the member keeps its initial value, which has to be 1 because toJson leaves
    // out exactly that.
    if (auto lines = optionalWhole(j, "subtitleMaxLines")) s.subtitleMaxLines = *lines >= 2 ? 2 : 1;
    s.subtitleURL = optionalString(j, "subtitleURL");
    s.subtitleCompanion = optionalOf<SubtitleCompanion>(j, "subtitleCompanion");
    s.shapes = arrayOf<ShapeAnnotation>(j, "shapes");
    s.textOverlays = arrayOf<TextOverlay>(j, "textOverlays");
    s.filters = arrayOf<FilterClip>(j, "filters");
    s.rulerMarkers = arrayOf<ClipMarker>(j, "rulerMarkers");
    s.canvasRatio = enumOr(j, "canvasRatio", CanvasRatio::automatic);
    // Without the key the frame rate stays as TimelineState initialises it.
    if (const Json* fr = find(j, "frameRate")) s.frameRate = nested("frameRate", [&] { return ProjectFrameRate::fromJson(*fr); });
    s.production = optionalOf<StoredFilmProduction>(j, "production");
    return s;
}

}  // namespace tavlen
