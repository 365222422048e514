/*
 * Plans and commits edit_clip and edit_clips. Reading the arguments is immediate; after it a
 * replacement file, a picture probe and the framing follow in that order where needed, each
 * handing on through a callback and sharing one heap-held PlanStart. A single edit is then applied
 * to whatever state the project has after those waits. A batch instead applies its entries one
 * after another to its own working copy and commits once, after the last one succeeded. Answers
 * are built from the state after the commit, with the clip as it was before kept aside for
 * comparison.
 */
#include "Tavlen/ai/clip/AIClipEditTools.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/ai/clip/AIClipFraming.h"
#include "Tavlen/ai/clip/AIKeyframeTools.h"
#include "Tavlen/ai/export/AIRegionCrop.h"
#include "Tavlen/ai/clip/AIClipMediaReadiness.h"
#include "Tavlen/ai/clip/AIClipReplacement.h"
#include "Tavlen/ai/perception/AIFrameFitArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace AIClipEdit {

namespace {

// Given to the replacement during planning and to plan.apply at commit, so both work with the same
// limit.
constexpr double imageLimit = 60;

// An explicit JSON null counts as not given, just like a missing key.
bool given(const AIToolArguments& arguments, std::string_view key) {
    const JSONValue* v = arguments.member(key);
    return v && !v->isNull();
}

}  // namespace

// Collects the request and decides which waits it needs, leaving the state untouched. Any refusal
// is thrown here, before the first wait starts.
PlanStart readEditClip(const AIToolArguments& arguments, const TimelineState& state) {
    const AIShortIDs ids(state);
    const std::string text = arguments.requiredString("clip_id");
    const platform::Uuid id = ids.resolve(text);
    const EditClip* found = state.clip(id);
    if (!found)
        throw AIToolError(ids.shortID(id) + " is not a clip. Texts and filters are changed with set_text and set_filter.");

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
    // A missing ripple or alone simply means false. The values read above have no such default, so
    // "not asked for" stays distinct from an explicit zero or false.
    change.ripple = arguments.boolean("ripple").value_or(false);
    change.alone = arguments.boolean("alone").value_or(false);
    if (const auto word = arguments.choice("keyframes", {"keep_frames", "stretch", "clear"}))
        change.keyframes = keyframePolicyFromRaw(*word);

    PlanStart start;
    AIClipEditPlan& plan = start.plan;
    plan.id = id;
    plan.canvas = state.canvasSize();
    // A copy, not a pointer into the state. editClip dereferences it to make its working copy, so
    // it has to be set on every plan that is returned.
    plan.expectedClip = *found;
    plan.requestedParameters = arguments.raw;
    change.details = AIClipDetails::read(arguments);
    start.framing = AIFrameFitArguments::parseFraming(arguments);
    // Runs once the details are attached and before the next line moves change away.
    change.validateValues();
    plan.change = std::move(change);
    if (given(arguments, "file")) start.file = arguments.string("file");

    // Whether the picture must be known first, from the first rule that applies.
    using Probe = PlanStart::Probe;
    // The first matching rule below decides, so their order matters: the framing arguments are the
    // most demanding and come before rotation, the other picture settings and sound.
    const AIFrameFit::Request& f = start.framing;
    bool pictureDetail = false;
    for (const char* key : {"opacity", "flip_horizontal", "flip_vertical", "entrance", "entrance_duration", "exit",
                            "exit_duration", "animation_intensity"})
        pictureDetail = pictureDetail || given(arguments, key);
    bool sourceOrSound = false;
    for (const char* key : {"source_in", "source_out", "volume_db", "fade_in", "fade_out"})
        sourceOrSound = sourceOrSound || given(arguments, key);
    // x and y are tested for presence, so a position of 0 counts as asked for. Rotation given
    // together with x lands here and plans a framing as well.
    if (f.fit || f.crop || f.region || f.removeBlackBars || f.x || f.y) {
        start.probe = Probe::refusingPendingStill;
        start.plansFraming = true;
    } else if (given(arguments, "rotation")) {
        // Rotation alone needs the picture but leaves the framing as it is; rotation with a scale
        // also plans the framing.
        start.probe = Probe::refusingPendingStill;
        start.plansFraming = f.scale.has_value();
    } else if (f.scale) {
        start.probe = Probe::refusingPendingStill;
        start.plansFraming = true;
    } else if (pictureDetail) {
        start.probe = Probe::refusingPendingStill;
    } else if (found->isAudioOnly || found->isStillImage()) {
        // Reached only when no picture setting was asked for, so trimming or changing the sound of
        // an audio clip or a still waits for nothing. A still with an opacity was already caught
        // by the rule above.
        start.probe = Probe::none;
    } else if (sourceOrSound) {
        // Here a still that is being converted is tolerated, since only the source range or the
        // sound changes. Requests such as start, track or speed alone match no rule and keep the
        // default of no probe.
        start.probe = Probe::allowingPendingStill;
    }
    return start;
}

