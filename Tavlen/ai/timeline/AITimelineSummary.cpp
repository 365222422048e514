/*
 * Turns a project into the JSON that the AI tools read. projectJSON collects the short-id table,
 * playhead, canvas size and selection into a Context, and timelineJSON passes it down through
 * trackJSON to clipJSON and on to the text and filter entries. Many properties are written only
 * when they differ from the default, so a missing key carries meaning: no volume_db on a clip
 * means its gain is about 1 and it has no volume curve. pictureJSON and keyframeSummary return a
 * null value when there is nothing to tell, and clipJSON then leaves the key out. The state is
 * only read.
 */
#include "Tavlen/ai/timeline/AITimelineSummary.h"

#include "Tavlen/ai/audio/AIAudioLibraryTools.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/clip/AIClipDetails.h"
#include "Tavlen/ai/export/AIColorArgument.h"
#include "Tavlen/ai/export/AIRegionCrop.h"
#include "Tavlen/ai/export/AIShapeChange.h"
#include "Tavlen/ai/export/AITextChange.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/media/perception/AIFrameFit.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AITimelineSummary {

using mcpkit::JSONValue;
using AITimelineEdits::roundedMillis;

namespace {

// The tolerance keeps a gain that is 1 apart from floating-point error from being reported as a
// volume change.
bool differsFromOne(double v) { return std::abs(v - 1) > 0.0001; }

std::string transitionName(ClipTransition t) { return std::string(rawValue(t)); }

// When the text doesn't convert as a file URL, it is taken as a plain path, so an entry always has
// something to show.
std::string fileShown(const std::string& url, const Context& context) {
    const std::optional<std::filesystem::path> path = FileURL::toPath(url);
    return relativeDisplayPath(path ? *path : std::filesystem::path(url), context.workspace);
}

JSONValue trackJSON(TrackSlot slot, const SharedList<EditClip>& clips, bool hidden, const TimelineState& state,
                    const Context& context) {
    JSONValue::Object track;
    track["track"] = aiTrackName(slot);
    track["kind"] = slot.kind == TrackSlot::Kind::audio ? "audio" : "video";
    JSONValue::Array entries;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // Only main-track clips learn of their successor, because transitions exist only between
        // V1 clips. The last clip gets null, and so do all clips on overlay and audio tracks;
        // clipJSON then writes no transition_after.
        const EditClip* next = slot.kind == TrackSlot::Kind::main && i + 1 < clips.size() ? &clips[i + 1] : nullptr;
        entries.push_back(clipJSON(clips[i], next, context, state.frameRate));
    }
    track["clips"] = JSONValue(std::move(entries));
    if (hidden) track["hidden"] = true;
    // trackVolume is a linear gain, where 1 means unchanged. It is converted to decibels only when
    // it is reported.
    const double volume = VolumeCurveSampling::trackVolume(state, slot);
    if (differsFromOne(volume)) track["volume_db"] = decibels(volume);
    return JSONValue(std::move(track));
}

// A gradient fill is named by the colour it starts from.
SubtitleColor fillColor(const TextFill& fill) {
    if (const auto* solid = std::get_if<TextFill::Solid>(&fill.value)) return solid->color;
    // Anything but a solid fill must be a gradient here; std::get throws if the variant holds
    // another alternative.
    return std::get<TextFill::Gradient>(fill.value).from;
}

JSONValue lookJSON(const FilterClip& look, const Context& context) {
    JSONValue::Object entry;
    entry["id"] = shortID(look.id, context.ids.length());
    entry["preset"] = std::string(rawValue(look.preset));
    entry["start"] = roundedMillis(look.timelineStart);
    entry["end"] = roundedMillis(look.timelineStart + look.duration);
    entry["strength"] = roundedMillis(look.strength);
    // Layer 0 is left out, so a missing key stands for the bottom value.
    if (look.layer >= 1) entry["layer"] = look.layer;
    if (look.isHidden) entry["hidden"] = true;
    return JSONValue(std::move(entry));
}

std::string canvasRatioText(CanvasRatio ratio) {
    switch (ratio) {
        case CanvasRatio::wide16x9: return "16:9";
        case CanvasRatio::tall9x16: return "9:16";
        case CanvasRatio::standard4x3: return "4:3";
        case CanvasRatio::tall3x4: return "3:4";
        case CanvasRatio::square: return "1:1";
        // Leaves the switch for the shared return below, which also covers a value outside the
        // named ratios.
        case CanvasRatio::automatic: break;
    }
    return "auto";
}

}  // namespace

