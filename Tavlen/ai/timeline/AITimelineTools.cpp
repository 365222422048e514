/*
 * Carries out the AI's timeline calls and words their answers. An editing body reads its
 * arguments, resolves short ids against the state as it stands, changes a copy and lands that copy
 * on the project in one step, so a refusal thrown before then leaves the timeline untouched. The
 * answer is then built from the state the project holds afterwards, which may differ from what was
 * asked, and new items get their short ids from a table made from that later state. Reading the
 * timeline takes none of these steps: its summary is handed on together with the reply callback.
 */
#include "Tavlen/ai/timeline/AITimelineTools.h"

#include "Tavlen/ai/clip/AIClipMediaReadiness.h"
#include "Tavlen/ai/clip/AIDuplicateItems.h"
#include "Tavlen/ai/film/AIFilmProductionCalls.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/clip/AIKeyframeTools.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/VolumePreviewEdits.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using AITimelineEdits::roundedMillis;

namespace {

// The spellings matter twice. setTransition offers them as the permitted choices and then turns
// the chosen text into a ClipTransition with json::fromRaw, so a new entry must also be a raw
// value of that enum; otherwise the conversion yields nothing and the call ends in "type is
// required."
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

// Trims spaces and tabs only and lowercases the rest, so " Master " compares equal to "master".
// Text that is blank throughout comes back empty; without that early return, npos would reach
// substr as a start position, which throws.
std::string trimmedLower(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    std::string out = text.substr(first, last - first + 1);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Tells two refusals apart: an id that belongs to another kind of item, and one found nowhere.
// idLength only shapes the id in the message. The caller does not own the clip behind the pointer,
// so setKeyframes copies it before changing anything.
const EditClip* findClip(const TimelineState& state, const platform::Uuid& id, std::size_t idLength) {
    if (const EditClip* clip = state.clip(id)) return clip;
    if (findTimelineItem(id, state)) throw AIToolError(AITimelineSummary::shortID(id, idLength) + " is not a clip.");
    throw AIToolError("Nothing in the project has id " + AITimelineSummary::shortID(id, idLength) + ".");
}

}  // namespace

VideoEditProject& AITimelineTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = &callProject(registry_, context);
    return *project;
}

void AITimelineTools::install(AIToolRouter& router) {
    // The bodies share one signature, so a member pointer is enough to tell them apart. Each
    // stored lambda holds this as a plain pointer, so the tools object must outlive every use the
    // router makes of it.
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
    // Having no opened folder is a normal case: the optional is passed on empty. done moves into
    // answerTimeline, so the reply is given there and this body must not call it as well.
    std::optional<std::filesystem::path> folder = workspace_.openedFolder(context);
    const AIFilmProductionCapture::ReadAccess access{workspace_, workspace_.access(), context};
    AIFilmProductionCalls::answerTimeline(project, access, AITimelineSummary::projectJSON(project, folder),
                                          std::move(done));
}

// Faders.

double AITimelineTools::gain(double decibels) {
    // Tested before the limits because NaN would slip through them: min and max compare with <,
    // which is false for NaN, and hand it back. The result here is unity gain.
    if (!std::isfinite(decibels)) return 1;
    const double db = std::min(std::max(decibels, -60.0), EditClip::maximumVolumeDecibels);
    // The floor means true silence. Computed, -60 dB would be a gain of 0.001 and not zero. Above
    // it the usual formula applies: -20 dB gives 0.1, 0 dB gives 1, and the min keeps a last-bit
    // rounding at the top end from exceeding 2.
    if (db <= -60) return 0;
    return std::min(std::pow(10.0, db / 20), 2.0);
}