// The steps are written in reverse because each closure captures the one that follows it:
// replacement, then probe, then frame. State and arguments are read only before the first step
// starts; afterwards the closures rely on run, working and the guarded project, so the caller's
// references may go out of date during a wait.
void editClip(const AIToolArguments& arguments, VideoEditProject& project, const TimelineState& state,
              const AIWorkspace& workspace, const AICallContext& context, std::function<void(PlanOutcome)> done) {
    std::shared_ptr<PlanStart> run;
    try {
        run = std::make_shared<PlanStart>(readEditClip(arguments, state));
    } catch (const AIToolError& error) {
        return done(error);
    }
    // The working copy the replacement, the probe and the framing see; it outlives the waits.
    auto working = std::make_shared<EditClip>(*run->plan.expectedClip);
    const int fps = state.frameRate.fps();
    // Turns null when the project object is destroyed. probe checks it because the replacement
    // step before it may have waited.
    QPointer<VideoEditProject> guard(&project);
    auto frame = [run, working, fps, done] {
        // The plan is moved out of run here, so nothing may read run->plan once done has been
        // called.
        if (!run->plansFraming) return done(std::move(run->plan));
        const PixelSize canvas = run->plan.canvas;
        // By now working carries the new file and the probed picture information, so the framing
        // is measured on what the clip will show, not on what it showed before.
        planFraming(*working, run->framing, run->plan.change.keyframes == AIKeyframePolicy::clear, canvas.width,
                    canvas.height, frameStep(*working, fps), [run, working, done](FramingOutcome outcome) {
                        if (const AIToolError* error = std::get_if<AIToolError>(&outcome)) return done(*error);
                        FramingPlan& framing = std::get<FramingPlan>(outcome);
                        run->plan.change.framing = std::move(framing.framing);
                        // Findings are kept under their own keys in the plan; answerJSON later
                        // copies them into the answer.
                        for (auto& [key, value] : framing.findings) run->plan.findings[key] = std::move(value);
                        run->plan.requestedRegion = framing.requestedRegion;
                        done(std::move(run->plan));
                    });
    };
    auto probe = [run, working, guard, frame, done] {
        if (run->probe == PlanStart::Probe::none) return frame();
        if (!guard) return done(AIToolError("Not done: the project was closed. Nothing was applied."));
        pictureInfo(*working, *guard, run->probe == PlanStart::Probe::refusingPendingStill,
                    [run, working, frame, done](PictureInfoOutcome outcome) {
                        if (const AIToolError* error = std::get_if<AIToolError>(&outcome)) return done(*error);
                        // An empty result is not an error: the clip keeps the information it
                        // already had. A found one goes to working for the framing, and into the
                        // change for the later apply, because working itself is never committed.
                        if (const std::optional<MediaInfo>& info = std::get<std::optional<MediaInfo>>(outcome)) {
                            working->info = *info;
                            run->plan.change.probedInfo = *info;
                        }
                        frame();
                    });
    };
    // A replacement has to come first, since the probe and the framing must look at the new file's
    // picture.
    if (!run->file) return probe();
    replacementFile(*run->file, *working, project, workspace, context, [run, working, probe, done](ReplacementOutcome outcome) {
        if (const AIToolError* error = std::get_if<AIToolError>(&outcome)) return done(*error);
        ClipFileReplacement& replacement = std::get<ClipFileReplacement>(outcome);
        // The new file starts at the requested source_in, or at 0 when none was given, not at the
        // old clip's in point. A refusal arrives as AIToolFailure and is converted, because done
        // takes only a plan or an AIToolError.
        try {
            // From here the working copy shows the new file; applying the plan points the clip at it again.
            replacement.apply(*working, run->plan.change.sourceIn.value_or(0), imageLimit);
        } catch (const AIToolFailure& refused) {
            return done(AIToolError(refused.message()));
        }
        // Moved into the plan only after apply has used it on the working copy.
        run->plan.change.replacement = std::move(replacement);
        probe();
    });
}