// Positions are rounded to thousandths like the times. Animation, spacing, rotation and hidden
// state appear only when they are set, which keeps the entry of a plain text short.
JSONValue textJSON(const TextOverlay& text, const Context& context) {
    JSONValue::Object entry;
    entry["id"] = shortID(text.id, context.ids.length());
    // A number overlay has no fixed wording, so its widest form between prefix and suffix stands
    // in for the text. The `number` key below carries the full settings.
    entry["text"] = text.number ? text.number->prefix + text.number->widestText() + text.number->suffix : text.text;
    entry["start"] = roundedMillis(text.timelineStart);
    entry["end"] = roundedMillis(text.timelineStart + text.duration);
    entry["x"] = roundedMillis(text.centerX);
    entry["y"] = roundedMillis(text.centerY);
    entry["font"] = text.style.fontName;
    // Rounded to a whole number, so 47.6 reads as 48, unlike the other measures, which keep three
    // decimals.
    entry["font_size"] = std::round(text.style.fontSize);
    const SubtitleColor fill = fillColor(text.style.fill);
    entry["color"] = hexColorString(fill.red, fill.green, fill.blue, fill.opacity);
    if (text.number) {
        entry["kind"] = "number";
        entry["number"] = numberRollToolJSON(*text.number);
    }
    if (text.animation.entrance != TextAnimationKind::none)
        entry["animation_in"] = std::string(rawValue(text.animation.entrance));
    if (text.animation.exit != TextAnimationKind::none) entry["animation_out"] = std::string(rawValue(text.animation.exit));
    if (text.animation.emphasis == TextEmphasisKind::breathe) entry["emphasis"] = "breathe";
    // The absolute value lets tightened, negative spacing through as well; only values within 0.01
    // of zero are dropped.
    if (std::abs(text.style.letterSpacing) > 0.01) entry["letter_spacing"] = roundedMillis(text.style.letterSpacing);
    if (std::abs(text.rotationDegrees) > 0.01) entry["rotation"] = roundedMillis(text.rotationDegrees);
    if (text.isHidden) entry["hidden"] = true;
    return JSONValue(std::move(entry));
}

// There are three outcomes. An untouched clip that fills the frame gives null, an untouched clip
// that doesn't fill it gives fills_frame without a position, and a changed clip gives position and
// scale too. includePosition forces the last form. The negated comparisons also turn away a NaN
// canvas size.
JSONValue pictureJSON(const EditClip& clip, bool includePosition, double canvasWidth, double canvasHeight) {
    if (!clip.info || !(canvasWidth > 0) || !(canvasHeight > 0)) return JSONValue();
    const AIFrameFit::Measurement measured = AIFrameFit::measure(clip, canvasWidth, canvasHeight);
    const bool plain = measured.untouched && !includePosition;
    if (plain && measured.fillsFrame) return JSONValue();
    JSONValue::Object picture;
    picture["fills_frame"] = measured.fillsFrame;
    if (!plain) {
        picture["x"] = roundedMillis(measured.centerX);
        picture["y"] = roundedMillis(measured.centerY);
        picture["scale"] = roundedMillis(measured.scale);
    }
    if (measured.stretched) picture["stretched"] = true;
    // Held in a named local so that it outlives the loop over its members. Its keys are copied
    // last and replace any of the same name. The result has to be an object, because objectValue()
    // is dereferenced without a test.
    const JSONValue region = framingJSON(clip, std::nullopt, canvasWidth, canvasHeight);
    for (const auto& [key, value] : *region.objectValue()) picture[key] = value;
    return JSONValue(std::move(picture));
}

// Zero, negative, NaN and infinite gains all give the floor of -60, since no finite logarithm
// exists for them. A gain of 0.5 gives about -6.02; 0.0005 would give about -66 and is raised to
// -60.
double decibels(double gain) {
    if (!(gain > 0) || !std::isfinite(gain)) return -60;
    const double db = std::clamp(20 * std::log10(gain), -60.0, EditClip::maximumVolumeDecibels);
    // Every edit stores 10^(dB/20), whose logarithm can miss the dB by a last bit (-6 reads
    // back as -6.000000000000001). A nearby value to a millionth that makes exactly this gain
    // again is the one it was set with; any other gain keeps its full value.
    const double set = std::round(db * 1e6) / 1e6;
    if (set != db && std::pow(10.0, set / 20) == gain) return set;
    return db;
}