// An empty result means the master fader, not a failure; failure is an exception. "master" is
// caught before parseAITrack sees the text. That parser returns a drop target, whose kinds go
// beyond main, overlay and audio, and any other kind has no fader to offer and ends in the
// refusal.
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
        // Refused even for hidden=false, since the test is whether the argument was given. This
        // also makes the dereference below hold: at least one of the two arguments is present by
        // now, and it is not hidden, so it must be volumeDB.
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
    // Read back after the commit, so the answer tells what took effect and not what was asked. A
    // request for 40 dB goes through gain, which returns at most 2, and decibels reads 2 as about
    // 6.02.
    const double applied =
        AITimelineSummary::decibels(slot ? VolumeCurveSampling::trackVolume(after, *slot) : after.masterVolume);
    answer["volume_db"] = applied;
    if (slot) answer["hidden"] = after.isHidden(*slot);
    if (volumeDB) AIEditReport::merge(AIEditReport::make(call.arguments.raw, {{"volume_db", applied}}, {{"volume_db", "gain_limits"}}), answer);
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
    // Thrown while only the copy has been touched, so a cut that hits nothing never reaches the
    // project.
    if (pieces.empty()) throw AIToolError("Nothing was cut at " + decimalWithFraction(*time) + " s.");
    project.replaceState(copy, true, false);
    const TimelineState& after = project.state();
    // The first table was made before the cut and knows nothing of the pieces, so the ids for the
    // answer need a table of the new state.
    const AIShortIDs table(after);
    JSONValue::Array newClips;
    for (const platform::Uuid& id : pieces) newClips.emplace_back(table.shortID(id));
    JSONValue::Object answer{{"new_clips", JSONValue(std::move(newClips))}, {"time", roundedMillis(*time)}};
    JSONValue::Object keyframes;
    // The named clips are reported beside the new pieces because a cut shortens their source
    // window, and keyframeSummary lists only the keys inside it. With no clip_ids given, only the
    // pieces are covered.
    std::vector<platform::Uuid> reported = clipIDs;
    reported.insert(reported.end(), pieces.begin(), pieces.end());
    const PixelSize canvas = after.canvasSize();
    for (const platform::Uuid& id : reported)
        if (const EditClip* clip = after.clip(id); clip && clip->hasKeyframes())
            keyframes[table.shortID(id)] = AITimelineSummary::keyframeSummary(*clip, after.frameRate, canvas.width, canvas.height);
    if (!keyframes.empty()) answer["keyframes"] = JSONValue(std::move(keyframes));
    session_.revealClips(project, context, {pieces.begin(), pieces.end()}, *time);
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
    // The entries as named: an item named twice is deleted once and counted twice.
    JSONValue::Object answer{{"deleted", static_cast<double>(ids.size())},
                             {"timeline_duration", roundedMillis(project.state().duration())}};
    // The notes come from the report of replaceState, not from the request, so they are added only
    // when there is something to tell. Their short ids are taken from the state left after the
    // deletion.
    if (project.linkageEnabled())
        if (std::optional<JSONValue> note = linkageNotes(report, AIShortIDs(project.state()))) answer["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(report.magnetMoved)) answer["magnet"] = std::move(*note);
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

void AITimelineTools::duplicateItems(const Call& call, const AICallContext& context, Done done) {
    VideoEditProject& project = projectOf(context);
    // Held by value because the project's state is replaced further down. The ids are resolved
    // against this snapshot, and the copies are added to a second one.
    const TimelineState before = project.state();
    const AIShortIDs ids(before);
    const std::vector<std::string> texts = call.arguments.strings("ids").value_or(std::vector<std::string>{});
    if (texts.empty()) throw AIToolError("ids is required.");
    std::vector<platform::Uuid> resolved;
    for (const std::string& text : texts) resolved.push_back(ids.resolve(text));
    const AIClipEdit::DuplicateTargets targets = AIClipEdit::duplicateTargets(resolved, before, project.linkageEnabled());
    TimelineState copy = before;
    const TimelinePasteResult result =
        AIClipEdit::duplicateItems(targets, copy, call.arguments.number("start"), call.arguments.string("track"));
    const std::set<platform::Uuid>& newClips = result.clips;
    project.replaceState(copy, !newClips.empty(), false);
    // Copied images that were still to become video clips are converted as a paste converts them.
    TimelineClipboardCommands::convertLandedStills(project, result);

    const TimelineState& after = project.state();
    const AIShortIDs table(after);
    std::vector<std::string> shortIDs;
    std::set<std::string> tracks;
    // Stays empty when neither a clip nor a text was copied. Otherwise the smallest start wins,
    // with INFINITY as the first value compared against: copied clips at 12 s and 8.5 s and a
    // title at 7 s leave 7.
    std::optional<double> first;
    for (const auto* group : {&result.clips, &result.shapes, &result.texts, &result.cues, &result.filters})
        for (const platform::Uuid& id : *group) shortIDs.push_back(table.shortID(id));
    for (const platform::Uuid& id : newClips)
        if (const std::optional<ClipLocation> at = after.location(id)) {
            tracks.insert(aiTrackName(at->track));
            first = std::min(first.value_or(INFINITY), after.clip(id)->timelineStart);
        }
    // A copied title is shown like a copied clip: the playhead goes to whichever copy comes first.
    for (const TextOverlay& text : after.textOverlays)
        if (result.texts.contains(text.id)) first = std::min(first.value_or(INFINITY), text.timelineStart);
    std::sort(shortIDs.begin(), shortIDs.end());
    JSONValue::Array list(shortIDs.begin(), shortIDs.end());
    JSONValue::Object answer{{"new_ids", JSONValue(std::move(list))},
                             {"timeline_duration", roundedMillis(after.duration())}};
    // Only clips contribute tracks, so a call that copied nothing but titles leaves the field out.
    if (!tracks.empty()) answer["tracks"] = JSONValue(JSONValue::Array(tracks.begin(), tracks.end()));
    if (context.projectID) {
        AIEditReveal reveal{result.clips, result.shapes, result.texts, result.filters, result.cues, first};
        session_.revealEdit(reveal, project, *context.projectID, false);
    }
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
    // Works on the main clips only; clips on other tracks are not passed in. The returned ids
    // drive everything below: the reveal, the playhead and the seams.
    const std::vector<platform::Uuid> changed = AITimelineEdits::applyTransition(*kind, duration, after, all, copy.mainClips);
    project.replaceState(copy, true, false);

    const TimelineState& state = project.state();
    // Walking mainClips rather than changed puts the seams in the order of the main clips and
    // yields the index seamReport asks for. An id no longer among the main clips drops out.
    std::vector<std::ptrdiff_t> indices;
    for (std::size_t i = 0; i < state.mainClips.size(); ++i)
        if (std::find(changed.begin(), changed.end(), state.mainClips[i].id) != changed.end())
            indices.push_back(static_cast<std::ptrdiff_t>(i));
    std::optional<double> playhead;
    // The playhead goes one second before the end of the first changed clip, a little ahead of the
    // cut: an end at 12 s gives 11, and an end at 0.6 s gives 0 instead of a negative time.
    if (!changed.empty())
        if (const EditClip* firstClip = state.clip(changed.front())) playhead = std::max(0.0, firstClip->timelineEnd() - 1);
    session_.revealClips(project, context, {changed.begin(), changed.end()}, playhead);
    const AIShortIDs table(state);
    JSONValue::Array seams;
    bool holds = false;
    for (std::ptrdiff_t i : indices) {
        // A length past 100 hours was read held to it; the seam names the length asked.
        const std::optional<double> asked =
            duration ? std::optional(AIArgumentBounds::requestedTime(call.heldTimes, "duration", *duration)) : std::nullopt;
        JSONValue seam = AITimelineEdits::seamReport(i, *kind, state, asked, table.length());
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
    // A working copy: request.apply changes it and may refuse, and the clip inside before must
    // stay as it was for the batch that begins from it.
    EditClip clip = *findClip(before, id, ids.length());
    const KeyframeRequest request = KeyframeRequest::read(call.arguments);
    // Keyframes of the picture need its size: a pending still or an unprobed file is a retry (the
    // request refuses a clip without a picture).
    if (std::optional<MediaInfo> probed = AIClipEdit::mediaReadiness(clip, project)) clip.info = *probed;
    const PixelSize canvas = before.canvasSize();
    request.apply(clip, before.frameRate, canvas.width, canvas.height);

    AIBatchEdit batch = AIBatchEdit::begin(before);
    // The whole clip is put back, so the media info filled in above lands together with the
    // keyframes.
    if (EditClip* target = batch.next.editableClip(id)) *target = clip;
    AIBatchEdit::commit(batch, project, true, false);
    session_.revealClips(project, context, {id}, clip.timelineStart);
    const TimelineState& after = project.state();
    const EditClip* changed = after.clip(id);
    JSONValue summary = changed ? AITimelineSummary::keyframeSummary(*changed, after.frameRate, canvas.width, canvas.height)
                                : JSONValue();
    // The table made before the edit still serves, as this call adds and removes no item.
    // keyframeSummary gives null when no key is left, and that is told as the word "none".
    JSONValue::Object answer{{"id", ids.shortID(id)},
                             {"keyframes", summary.isObject() ? std::move(summary) : JSONValue("none")}};
    if (changed)
        AIEditReport::merge(AIEditReport::keyframes(call.arguments.raw, *changed, request.relative, after.frameRate,
                                                    canvas.width, canvas.height),
                            answer);
    done(AIToolResult::ok(JSONValue(std::move(answer)), true));
}

}  // namespace tavlen
