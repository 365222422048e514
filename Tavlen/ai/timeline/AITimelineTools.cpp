#include "Tavlen/ai/timeline/AITimelineTools.h"

#include "Tavlen/ai/AISession.h"
#include "Tavlen/ai/AIShortIDs.h"
#include "Tavlen/ai/AIToolUtilities.h"
#include "Tavlen/ai/AIWorkspace.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/batch/AIEditNotes.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/edits/VolumePreviewEdits.h"
#include "Tavlen/editor/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using AITimelineEdits::roundedMillis;

namespace {

const std::vector<std::string>& transitionNames() {
    static const std::vector<std::string> names = {"none",      "crossFade", "blackFade", "whiteFade",
                                                   "pushLeft",  "pushRight", "pushUp",    "pushDown",
                                                   "wipeLeft",  "wipeRight", "wipeUp",    "wipeDown"};
    return names;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string trimmedLower(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    std::string out = text.substr(first, last - first + 1);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

const EditClip* findClip(const TimelineState& state, const platform::Uuid& id, std::size_t idLength) {
    if (const EditClip* clip = state.clip(id)) return clip;
    if (findTimelineItem(id, state)) throw AIToolError(AITimelineSummary::shortID(id, idLength) + " is not a clip.");
    throw AIToolError("Nothing in the project has id " + AITimelineSummary::shortID(id, idLength) + ".");
}

}  // namespace

VideoEditProject& AITimelineTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Not done: no project is open in Orvik. Nothing was changed.");
    return *project;
}

void AITimelineTools::reveal(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                             std::optional<double> time) {
    if (!context.projectID) return;
    AIEditReveal edit;
    edit.clipIDs = std::move(clips);
    edit.time = time;
    session_.revealEdit(edit, project, *context.projectID, false);
}

void AITimelineTools::install(AIToolRouter& router) {
    auto bind = [this](void (AITimelineTools::*body)(const Call&, const AICallContext&, Done)) {
        return [this, body](const Call& call, const AICallContext& context, Done done) {
            (this->*body)(call, context, std::move(done));
        };
    };
    router.setBody(MCPToolName::getTimeline, bind(&AITimelineTools::getTimeline));
    router.setBody(MCPToolName::addClips, bind(&AITimelineTools::addClips));
    router.setBody(MCPToolName::setTrack, bind(&AITimelineTools::setTrack));
    router.setBody(MCPToolName::setKeyframes, bind(&AITimelineTools::setKeyframes));
    router.setBody(MCPToolName::splitClip, bind(&AITimelineTools::splitClip));
    router.setBody(MCPToolName::deleteItems, bind(&AITimelineTools::deleteItems));
    router.setBody(MCPToolName::duplicateItems, bind(&AITimelineTools::duplicateItems));
    router.setBody(MCPToolName::setTransition, bind(&AITimelineTools::setTransition));
}

void AITimelineTools::getTimeline(const Call&, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    std::optional<std::filesystem::path> folder = workspace_.openedFolder(context);
    done(AITimelineSummary::projectJSON(project, folder));
}

// Faders.

double AITimelineTools::gain(double decibels) {
    if (!std::isfinite(decibels)) return 1;
    const double db = std::min(std::max(decibels, -60.0), EditClip::maximumVolumeDecibels);
    if (db <= -60) return 0;
    return std::min(std::pow(10.0, db / 20), 2.0);
}

std::optional<TrackSlot> AITimelineTools::faderTarget(const std::string& text, const TimelineState& state) {
    if (trimmedLower(text) == "master") return std::nullopt;
    const TrackDropTarget target = parseAITrack(text, state);
    switch (target.kind) {
        case TrackDropTarget::Kind::main: return TrackSlot::main();
        case TrackDropTarget::Kind::overlay: return TrackSlot::overlay(static_cast<int>(target.index));
        case TrackDropTarget::Kind::audio: return TrackSlot::audio(static_cast<int>(target.index));
        default: break;
    }
    throw AIToolError("There is no track " + upperCased(text) + " yet; set_track changes existing tracks (or \"master\").");
}

void AITimelineTools::setTrack(const Call& call, const AICallContext& context, Done done) {
    const std::string track = call.arguments.requiredString("track");
    VideoEditProject& project = projectOf(context);
    const std::optional<TrackSlot> slot = faderTarget(track, project.state());
    const std::optional<double> volumeDB = call.arguments.number("volume_db");
    const std::optional<bool> hidden = call.arguments.boolean("hidden");
    if (!volumeDB && !hidden) throw AIToolError("Pass volume_db and/or hidden.");
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    if (!slot) {
        if (hidden) throw AIToolError("The master fader cannot be hidden; hide tracks one by one.");
        const double g = gain(*volumeDB);
        batch.next.masterVolume = std::isfinite(g) ? std::clamp(g, 0.0, 2.0) : 1.0;
    } else {
        if (volumeDB) VolumePreviewEdits::setTrackVolume(batch.next, gain(*volumeDB), *slot);
        if (hidden) {
            if (slot->kind == TrackSlot::Kind::main)
                batch.next.mainHidden = *hidden;
            else {
                auto& lanes = slot->kind == TrackSlot::Kind::overlay ? batch.next.overlayTracks : batch.next.audioTracks;
                lanes.edit(static_cast<std::size_t>(slot->index)).isHidden = *hidden;
            }
        }
    }
    AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    JSONValue::Object answer;
    answer["track"] = slot ? aiTrackName(*slot) : "master";
    const double applied =
        AITimelineSummary::decibels(slot ? VolumeCurveSampling::trackVolume(after, *slot) : after.masterVolume);
    answer["volume_db"] = applied;
    if (slot) answer["hidden"] = after.isHidden(*slot);
    if (volumeDB) {
        answer["requested"] = JSONValue::object({{"volume_db", *volumeDB}});
        answer["applied"] = JSONValue::object({{"volume_db", applied}});
        JSONValue::Array adjustments;
        if (std::abs(applied - *volumeDB) > 1e-9 * std::max(1.0, std::abs(*volumeDB)))
            adjustments.push_back(JSONValue::object(
                {{"parameter", "volume_db"}, {"requested", *volumeDB}, {"applied", applied}, {"reason", "gain_limits"}}));
        answer["adjustments"] = JSONValue(std::move(adjustments));
        answer["limits"] = JSONValue::object({{"volume_db", JSONValue::object({{"minimum", -60},
                                                                               {"maximum", EditClip::maximumVolumeDecibels},
                                                                               {"policy", "clamp"}})}});
    }
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

// Cuts, deletions and copies.

void AITimelineTools::splitClip(const Call& call, const AICallContext& context, Done done) {
    const std::optional<double> time = call.arguments.number("time");
    if (!time) throw AIToolError("time is required.");
    VideoEditProject& project = projectOf(context);
    TimelineState copy = project.state();
    const AIShortIDs ids(copy);
    std::vector<platform::Uuid> clipIDs;
    for (const std::string& text : call.arguments.strings("clip_ids").value_or(std::vector<std::string>{}))
        clipIDs.push_back(ids.resolve(text));
    const std::vector<platform::Uuid> pieces = AITimelineEdits::splitClips(clipIDs, *time, project.linkageEnabled(), copy);
    if (pieces.empty()) throw AIToolError("Nothing was cut at " + decimalWithFraction(*time) + " s.");
    project.replaceState(copy, true, false);
    const TimelineState& after = project.state();
    const AIShortIDs table(after);
    JSONValue::Array newClips;
    for (const platform::Uuid& id : pieces) newClips.emplace_back(table.shortID(id));
    JSONValue::Object answer{{"new_clips", JSONValue(std::move(newClips))}, {"time", roundedMillis(*time)}};
    JSONValue::Object keyframes;
    std::vector<platform::Uuid> reported = clipIDs;
    reported.insert(reported.end(), pieces.begin(), pieces.end());
    const PixelSize canvas = after.canvasSize();
    for (const platform::Uuid& id : reported)
        if (const EditClip* clip = after.clip(id); clip && clip->hasKeyframes())
            keyframes[table.shortID(id)] = AITimelineSummary::keyframeSummary(*clip, after.frameRate, canvas.width, canvas.height);
    if (!keyframes.empty()) answer["keyframes"] = JSONValue(std::move(keyframes));
    reveal(project, context, {pieces.begin(), pieces.end()}, *time);
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

void AITimelineTools::deleteItems(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    TimelineState copy = project.state();
    const std::vector<std::string> ids = call.arguments.strings("ids").value_or(std::vector<std::string>{});
    if (ids.empty()) throw AIToolError("ids is required.");
    const AITimelineEdits::Deletion deletion = AITimelineEdits::resolveDeletion(ids, copy);
    const bool ripple = call.arguments.boolean("ripple").value_or(false);
    AITimelineEdits::deleteItems(deletion, ripple, project.linkageEnabled(), copy);
    const TimelineEditReport report = project.replaceState(copy, !deletion.clips.empty(), true);
    project.clearSelection();
    JSONValue::Object answer{{"deleted", static_cast<double>(ids.size())},
                             {"timeline_duration", roundedMillis(project.state().duration())}};
    if (project.linkageEnabled() && (report.moved > 0 || report.deleted > 0))
        answer["linkage"] = JSONValue::object(
            {{"moved", report.moved},
             {"deleted", report.deleted},
             {"note", "Linkage is on in this project: items attached to the deleted clips moved or went with them."}});
    if (std::optional<JSONValue> note = magnetNote(report.magnetMoved)) answer["magnet"] = std::move(*note);
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

void AITimelineTools::duplicateItems(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    const TimelineState before = project.state();
    const AIShortIDs ids(before);
    const std::vector<std::string> texts = call.arguments.strings("ids").value_or(std::vector<std::string>{});
    if (texts.empty()) throw AIToolError("ids is required.");
    std::set<platform::Uuid> clipIDs, textIDs, lookIDs;
    for (const std::string& text : texts) {
        const platform::Uuid id = ids.resolve(text);
        switch (findTimelineItem(id, before).value_or(AIItemKind::shape)) {
            case AIItemKind::clip: clipIDs.insert(id); break;
            case AIItemKind::text: textIDs.insert(id); break;
            case AIItemKind::filter: lookIDs.insert(id); break;
            default: break;
        }
    }
    if (project.linkageEnabled())
        for (const platform::Uuid& id : std::set<platform::Uuid>(clipIDs))
            for (const platform::Uuid& q : before.linkedClipIDs(id)) clipIDs.insert(q);
    if (clipIDs.empty() && textIDs.empty() && lookIDs.empty())
        throw AIToolError("There is nothing to duplicate in those ids.");

    // The copies keep their distances; the earliest lands at `start`, else where the last copied item ends.
    double earliest = INFINITY, latestEnd = 0;
    for (const platform::Uuid& id : clipIDs) {
        const EditClip* c = before.clip(id);
        earliest = std::min(earliest, c->timelineStart);
        latestEnd = std::max(latestEnd, c->timelineEnd());
    }
    for (const TextOverlay& t : before.textOverlays)
        if (textIDs.contains(t.id)) {
            earliest = std::min(earliest, t.timelineStart);
            latestEnd = std::max(latestEnd, t.timelineStart + t.duration);
        }
    for (const FilterClip& f : before.filters)
        if (lookIDs.contains(f.id)) {
            earliest = std::min(earliest, f.timelineStart);
            latestEnd = std::max(latestEnd, f.timelineStart + f.duration);
        }
    const std::optional<double> start = call.arguments.number("start");
    const double landing = start ? std::max(0.0, *start) : latestEnd;
    const double shift = landing - earliest;
    std::optional<TrackDropTarget> track;
    if (const std::optional<std::string> name = call.arguments.string("track")) {
        track = parseAITrack(*name, before);
        if (track->isInsertion())
            throw AIToolError("track must be V1, V2…, A1, A2…, new_video or new_audio.");
    }

    TimelineState copy = before;
    std::vector<AITimelineEdits::PlannedClip> planned;
    std::map<platform::Uuid, platform::Uuid> newGroups;
    std::set<platform::Uuid> newClips, newTexts, newLooks;
    for (const EditClip& c : before.allClips()) {
        if (!clipIDs.contains(c.id)) continue;
        EditClip dup = c;
        dup.id = platform::Uuid::random();
        if (c.linkGroup) {
            auto [it, fresh] = newGroups.try_emplace(*c.linkGroup, platform::Uuid::random());
            dup.linkGroup = it->second;
        }
        const ClipLocation where = *before.location(c.id);
        std::optional<TrackDropTarget> target = track;
        if (!target)
            target = where.track.kind == TrackSlot::Kind::main      ? TrackDropTarget::main()
                     : where.track.kind == TrackSlot::Kind::overlay ? TrackDropTarget::overlay(where.track.index)
                                                                    : TrackDropTarget::audio(where.track.index);
        newClips.insert(dup.id);
        planned.push_back({dup, c.isAudioOnly, target, std::max(0.0, c.timelineStart + shift), false});
    }
    AITimelineEdits::place(planned, false, false, copy);
    for (const TextOverlay& t : before.textOverlays)
        if (textIDs.contains(t.id)) {
            TextOverlay dup = t;
            dup.id = platform::Uuid::random();
            dup.timelineStart = std::max(0.0, t.timelineStart + shift);
            newTexts.insert(dup.id);
            copy.textOverlays.push_back(dup);
        }
    for (const FilterClip& f : before.filters)
        if (lookIDs.contains(f.id)) {
            FilterClip dup = f;
            dup.id = platform::Uuid::random();
            dup.timelineStart = std::max(0.0, f.timelineStart + shift);
            newLooks.insert(dup.id);
            copy.filters.push_back(dup);
        }
    copy.removeEmptyLanes();
    project.replaceState(copy, !newClips.empty(), false);

    const TimelineState& after = project.state();
    const AIShortIDs table(after);
    std::vector<std::string> shortIDs;
    std::set<std::string> tracks;
    std::optional<double> first;
    for (const auto* group : {&newClips, &newTexts, &newLooks})
        for (const platform::Uuid& id : *group) shortIDs.push_back(table.shortID(id));
    for (const platform::Uuid& id : newClips)
        if (const std::optional<ClipLocation> at = after.location(id)) {
            tracks.insert(aiTrackName(at->track));
            first = std::min(first.value_or(INFINITY), after.clip(id)->timelineStart);
        }
    std::sort(shortIDs.begin(), shortIDs.end());
    JSONValue::Array list(shortIDs.begin(), shortIDs.end());
    JSONValue::Object answer{{"new_ids", JSONValue(std::move(list))},
                             {"timeline_duration", roundedMillis(after.duration())}};
    if (!tracks.empty()) answer["tracks"] = JSONValue(JSONValue::Array(tracks.begin(), tracks.end()));
    reveal(project, context, newClips, first);
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

// Transitions.

void AITimelineTools::setTransition(const Call& call, const AICallContext& context, Done done) {
    const std::optional<std::string> type = call.arguments.choice("type", transitionNames());
    const std::optional<ClipTransition> kind = type ? json::fromRaw<ClipTransition>(*type) : std::nullopt;
    if (!kind) throw AIToolError("type is required.");
    const bool all = call.arguments.boolean("all").value_or(false);
    VideoEditProject& project = projectOf(context);
    TimelineState copy = project.state();
    const AIShortIDs ids(copy);
    std::optional<platform::Uuid> after;
    if (const std::optional<std::string> text = call.arguments.string("after_clip_id")) after = ids.resolve(*text);
    if (!all && !after) throw AIToolError("Pass after_clip_id, or all=true.");
    const std::optional<double> duration = call.arguments.number("duration");
    const std::vector<platform::Uuid> changed = AITimelineEdits::applyTransition(*kind, duration, after, all, copy.mainClips);
    project.replaceState(copy, true, false);

    const TimelineState& state = project.state();
    std::vector<std::ptrdiff_t> indices;
    for (std::size_t i = 0; i < state.mainClips.size(); ++i)
        if (std::find(changed.begin(), changed.end(), state.mainClips[i].id) != changed.end())
            indices.push_back(static_cast<std::ptrdiff_t>(i));
    std::optional<double> playhead;
    if (!changed.empty())
        if (const EditClip* firstClip = state.clip(changed.front())) playhead = std::max(0.0, firstClip->timelineEnd() - 1);
    reveal(project, context, {changed.begin(), changed.end()}, playhead);
    const AIShortIDs table(state);
    JSONValue::Array seams;
    bool holds = false;
    for (std::ptrdiff_t i : indices) {
        JSONValue seam = AITimelineEdits::seamReport(i, *kind, state, duration, table.length());
        holds = holds || seam["holds_last_frame"] || seam["holds_first_frame"];
        seams.push_back(std::move(seam));
    }
    JSONValue::Object answer{{"type", std::string(rawValue(*kind))},
                             {"cuts", static_cast<double>(seams.size())},
                             {"seams", JSONValue(std::move(seams))}};
    if (holds)
        answer["note"] =
            "holds_last_frame / holds_first_frame: there is not enough footage beyond the cut, so that clip's last or "
            "first frame is frozen for that long inside the transition (a still picture). To avoid it, trim the clips so "
            "footage is left beyond the cut, or use blackFade, which needs none.";
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

// Keyframes.

void AITimelineTools::setKeyframes(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    const TimelineState before = project.state();
    const AIShortIDs ids(before);
    const std::string text = call.arguments.requiredString("clip_id");
    const platform::Uuid id = ids.resolve(text);
    EditClip clip = *findClip(before, id, ids.length());

    const std::optional<bool> relative = call.arguments.boolean("relative");
    std::vector<std::string> easings;
    for (KeyframeEasing e : kAllKeyframeEasings) easings.emplace_back(rawValue(e));
    const std::optional<std::string> easingName = call.arguments.choice("easing", easings);
    const KeyframeEasing easing = easingName ? *json::fromRaw<KeyframeEasing>(*easingName) : KeyframeEasing::easeInOut;
    struct Entry {
        double time;
        double a, b;
    };
    std::map<std::string, std::vector<Entry>> lists;
    const std::pair<const char*, std::vector<const char*>> properties[] = {
        {"position", {"x", "y"}}, {"scale", {"value"}}, {"rotation", {"degrees"}}, {"opacity", {"value"}}};
    for (const auto& [key, fields] : properties) {
        const std::optional<JSONValue::Array> list = call.arguments.list(key);
        if (!list) continue;
        std::vector<Entry>& entries = lists[key];
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string prefix = std::string(key) + "[" + std::to_string(i) + "]";
            const JSONValue& item = (*list)[i];
            const AIToolArguments entry{item};
            if (!item.isObject()) throw AIToolError(prefix + " must be an object with a time and a value.");
            const std::optional<double> time = entry.number("time");
            if (!time) throw AIToolError(prefix + ".time is required.");
            Entry e{*time, 0, 0};
            for (std::size_t f = 0; f < fields.size(); ++f) {
                const std::optional<double> v = entry.number(fields[f]);
                if (!v) throw AIToolError(prefix + "." + fields[f] + " is required.");
                (f == 0 ? e.a : e.b) = *v;
            }
            entries.push_back(e);
        }
    }
    if (lists.empty()) throw AIToolError("Pass at least one of position, scale, rotation, opacity.");
    if (clip.isAudioOnly) throw AIToolError(clip.mediaName() + " is audio; it has no picture to animate.");
    if (!clip.isStillImage()) {
        if (!clip.info)
            throw AIToolError("Orvik is still reading " + clip.mediaName() + "; retry shortly.",
                              JSONValue::object({{"status", "media_loading"},
                                                 {"retryable", true},
                                                 {"retry_after_ms", 500},
                                                 {"reason", "metadata_probe_running"},
                                                 {"clip_id", ids.shortID(id)}}));
        // Probed facts without a picture size are final: the file has no picture to animate.
        if (!(clip.info->displaySize.width > 0 && clip.info->displaySize.height > 0))
            throw AIToolError(clip.mediaName() + " has no picture to animate: its file reports no picture size.");
    }

    const PixelSize canvas = before.canvasSize();
    const ClipPlacement fitted = clip.fittedPlacement(canvas.width, canvas.height);
    ClipAnimation animation = clip.animation ? *clip.animation : ClipAnimation{};
    const double length = clip.timelineDuration();
    auto sourceTime = [&](double t, const std::string& key, std::size_t i) {
        const double at = relative == true ? clip.timelineStart + t * length : t;
        if ((relative == true && (t < 0 || t > 1)) || at < clip.timelineStart - 0.001 || at > clip.timelineEnd() + 0.001)
            throw AIToolError(key + "[" + std::to_string(i) + "].time " + decimalWithFraction(t) +
                              (relative == true ? " must lie between 0 and 1 (relative times)."
                                                : " lies outside the clip (" + decimalWithFraction(roundedMillis(clip.timelineStart)) +
                                                      " to " + decimalWithFraction(roundedMillis(clip.timelineEnd())) + " s)."));
        return clip.sourceTime(std::clamp(at, clip.timelineStart, clip.timelineEnd()));
    };
    auto keys = [&](const std::string& key, auto value) {
        std::vector<Keyframe> out;
        const std::vector<Entry>& entries = lists[key];
        for (std::size_t i = 0; i < entries.size(); ++i) out.push_back({sourceTime(entries[i].time, key, i), value(entries[i]), easing});
        return KeyframeTrack(std::move(out));
    };
    if (lists.contains("position")) {
        animation.centerX = keys("position", [](const Entry& e) { return std::clamp(e.a, -2.0, 3.0); });
        animation.centerY = keys("position", [](const Entry& e) { return std::clamp(e.b, -2.0, 3.0); });
    }
    if (lists.contains("scale")) {
        animation.width = keys("scale", [&](const Entry& e) { return std::clamp(e.a, 0.02, 8.0) * fitted.width; });
        animation.height = keys("scale", [&](const Entry& e) { return std::clamp(e.a, 0.02, 8.0) * fitted.height; });
    }
    if (lists.contains("rotation")) animation.rotation = keys("rotation", [](const Entry& e) { return e.a; });
    if (lists.contains("opacity")) animation.opacity = keys("opacity", [](const Entry& e) { return std::clamp(e.a, 0.0, 1.0); });
    if (animation.hasKeys())
        clip.animation = animation;
    else
        clip.animation = std::nullopt;

    AIBatchEdit batch = AIBatchEdit::begin(before);
    if (EditClip* target = batch.next.editableClip(id)) *target = clip;
    AIBatchEdit::commit(batch, project, true, false);
    reveal(project, context, {id}, clip.timelineStart);
    const TimelineState& after = project.state();
    const EditClip* changed = after.clip(id);
    JSONValue summary = changed ? AITimelineSummary::keyframeSummary(*changed, after.frameRate, canvas.width, canvas.height)
                                : JSONValue();
    JSONValue::Object answer{{"id", ids.shortID(id)},
                             {"keyframes", summary.isObject() ? std::move(summary) : JSONValue("none")}};
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

}  // namespace tavlen