// A length beyond the end gives the whole id. The text is lower case, so equal ids always shorten
// to the same string.
std::string shortID(const platform::Uuid& id, std::size_t length) {
    const std::string text = id.toLowerString();
    return text.substr(0, std::min(length, text.size()));
}

// Works on the animation trimmed to the clip's source window rather than on the stored one, so the
// listed keys belong to the part that plays. Returns null when no keys remain.
JSONValue keyframeSummary(const EditClip& clip, ProjectFrameRate rate, double canvasWidth, double canvasHeight) {
    const std::optional<ClipAnimation> trimmed = clip.animationTrimmedToSource(rate);
    if (!trimmed || !trimmed->hasKeys()) return JSONValue();
    const ClipAnimation& a = *trimmed;
    // Keys are stored in source time and shown in timeline time. With the clip at 10 s,
    // sourceStart 4 and speed 2, a key at source time 6 is shown at 10 + (6 - 4) / 2 = 11.
    auto time = [&](const Keyframe& k) { return roundedMillis(clip.timelineStart + (k.time - clip.sourceStart) / clip.speed); };
    auto easing = [](const Keyframe& k) { return JSONValue(std::string(rawValue(k.easing))); };
    // Each key becomes a flat array of its time, one or more values and its easing. The `values`
    // callback decides how many numbers stand in the middle: two for position, one for the others.
    auto list = [&](const KeyframeTrack& track, auto values) {
        JSONValue::Array keys;
        for (const Keyframe& k : track.keys) {
            JSONValue::Array entry{time(k)};
            for (double v : values(k)) entry.emplace_back(roundedMillis(v));
            entry.push_back(easing(k));
            keys.emplace_back(std::move(entry));
        }
        return JSONValue(std::move(keys));
    };
    JSONValue::Object summary;
    // The times come from the centerX keys, and centerY is sampled at each of them. Where centerY
    // has no keys or gives no value, 0.5 is used, the middle of the frame.
    if (!a.centerX.empty())
        summary["position"] = list(a.centerX, [&](const Keyframe& k) {
            return std::vector<double>{k.value, a.centerY.empty() ? 0.5 : a.centerY.value(k.time).value_or(0.5)};
        });
    if (!a.width.empty()) {
        // Width keys are turned into a scale relative to the clip's fitted width: a key of 0.9 on
        // a fitted width of 0.6 reads as 1.5. A fitted width that isn't positive would make the
        // division useless, so the scale is then 1.
        const double fitted = clip.fittedPlacement(canvasWidth, canvasHeight).width;
        summary["scale"] = list(a.width, [&](const Keyframe& k) { return std::vector<double>{fitted > 0 ? k.value / fitted : 1}; });
    }
    if (!a.rotation.empty()) summary["rotation"] = list(a.rotation, [](const Keyframe& k) { return std::vector<double>{k.value}; });
    if (!a.opacity.empty()) summary["opacity"] = list(a.opacity, [](const Keyframe& k) { return std::vector<double>{k.value}; });
    return JSONValue(std::move(summary));
}

