/*
 * Turns the AI's clip arguments into plans, applies those to a copy of the timeline and commits
 * the copy to the project. A single edit is planned through callbacks, since a new file, a probe
 * or a look at the pictures may take time, and is then applied to the snapshot taken before
 * planning. A list of edits is planned without waiting: each entry is read from and applied to one
 * working copy, which is committed once at the end. Answers are built from the state after the
 * commit, so they show what really came out.
 */
#include "Tavlen/ai/edits/AIClipEditTools.h"

#include "Tavlen/ai/AIEditReport.h"
#include "Tavlen/ai/AISession.h"
#include "Tavlen/ai/AIShortIDs.h"
#include "Tavlen/ai/AIWorkspace.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/clip/AIClipFraming.h"
#include "Tavlen/ai/clip/AIClipMediaReadiness.h"
#include "Tavlen/ai/clip/AIClipReplacement.h"
#include "Tavlen/ai/edits/AITimelineNotes.h"
#include "Tavlen/ai/perception/AIFrameFitArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace AIClipEdit {

namespace {

// Used both when a replacement is tried on the working clip and when a plan is applied; the two
// must agree, or framing would be planned for a different clip than the one committed.
constexpr double imageLimit = 60;

// An explicit null counts as not given, so {"file": null} asks for no replacement.
bool given(const AIToolArguments& arguments, std::string_view key) {
    const JSONValue* v = arguments.member(key);
    return v && !v->isNull();
}

// Whether a change needs the clip's media facts (its picture for picture edits, its probe for
// source and sound edits of a video); the picture edits also need a still's conversion done.
struct MediaNeed {
    bool needed = false;
    bool picture = false;
};
// A picture edit needs the facts whatever the clip is; source and sound edits need them just for a
// clip that is neither audio only nor a still. So volume_db gives {true, false} on a video and
// {false, false} on a still, while opacity gives {true, true} on both.
MediaNeed mediaNeed(const AIToolArguments& arguments, const AIFrameFit::Request& framing, const EditClip& clip) {
    const bool framed = framing.fit || framing.crop || framing.region || framing.removeBlackBars || framing.x ||
                        framing.y || framing.scale;
    bool picture = framed || given(arguments, "rotation");
    for (const char* key : {"opacity", "flip_horizontal", "flip_vertical", "entrance", "entrance_duration", "exit",
                            "exit_duration", "animation_intensity"})
        picture = picture || given(arguments, key);
    bool needed = picture;
    if (!picture && !clip.isAudioOnly && !clip.isStillImage())
        for (const char* key : {"source_in", "source_out", "volume_db", "fade_in", "fade_out"})
            needed = needed || given(arguments, key);
    return {needed, picture};
}

// Without waiting (edit_clips), missing media facts ask the AI to retry.
void requireMediaFacts(const AIToolArguments& arguments, const AIFrameFit::Request& framing, const EditClip& clip,
                       const AIShortIDs& ids) {
    // Facts already present end the matter, and an audio-only clip is let through even for picture
    // edits, so it is never told to retry.
    if (!mediaNeed(arguments, framing, clip).needed || clip.info || clip.isAudioOnly) return;
    throw AIToolError("Orvik is still reading " + clip.mediaName() + "; retry shortly.",
                      JSONValue::object({{"status", "media_loading"},
                                         {"retryable", true},
                                         {"retry_after_ms", 500},
                                         {"reason", "metadata_probe_running"},
                                         {"clip_id", ids.shortID(clip.id)},
                                         {"file", clip.mediaName()}}));
}

}  // namespace

AIFrameFit::Framing planFraming(const AIFrameFit::Request& request, const EditClip& clip, PixelSize canvas) {
    // Planned on a copy, so the caller's clip stays as it was. The false says that the clip's
    // keyframes are not being cleared, which editClip works out from the keyframes policy.
    EditClip working = clip;
    return planFramingNow(working, request, false, canvas.width, canvas.height).framing;
}