// Starts from the clip's ordinary timeline description and lays further keys over it, so the order
// of the assignments decides which value wins when a key occurs twice.
JSONValue answerJSON(const AIClipEditPlan& plan, const std::optional<EditClip>& before, const TimelineState& after,
                     const AITimelineSummary::Context& context) {
    const EditClip* clip = after.clip(plan.id);
    const std::optional<ClipLocation> where = after.location(plan.id);
    // If the committed state no longer holds the clip, the answer is reduced to its short id.
    if (!clip || !where) return JSONValue::object({{"changed", context.ids.shortID(plan.id)}});
    // Only clips on the main track get a neighbour. With three main clips, index 1 passes clip 2,
    // while index 2 fails the bound check (3 < 3) and passes null.
    const EditClip* next = nullptr;
    if (where->track.kind == TrackSlot::Kind::main && where->clipIndex + 1 < after.mainClips.size())
        next = &after.mainClips[where->clipIndex + 1];
    const JSONValue entry = AITimelineSummary::clipJSON(*clip, next, context, after.frameRate);
    JSONValue::Object answer = entry.objectValue() ? *entry.objectValue() : JSONValue::Object{};
    answer["track"] = aiTrackName(where->track);
    // A framed picture is described with its position, so the AI sees where the frame now sits.
    if (!clip->isAudioOnly && plan.change.framing) {
        JSONValue picture = AITimelineSummary::pictureJSON(*clip, true, context.renderWidth, context.renderHeight);
        if (picture.isObject())
            answer["picture"] = std::move(picture);
        else
            answer.erase("picture");
    }
    // Findings are written after the clip's own keys and replace any of the same name.
    for (const auto& [key, value] : plan.findings) answer[key] = value;
    if (plan.requestedRegion)
        answer["framing"] = framingJSON(*clip, plan.requestedRegion, context.renderWidth, context.renderHeight);
    // Merged into the answer built so far; a clip without an earlier state is passed as null.
    AIEditReport::merge(AIEditReport::clipChange(plan.requestedParameters, before ? &*before : nullptr, *clip, after,
                                                 context.renderWidth, context.renderHeight),
                        answer);
    // A request that named no keyframe policy is described as keep_frames. Without the earlier
    // clip there is nothing to compare, so no note is made.
    if (before)
        if (std::optional<std::string> note = keyframePolicyNote(plan.change.keyframes.value_or(AIKeyframePolicy::keepFrames),
                                                                 *before, *clip, after.frameRate))
            answer["keyframes_note"] = *note;
    if (before && plan.change.replacement)
        if (std::optional<std::string> note = ClipFileReplacement::pictureChangeNote(*before, *clip)) answer["picture_note"] = *note;
    return JSONValue(std::move(answer));
}

}  // namespace AIClipEdit

// Looked up for each call and not stored, so code that runs after a wait gets the project as the
// registry knows it then.
VideoEditProject& AIClipEditTools::projectOf(const AICallContext& context) {
    VideoEditProject* project = &callProject(registry_, context);
    return *project;
}

// Takes short ids, canvas size and playhead from the project's current state, so it has to be
// built after the commit whose result it describes.
AITimelineSummary::Context AIClipEditTools::contextFor(const VideoEditProject& project, const AICallContext& context) const {
    const TimelineState& state = project.state();
    const PixelSize size = state.canvasSize();
    return {AIShortIDs(state), workspace_.openedFolder(context), project.playheadTime(), {},
            static_cast<double>(size.width), static_cast<double>(size.height), std::nullopt};
}

// The bodies capture this object, which therefore must outlive the router's use of them.
void AIClipEditTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::editClip, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                 AIToolRouter::Done done) {
        VideoEditProject& project = projectOf(context);
        AIClipEdit::editClip(call.arguments, project, project.state(), workspace_, context,
                             [this, context, done](AIClipEdit::PlanOutcome outcome) {
                                 if (const AIToolError* error = std::get_if<AIToolError>(&outcome)) return done(*error);
                                 // Applying re-reads the project: it may have closed or changed while planning waited.
                                 try {
                                     done(applyEditClip(std::get<AIClipEditPlan>(outcome), projectOf(context), context));
                                 } catch (const AIToolError& error) {
                                     done(error);
                                 }
                             });
    });
    router.setBody(MCPToolName::editClips, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) { editClips(call.arguments, context, std::move(done)); });
}