// `next` is the following main-track clip or null, and is used only to decide whether a transition
// can be reported. The entries from AIClipDetails and the keyframes are added last.
JSONValue clipJSON(const EditClip& clip, const EditClip* next, const Context& context, ProjectFrameRate rate) {
    JSONValue::Object entry;
    entry["id"] = shortID(clip.id, context.ids.length());
    entry["name"] = clip.mediaName();
    // Still images are tested first, so a clip that is one is called an image whatever isAudioOnly
    // says.
    entry["kind"] = clip.isStillImage() ? "image" : clip.isAudioOnly ? "audio" : "video";
    entry["start"] = roundedMillis(clip.timelineStart);
    entry["end"] = roundedMillis(clip.timelineEnd());
    entry["source_in"] = roundedMillis(clip.sourceStart);
    entry["source_out"] = roundedMillis(clip.sourceStart + clip.sourceDuration);
    // An entry has either library_id or file, never both. For the file, a still image's own URL
    // goes before sourceURL.
    if (clip.remoteKey)
        entry["library_id"] = *clip.remoteKey;
    else
        entry["file"] = fileShown(clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get(), context);
    if (!clip.isAudioOnly && clip.info) entry["source_size"] = InspectorSelection::formatDimensions(clip.info->displaySize);
    if (std::abs(clip.speed - 1) > 0.0001) entry["speed"] = clip.speed;
    // A clip with a volume curve has no single volume, so the level at its start is given and
    // volume_db_at marks it as such. Having a curve is enough to report it, even when clip.volume
    // is 1.
    if (differsFromOne(clip.volume) || !clip.volumeCurve.empty()) {
        const double db =
            clip.volumeCurve.empty() ? decibels(clip.volume) : VolumeCurveSampling::gainDB(clip.timelineStart, clip);
        // JSON numbers can't express infinity or NaN, so a silent start whose level is minus
        // infinity is written as the text "-inf".
        entry["volume_db"] = std::isfinite(db) ? JSONValue(db) : JSONValue(std::to_string(db));
        if (!clip.volumeCurve.empty()) entry["volume_db_at"] = "clip_start";
    }
    if (clip.isMuted) entry["muted"] = true;
    if (clip.isHidden) entry["hidden"] = true;
    // Written only for moving pictures. A clip without media info also counts as having no audio.
    if (!clip.isAudioOnly && !clip.isStillImage() && (!clip.info || !clip.info->hasAudio)) entry["has_audio"] = false;
    if (clip.fadeInDuration > 0) entry["fade_in"] = roundedMillis(clip.fadeInDuration);
    if (clip.fadeOutDuration > 0) entry["fade_out"] = roundedMillis(clip.fadeOutDuration);
    if (clip.linkGroup) entry["link_group"] = shortID(*clip.linkGroup, 6);
    // A following clip is enough here; whether the two touch isn't tested. The duration is the
    // stored one, which can differ from what seamReport finds to be playing.
    if (next && clip.transitionAfter != ClipTransition::none)
        entry["transition_after"] = JSONValue::object(
            {{"type", transitionName(clip.transitionAfter)}, {"duration", roundedMillis(clip.transitionDuration)}});
    if (!clip.isAudioOnly) {
        JSONValue picture = pictureJSON(clip, false, context.renderWidth, context.renderHeight);
        if (picture.isObject()) entry["picture"] = std::move(picture);
    }
    const JSONValue details = AIClipDetails::json(clip);
    // Details are merged straight into the clip's entry, so a detail named like an earlier key
    // would replace it.
    for (const auto& [key, value] : *details.objectValue()) entry[key] = value;
    JSONValue keys = keyframeSummary(clip, rate, context.renderWidth, context.renderHeight);
    if (keys.isObject()) entry["keyframes"] = std::move(keys);
    return JSONValue(std::move(entry));
}

// The result is an empty object when there are no subtitles at all. An original is listed even
// with no lines, while a translation needs at least one cue.
JSONValue subtitlesJSON(const TimelineState& state) {
    JSONValue::Object subtitles;
    const std::optional<SubtitleCompanion>& companion = state.subtitleCompanion;
    if (state.subtitle) {
        JSONValue::Object original;
        original["lines"] = static_cast<double>(state.subtitleCues(false).size());
        if (companion && companion->sourceLanguage) original["language"] = *companion->sourceLanguage;
        if (state.subtitleHidden) original["hidden"] = true;
        subtitles["original"] = JSONValue(std::move(original));
    }
    if (companion && companion->translation && !state.subtitleCues(true).empty()) {
        JSONValue::Object translation;
        translation["lines"] = static_cast<double>(state.subtitleCues(true).size());
        if (companion->targetLanguage) translation["language"] = *companion->targetLanguage;
        if (state.translationHidden) translation["hidden"] = true;
        subtitles["translation"] = JSONValue(std::move(translation));
    }
    return JSONValue(std::move(subtitles));
}