// Throws at the first problem and hands back a plan only when the whole reading went through. The
// values are checked before the deferring exit, so planEditClip starts from a checked change and
// adds just the file, the media facts and the framing.
AIClipEditPlan editClip(const AIToolArguments& arguments, const TimelineState& state, bool deferring) {
    const AIShortIDs ids(state);
    const std::string text = arguments.requiredString("clip_id");
    const platform::Uuid id = ids.resolve(text);
    const EditClip* found = state.clip(id);
    // The ID may resolve to something on the timeline that is no clip, such as a text or a filter,
    // hence the hint at the other tools.
    if (!found)
        throw AIToolError(ids.shortID(id) + " is not a clip. Texts and filters are changed with set_text and set_filter.");

    // An argument that is absent stays empty in the change, distinct from a given 0 or false;
    // ripple and alone are the exceptions and fall back to false.
    AIClipChange change;
    change.start = arguments.number("start");
    if (const std::optional<std::string> track = arguments.string("track")) change.target = parseAITrack(*track, state);
    change.sourceIn = arguments.number("source_in");
    change.sourceOut = arguments.number("source_out");
    change.speed = arguments.number("speed");
    change.volumeDB = arguments.number("volume_db");
    change.muted = arguments.boolean("muted");
    change.hidden = arguments.boolean("hidden");
    change.fadeIn = arguments.number("fade_in");
    change.fadeOut = arguments.number("fade_out");
    change.ripple = arguments.boolean("ripple").value_or(false);
    change.alone = arguments.boolean("alone").value_or(false);
    if (const auto word = arguments.choice("keyframes", {"keep_frames", "stretch", "clear"}))
        change.keyframes = keyframePolicyFromRaw(*word);

    AIClipEditPlan plan;
    plan.id = id;
    plan.canvas = state.canvasSize();
    // A copy of the clip as planning saw it; found points into the state and must not outlive it.
    plan.expectedClip = *found;
    // The raw arguments travel with the plan, because answerJSON later compares what was asked
    // with what the clip became.
    plan.requestedParameters = arguments.raw;
    change.details = AIClipDetails::read(arguments);
    const AIFrameFit::Request framing = AIFrameFitArguments::parseFraming(arguments);
    change.validateValues();
    plan.change = std::move(change);
    // From here on come the refusals of work that would have to wait; planEditClip does that work
    // instead.
    if (deferring) return plan;
    if (given(arguments, "file"))
        throw AIToolError("Replacing a clip's file is available in edit_clip, not in edit_clips. Nothing was applied.");
    // Comes before the framing, which is computed from the clip and would otherwise run without
    // its media facts.
    requireMediaFacts(arguments, framing, *found, ids);
    // A request equal to a default one means no framing argument was given, and the plan's framing
    // stays unset.
    if (!(framing == AIFrameFit::Request{})) {
        if (framingNeedsPictures(framing))
            throw AIToolError("fit=fill around a subject and remove_black_bars look at the clip's frames, which edit_clip "
                              "does; edit_clips takes crop, region, x, y, scale, fit=fit and fill with focus center or "
                              "focus_x/focus_y. Nothing was applied.");
        // The state is read only here, so the framing gets a clip of its own to work on.
        EditClip working = *found;
        FramingPlan framed = planFramingNow(working, framing, plan.change.keyframes == AIKeyframePolicy::clear,
                                            plan.canvas.width, plan.canvas.height);
        plan.change.framing = std::move(framed.framing);
        plan.findings = std::move(framed.findings);
        plan.requestedRegion = framed.requestedRegion;
    }
    return plan;
}