AIToolResult AIClipEditTools::applyEditClip(const AIClipEditPlan& plan, VideoEditProject& project,
                                            const AICallContext& context) {
    // A copy, because the commit changes the project's state while the comparison and the old clip
    // below still need the earlier one.
    const TimelineState before = project.state();
    const PixelSize canvas = before.canvasSize();
    AIBatchEdit batch = AIBatchEdit::begin(before);
    // Uses the canvas of the state being edited, not the size noted in the plan, which may date
    // from before a wait.
    batch.next = plan.apply(before, project.linkageEnabled(), true, AIClipEdit::imageLimit, canvas.width, canvas.height);
    // Decided from the planned state before the commit. An edit that changes nothing is still
    // answered as ok, but marked unchanged and with false as the last argument.
    const bool unchanged = batch.next == before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(batch, project, true, false);
    const TimelineState& after = project.state();
    if (const EditClip* clip = after.clip(plan.id)) session_.revealClips(project, context, {plan.id}, clip->timelineStart);
    std::optional<EditClip> old;
    if (const EditClip* clip = before.clip(plan.id)) old = *clip;
    JSONValue answer = editClipAnswer(plan, old, project, context);
    // answerJSON returns an object on both of its paths, so the result is dereferenced without a
    // check.
    JSONValue::Object object = *answer.objectValue();
    if (std::optional<JSONValue> note = linkageNotes(settled, AIShortIDs(after))) object["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) object["magnet"] = std::move(*note);
    if (unchanged) object["unchanged"] = true;
    return AIToolResult::ok(JSONValue(std::move(object)), !unchanged);
}

JSONValue AIClipEditTools::editClipAnswer(const AIClipEditPlan& plan, const std::optional<EditClip>& before,
                                          const VideoEditProject& project, const AICallContext& context) const {
    return AIClipEdit::answerJSON(plan, before, project.state(), contextFor(project, context));
}

// One edit_clips call: the entries, the working copy they change in turn, and what the commit
// must still find as it was.
struct AIClipEditTools::ClipsRun {
    // The old clip is the one the working copy held just before this entry. When two entries edit
    // the same clip, the second one's old clip already includes the first one's change.
    struct Entry {
        AIClipEditPlan plan;
        std::optional<EditClip> old;
    };
    std::vector<JSONValue::Object> entries;
    // Its before side stays as the project was at the start, while next gathers the effect of each
    // entry.
    AIBatchEdit batch;
    // Linkage and the generation are recorded at the start and compared in commitClips; a
    // difference in either cancels the batch.
    bool linkage = false;
    std::uint64_t generation = 0;
    // Its size doubles as the index of the entry to plan next.
    std::vector<Entry> planned;
    AICallContext context;
    AIToolRouter::Done done;
};

// Sets up the shared run and plans the first entry. The project itself is not written to until
// commitClips.
void AIClipEditTools::editClips(const AIToolArguments& arguments, const AICallContext& context, AIToolRouter::Done done) {
    VideoEditProject& project = projectOf(context);
    auto run = std::make_shared<ClipsRun>();
    run->entries = AIBatchEdit::validateEntries(arguments, "clips", MCPToolName::editClips);
    run->batch = AIBatchEdit::begin(project.state());
    run->linkage = project.linkageEnabled();
    run->generation = project.documentGeneration();
    run->context = context;
    run->done = std::move(done);
    planEntry(std::move(run));
}

// A stopProjectID takes precedence over the projectID. Without rounds, an id or a running round
// the answer is false and the batch goes on.
bool AIClipEditTools::stopped(const AICallContext& context) const {
    const std::optional<std::string>& id = context.stopProjectID ? context.stopProjectID : context.projectID;
    AIRound* round = rounds_ && id ? rounds_->find(*id) : nullptr;
    return round && round->phase() == AIRound::Phase::stopped;
}

// Plans one entry, then calls itself from the callback until all are planned. Entries that need no
// wait nest these calls on the stack. Returning early drops the run with its working copy, which
// is what makes the batch all or nothing.
void AIClipEditTools::planEntry(std::shared_ptr<ClipsRun> run) {
    const std::size_t index = run->planned.size();
    constexpr const char* stopText = "Not done: the user stopped the AI while this batch was prepared. Nothing was applied.";
    // Checked before each entry and once more before the commit. In that last case no single entry
    // is concerned, so a plain error is given in place of one carrying an index.
    if (stopped(run->context)) {
        if (index == run->entries.size()) return run->done(AIToolError(stopText));
        return run->done(AIBatchEdit::failure(AIToolError("The user stopped the AI."), "clips", index));
    }
    if (index == run->entries.size()) {
        try {
            return run->done(commitClips(*run));
        } catch (const AIToolError& error) {
            return run->done(error);
        }
    }
    // Looked up again for each entry, since the previous one may have waited while the project was
    // closed.
    VideoEditProject* project = run->context.projectID ? registry_.project(*run->context.projectID) : nullptr;
    if (!project) return run->done(AIToolError("Not done: the project was closed. Nothing was applied."));
    // Each entry is read and applied on the working copy, so it sees the earlier entries' effect.
    AIClipEdit::editClip(AIToolArguments{JSONValue(run->entries[index])}, *project, run->batch.next, workspace_, run->context,
                         [this, run, index](AIClipEdit::PlanOutcome outcome) {
                             try {
                                 // Thrown so that planning errors and errors from apply share the
                                 // handler below, which adds the entry's index.
                                 if (const AIToolError* error = std::get_if<AIToolError>(&outcome)) throw *error;
                                 AIClipEditPlan& plan = std::get<AIClipEditPlan>(outcome);
                                 // Copied before the assignment to batch.next, which would
                                 // invalidate the pointer.
                                 std::optional<EditClip> old;
                                 if (const EditClip* clip = run->batch.next.clip(plan.id)) old = *clip;
                                 const PixelSize canvas = run->batch.next.canvasSize();
                                 run->batch.next = plan.apply(run->batch.next, run->linkage, true, AIClipEdit::imageLimit,
                                                              canvas.width, canvas.height);
                                 run->planned.push_back({std::move(plan), std::move(old)});
                             } catch (const std::exception& error) {
                                 return run->done(AIBatchEdit::failure(error, "clips", index));
                             }
                             // Kept outside the try, so an exception raised while handling a later
                             // entry is not reported under this index.
                             planEntry(run);
                         });
}

AIToolResult AIClipEditTools::commitClips(ClipsRun& run) {
    VideoEditProject& project = projectOf(run.context);
    // The working copy was built from the state at the start. Committing it over a changed
    // document would overwrite whatever was edited in the meantime.
    if (project.documentGeneration() != run.generation || project.linkageEnabled() != run.linkage)
        throw AIToolError("The project or Linkage changed while Orvik was preparing this batch. Nothing was applied; "
                          "get_timeline and retry.");
    const bool unchanged = run.batch.next == run.batch.before;
    const AIBatchEdit::Settlement settled = AIBatchEdit::commit(run.batch, project, true, false);
    const TimelineState& after = project.state();
    // A clip edited by several entries appears once here, though each of its entries gets its own
    // answer.
    std::set<platform::Uuid> ids;
    for (const ClipsRun::Entry& e : run.planned) ids.insert(e.plan.id);
    // Stays empty when none of the clips is left. With clips at 12 s and 5 s the first sets 12 and
    // the second lowers it to 5.
    std::optional<double> earliest;
    for (const EditClip& clip : after.allClips())
        if (ids.contains(clip.id)) earliest = std::min(earliest.value_or(clip.timelineStart), clip.timelineStart);
    session_.revealClips(project, run.context, ids, earliest);

    const AITimelineSummary::Context summary = contextFor(project, run.context);
    JSONValue::Array clips;
    // Each answer describes the clip in the final state, so two entries on one clip show the same
    // result against different earlier clips.
    for (const ClipsRun::Entry& e : run.planned) clips.push_back(AIClipEdit::answerJSON(e.plan, e.old, after, summary));
    // Braced initialisers are evaluated from left to right, so the size is read before the array
    // is moved.
    JSONValue::Object answer{{"count", static_cast<double>(clips.size())}, {"clips", JSONValue(std::move(clips))}};
    if (unchanged) answer["unchanged"] = true;
    if (std::optional<JSONValue> note = linkageNotes(settled, summary.ids)) answer["linkage"] = std::move(*note);
    if (std::optional<JSONValue> note = magnetNote(settled.magnetMoved)) answer["magnet"] = std::move(*note);
    return AIToolResult::ok(JSONValue(std::move(answer)), !unchanged);
}

}  // namespace tavlen