// Texts, filters and subtitles are always present, if only empty, while shapes, selection and
// master volume appear only when there is something to report.
JSONValue timelineJSON(const TimelineState& state, const Context& context) {
    JSONValue::Object timeline;
    timeline["duration"] = roundedMillis(state.duration());
    timeline["playhead"] = roundedMillis(context.playhead);
    // The Context holds the canvas size as doubles; trunc makes sure whole pixels are reported.
    timeline["canvas"] = JSONValue::object({{"ratio", canvasRatioText(state.canvasRatio)},
                                            {"width", std::trunc(context.renderWidth)},
                                            {"height", std::trunc(context.renderHeight)}});
    timeline["fps"] = state.frameRate.rawValue();
    JSONValue::Array tracks;
    // The order is main track, overlays, then audio. Overlay and audio slots are numbered by their
    // position in the state, starting at 0, and aiTrackName turns the slot into the name shown.
    tracks.push_back(trackJSON(TrackSlot::main(), state.mainClips, state.mainHidden, state, context));
    for (std::size_t i = 0; i < state.overlayTracks.size(); ++i)
        tracks.push_back(trackJSON(TrackSlot::overlay(static_cast<int>(i)), state.overlayTracks[i].clips,
                                   state.overlayTracks[i].isHidden, state, context));
    for (std::size_t i = 0; i < state.audioTracks.size(); ++i)
        tracks.push_back(trackJSON(TrackSlot::audio(static_cast<int>(i)), state.audioTracks[i].clips,
                                   state.audioTracks[i].isHidden, state, context));
    timeline["tracks"] = JSONValue(std::move(tracks));
    JSONValue::Array texts, looks;
    for (const TextOverlay& t : state.textOverlays) texts.push_back(textJSON(t, context));
    for (const FilterClip& f : state.filters) looks.push_back(lookJSON(f, context));
    timeline["texts"] = JSONValue(std::move(texts));
    timeline["filters"] = JSONValue(std::move(looks));
    timeline["subtitles"] = subtitlesJSON(state);
    // context.project stays empty until the project has a document URL, so a project without one
    // is called unsaved.
    timeline["project_name"] = context.project.value_or("unsaved");
    if (differsFromOne(state.masterVolume)) timeline["master_volume_db"] = decibels(state.masterVolume);
    if (!state.shapes.empty()) {
        JSONValue::Array shapes;
        for (const ShapeAnnotation& shape : state.shapes) shapes.push_back(shapeToolJSON(shape, context.ids.length()));
        timeline["shapes"] = JSONValue(std::move(shapes));
    }
    if (!context.selection.empty()) {
        JSONValue::Array selected;
        for (const platform::Uuid& id : context.selection) selected.emplace_back(shortID(id, context.ids.length()));
        timeline["selected"] = JSONValue(std::move(selected));
    }
    return JSONValue(std::move(timeline));
}

AIToolResult projectJSON(const VideoEditProject& project, const std::optional<std::filesystem::path>& workspace) {
    // The state is taken once into a local, so the ids, canvas size, tracks and credits in one
    // answer all describe the same state.
    const TimelineState state = project.state();
    std::vector<platform::Uuid> selection;
    const EditSelection& chosen = project.selection();
    // Clips, texts and filters are joined into one list in that order; the answer doesn't say
    // which kind a selected id is.
    for (const auto* group : {&chosen.clipIDs, &chosen.textIDs, &chosen.filterIDs})
        selection.insert(selection.end(), group->begin(), group->end());
    const PixelSize size = state.canvasSize();
    // The values are matched to the Context's fields by position, so their order must follow its
    // declaration. The project name starts empty and is filled in below.
    Context context{AIShortIDs(state), workspace, project.playheadTime(), std::move(selection),
                    static_cast<double>(size.width), static_cast<double>(size.height), std::nullopt};
    // Only the file name is given, not the folder it lies in.
    if (project.documentURL()) context.project = project.documentURL()->filename().string();
    JSONValue timeline = timelineJSON(state, context);
    // The timeline's members are copied to the top level of the answer, so the project settings
    // stand beside tracks and texts rather than around them.
    JSONValue::Object answer = *timeline.objectValue();
    answer["edit_limits"] = editLimitsJSON();
    answer["linkage"] = project.linkageEnabled();
    answer["magnet"] = project.magnetEnabled();
    // The key is left out when no music on the timeline calls for a credit.
    if (const std::vector<std::string> credits = AIAudioLibraryTools::musicCreditItems(state); !credits.empty()) {
        JSONValue::Array lines(credits.begin(), credits.end());
        answer["music_credits"] = JSONValue(std::move(lines));
    }
    return AIToolResult::ok(JSONValue(std::move(answer)));
}

}  // namespace tavlen::AITimelineSummary