// Runs as a chain: replacement file, then probe, then framing. Each step either starts the next or
// ends the chain by handing done an error. The lambdas stand in reverse order because each
// captures the one that follows it. A refusal by the synchronous reading leaves as an exception
// and not through done, so the caller has to handle both.
void planEditClip(const AIToolArguments& arguments, VideoEditProject& project, const AIWorkspace& workspace,
                  const AICallContext& context, std::function<void(std::variant<AIClipEditPlan, AIToolError>)> done) {
    // Everything the steps share. Each callback holds the shared pointer, which keeps the plan and
    // the working clip alive until the last one has run.
    struct Planning {
        AIClipEditPlan plan;
        EditClip working;
        AIFrameFit::Request framing;
        MediaNeed media;
        std::optional<std::string> file;
        int framesPerSecond = 30;
        std::function<void(std::variant<AIClipEditPlan, AIToolError>)> done;
    };
    auto run = std::make_shared<Planning>();
    run->plan = editClip(arguments, project.state(), true);
    // Safe to dereference: the reading above has thrown if this ID is not a clip of the same
    // state.
    run->working = *project.state().clip(run->plan.id);
    run->framing = AIFrameFitArguments::parseFraming(arguments);
    run->media = mediaNeed(arguments, run->framing, run->working);
    run->file = given(arguments, "file") ? arguments.string("file") : std::nullopt;
    run->framesPerSecond = project.state().frameRate.fps();
    run->done = std::move(done);
    QPointer<VideoEditProject> guard(&project);

    // The framing, last: it sees the replacement and the probed picture in the working clip.
    auto frame = [run]() {
        // Without framing the plan is complete. It is moved out to done, so no step may touch
        // run->plan afterwards.
        if (run->framing == AIFrameFit::Request{}) return run->done(std::move(run->plan));
        planFraming(run->working, run->framing, run->plan.change.keyframes == AIKeyframePolicy::clear,
                    run->plan.canvas.width, run->plan.canvas.height, frameStep(run->working, run->framesPerSecond),
                    [run](FramingOutcome outcome) {
                        if (AIToolError* error = std::get_if<AIToolError>(&outcome)) return run->done(std::move(*error));
                        FramingPlan& framed = std::get<FramingPlan>(outcome);
                        run->plan.change.framing = std::move(framed.framing);
                        // Merged key by key, so findings already in the plan stay unless the
                        // framing reports the same key.
                        for (auto& [key, value] : framed.findings) run->plan.findings[key] = std::move(value);
                        run->plan.requestedRegion = framed.requestedRegion;
                        run->done(std::move(run->plan));
                    });
    };
    auto probe = [run, guard, frame]() {
        // Edits that need no facts skip the probe. The guard is tested because a replacement may
        // have taken time, and the project must not be dereferenced once it is gone.
        if (!run->media.needed || !guard) return frame();
        pictureInfo(run->working, *guard, run->media.picture, [run, frame](PictureInfoOutcome outcome) {
            if (AIToolError* error = std::get_if<AIToolError>(&outcome)) return run->done(std::move(*error));
            // An empty result is no error: the chain goes on with what the clip already has. Found
            // facts are stored twice, in the change for the commit and in the working clip for the
            // framing that follows.
            if (const auto& info = std::get<std::optional<MediaInfo>>(outcome)) {
                run->plan.change.probedInfo = *info;
                run->working.info = *info;
            }
            frame();
        });
    };
    // The chain starts here, at the replacement if a file was given and otherwise at the probe.
    if (!run->file) return probe();
    replacementFile(*run->file, run->working, project, workspace, context, [run, probe](ReplacementOutcome outcome) {
        if (AIToolError* error = std::get_if<AIToolError>(&outcome)) return run->done(std::move(*error));
        ClipFileReplacement& replacement = std::get<ClipFileReplacement>(outcome);
        try {
            // The working copy shows the new file from here on; the plan applies it again.
            replacement.apply(run->working, run->plan.change.sourceIn.value_or(0), imageLimit);
        } catch (const AIToolError& error) {
            return run->done(error);
        }
        // Moved into the plan only after it has been applied to the working clip, as a moved-from
        // replacement could not be applied any more.
        run->plan.change.replacement = std::move(replacement);
        probe();
    });
}

JSONValue answerJSON(const AIClipEditPlan& plan, const std::optional<EditClip>& before, const TimelineState& after,
                     const AITimelineSummary::Context& context) {
    const EditClip* clip = after.clip(plan.id);
    const std::optional<ClipLocation> where = after.location(plan.id);
    // If the clip is no longer on the timeline after the commit, the answer is its ID alone.
    if (!clip || !where) return JSONValue::object({{"changed", context.ids.shortID(plan.id)}});
    // Looked up on the main track only. With three main clips, index 1 gets clip 2 as its
    // neighbour, and index 2 gets none because 3 < 3 fails.
    const EditClip* next = nullptr;
    if (where->track.kind == TrackSlot::Kind::main && where->clipIndex + 1 < after.mainClips.size())
        next = &after.mainClips[where->clipIndex + 1];
    const JSONValue entry = AITimelineSummary::clipJSON(*clip, next, context, after.frameRate);
    JSONValue::Object answer = entry.objectValue() ? *entry.objectValue() : JSONValue::Object{};
    answer["track"] = aiTrackName(where->track);
    // Findings overwrite members of the same name in the clip's entry, so they have to come after
    // it.
    for (const auto& [key, value] : plan.findings) answer[key] = value;
    AIEditReport::merge(AIEditReport::clipChange(plan.requestedParameters, before ? &*before : nullptr, *clip, after,
                                                 context.renderWidth, context.renderHeight),
                        answer);
    return JSONValue(std::move(answer));
}

}  // namespace AIClipEdit

// A call without a project ID and an ID the registry does not know end in the same error, before
// any edit is begun.
VideoEditProject& AIClipEditTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
    if (!project) throw AIToolError("Not done: no project is open in Orvik. Nothing was changed.");
    return *project;
}

// The short IDs, canvas size and playhead are read from the project as it is now, so an answer
// about an edit has to ask for its context after the commit.
AITimelineSummary::Context AIClipEditTools::contextFor(const VideoEditProject& project, const AICallContext& context) const {
    const TimelineState& state = project.state();
    const PixelSize size = state.canvasSize();
    return {AIShortIDs(state), workspace_.openedFolder(context), project.playheadTime(), {},
            static_cast<double>(size.width), static_cast<double>(size.height), std::nullopt};
}

void AIClipEditTools::reveal(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                             std::optional<double> time) {
    if (!context.projectID) return;
    AIEditReveal edit;
    edit.clipIDs = std::move(clips);
    edit.time = time;
    session_.revealEdit(edit, project, *context.projectID, false);
}

void AIClipEditTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::editClip, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                 AIToolRouter::Done done) {
        VideoEditProject& project = projectOf(context);
        QPointer<VideoEditProject> guard(&project);
        // Taken before planning starts, so the plan is applied to the timeline it was made from.
        // Shared because the callback is copyable and a copy of the callback should not copy the
        // timeline too.
        auto before = std::make_shared<TimelineState>(project.state());
        AIClipEdit::planEditClip(call.arguments, project, workspace_, context,
                                 [this, guard, before, context, done](std::variant<AIClipEditPlan, AIToolError> planned) {
                                     if (AIToolError* error = std::get_if<AIToolError>(&planned)) return done(std::move(*error));
                                     // Planning may end long after this body returned, and the
                                     // project can be closed in between.
                                     if (!guard) return done(AIToolError("The project was closed while the edit was prepared."));
                                     // The router's call has returned by the time a late callback
                                     // runs, so a refusal by the commit has to be turned into an
                                     // answer here.
                                     try {
                                         done(commitEditClip(std::get<AIClipEditPlan>(planned), *before, *guard, context));
                                     } catch (const AIToolError& error) {
                                         done(error);
                                     }
                                 });
    });
    router.setBody(MCPToolName::editClips, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) {
        done(editClips(call.arguments, projectOf(context), context));
    });
}

AIToolResult AIClipEditTools::editClip(const AIToolArguments& arguments, VideoEditProject& project,
                                       const AICallContext& context) {
    // A copy and not a reference, because the commit changes what state() shows.
    const TimelineState before = project.state();
    return commitEditClip(AIClipEdit::editClip(arguments, before), before, project, context);
}

AIToolResult AIClipEditTools::commitEditClip(const AIClipEditPlan& plan, const TimelineState& before,
                                             VideoEditProject& project, const AICallContext& context) {
    const PixelSize canvas = before.canvasSize();
    AIBatchEdit batch = AIBatchEdit::begin(before);
    batch.next = plan.apply(before, project.linkageEnabled(), true, AIClipEdit::imageLimit, canvas.width, canvas.height);
    // Compared before the commit, so it tells whether the request itself changes the timeline,
    // apart from what the magnet moves while settling.
    const bool unchanged = batch.next == before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    // Read from the committed state, so the view goes to where the clip ended up and not to where
    // it was asked to go.
    if (const EditClip* clip = after.clip(plan.id)) reveal(project, context, {plan.id}, clip->timelineStart);
    const AITimelineSummary::Context summary = contextFor(project, context);
    std::optional<EditClip> old;
    if (const EditClip* clip = before.clip(plan.id)) old = *clip;
    JSONValue answer = AIClipEdit::answerJSON(plan, old, after, summary);
    // Both ways out of answerJSON give an object, so the dereference holds.
    JSONValue::Object object = *answer.objectValue();
    if (std::optional<JSONValue> note = linkageNotes(settled, summary.ids)) object["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) object["magnet"] = std::move(*note);
    if (unchanged) object["unchanged"] = true;
    return AIToolResult::ok(JSONValue(std::move(object)), !unchanged);
}

AIToolResult AIClipEditTools::editClips(const AIToolArguments& arguments, VideoEditProject& project,
                                        const AICallContext& context) {
    const std::vector<JSONValue::Object> entries = AIBatchEdit::validateEntries(arguments, "clips", MCPToolName::editClips);
    const bool linkage = project.linkageEnabled();
    AIBatchEdit batch = AIBatchEdit::begin(project.state());
    struct Entry {
        AIClipEditPlan plan;
        std::optional<EditClip> old;
    };
    std::vector<Entry> planned;
    planned.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            // Each entry sees the earlier entries' effect: it is read and applied on the working copy.
            AIClipEditPlan plan = AIClipEdit::editClip(AIToolArguments{JSONValue(entries[i])}, batch.next);
            // Taken from the working copy before this entry is applied. If entry 0 moves a clip
            // from 0 to 2 seconds and entry 1 edits it again, entry 1 has 2 as its old start.
            std::optional<EditClip> old;
            if (const EditClip* clip = batch.next.clip(plan.id)) old = *clip;
            const PixelSize canvas = batch.next.canvasSize();
            batch.next = plan.apply(batch.next, linkage, true, AIClipEdit::imageLimit, canvas.width, canvas.height);
            planned.push_back({std::move(plan), std::move(old)});
        } catch (const std::exception& error) {
            // Leaves before anything is committed, so one bad entry drops the whole list and the
            // project stays untouched. The index tells the AI which entry it was.
            throw AIBatchEdit::failure(error, "clips", i);
        }
    }
    const bool unchanged = batch.next == batch.before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    std::set<platform::Uuid> ids;
    // A clip named by two entries is revealed once, though each of its entries gets an answer
    // below.
    for (const Entry& e : planned) ids.insert(e.plan.id);
    // Finds the leftmost edited clip: starts of 4 and 1.5 seconds give 1.5. Stays empty when none
    // of the clips is left after the commit.
    std::optional<double> earliest;
    for (const EditClip& clip : after.allClips())
        if (ids.contains(clip.id)) earliest = std::min(earliest.value_or(clip.timelineStart), clip.timelineStart);
    reveal(project, context, ids, earliest);

    const AITimelineSummary::Context summary = contextFor(project, context);
    JSONValue::Array clips;
    // Each answer shows the final state, so two entries for one clip differ in their old clip and
    // findings, not in where the clip now is.
    for (const Entry& e : planned) clips.push_back(AIClipEdit::answerJSON(e.plan, e.old, after, summary));
    // A braced list is evaluated left to right, so the count is read before the array is moved;
    // swapping the two would count a moved-from array.
    JSONValue::Object answer{{"count", static_cast<double>(clips.size())}, {"clips", JSONValue(std::move(clips))}};
    if (unchanged) answer["unchanged"] = true;
    if (std::optional<JSONValue> note = linkageNotes(settled, summary.ids)) answer["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) answer["magnet"] = std::move(*note);
    return AIToolResult::ok(JSONValue(std::move(answer)), !unchanged);
}

}  // namespace tavlen
