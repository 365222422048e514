/*
 * Cuts a run of V1 clips to the beats of a music clip in two stages, joined by install. The plan
 * stage reads the arguments, picks the run and asks AIBeats for the music's beats; its callback
 * turns them into timeline times and a placement. The apply stage refuses if the project differs
 * from the state the plan was made from, then commits the placement as one batch and builds the
 * JSON answer. Refusals are thrown before the analysis starts and handed to the callback after it.
 */
#include "Tavlen/ai/audio/AIBeatCutTool.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/ai/audio/AIListenTool.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QPointer>
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/media/MediaPaths.h"

#include <algorithm>
#include <memory>
#include <set>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

// Serves two refusals: apply finding another state than the plan's, and install finding the
// project closed.
constexpr const char* kTimelineChanged = "The timeline changed while Orvik was finding the beats. Call cut_to_beat again.";

double millis(double seconds) { return AIAudioLevels::rounded(seconds, 0.001); }

// The stored source length is the last resort. With it describe finds no media beyond the out
// point, so the clip may shrink to a beat but not grow.
double mediaLength(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    if (clip.audioAssetDuration) return *clip.audioAssetDuration;
    return clip.sourceDuration;
}

// A row carries either a beat count or on_beat = false, so the AI can tell clips that kept their
// length from clips that were cut to a beat.
JSONValue clipRow(const AIBeatCuts::Placed& placed, const AIShortIDs& ids) {
    JSONValue::Object row{{"id", ids.shortID(placed.id)},
                          {"start", millis(placed.start)},
                          {"end", millis(placed.start + placed.duration)}};
    if (placed.beats)
        row["beats"] = *placed.beats;
    else
        row["on_beat"] = false;
    return JSONValue(std::move(row));
}

}  // namespace

std::vector<EditClip> AIBeatCutTool::clipRun(const AIToolArguments& arguments, const AIShortIDs& ids,
                                             const TimelineState& timeline, const EditClip& music) {
    // Explicit clip_ids win; without them the run is the V1 clips heard together with the music.
    std::vector<EditClip> run;
    if (const std::optional<std::vector<std::string>> given = arguments.strings("clip_ids")) {
        std::set<platform::Uuid> wanted;
        // A set, so that a clip named twice counts once and the size comparison below stays exact.
        for (const std::string& text : *given) wanted.insert(ids.resolve(text));
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < timeline.mainClips.size(); ++i)
            if (wanted.count(timeline.mainClips[i].id)) positions.push_back(i);
        // Fewer positions than ids means that at least one id matched no main clip.
        if (positions.size() != wanted.size())
            throw AIToolError("cut_to_beat re-times V1 clips; some of clip_ids are not on V1.");
        // Positions ascend, so a run without gaps spans exactly its own count: 2, 3, 4 gives 4 - 2
        // + 1 = 3, while 2, 4 gives 3 for two clips. The empty test comes first because front and
        // back need an element; an empty clip_ids list is therefore refused here.
        const bool consecutive = !positions.empty() && positions.back() - positions.front() + 1 == positions.size();
        if (!consecutive) throw AIToolError("clip_ids must follow each other on V1, with no other V1 clip between them.");
        // Copied by position, so the run is in V1 order whatever order clip_ids had.
        for (const std::size_t i : positions) run.push_back(timeline.mainClips[i]);
        return run;
    }
    const double musicStart = music.timelineStart, musicEnd = music.timelineEnd();
    // The overlap must exceed 0.01 s at both ends, which keeps out clips that merely touch the
    // music: with music from 10 s, a clip ending at 10.005 s is left out. A clip that overlaps in
    // part is taken whole.
    for (const EditClip& clip : timeline.mainClips)
        if (musicStart + 0.01 < clip.timelineEnd() && clip.timelineStart < musicEnd - 0.01) run.push_back(clip);
    if (run.empty()) throw AIToolError("No V1 clip plays while " + AIListenTool::clipName(music) + " does.");
    return run;
}

std::vector<double> AIBeatCutTool::timelineBeats(const std::vector<double>& fileBeats, const EditClip& music,
                                                 ProjectFrameRate rate) {
    // The music's own speed as stored maps its seconds; only its length uses the 0.05 floor.
    const double speed = music.speed;
    const double start = music.timelineStart, end = music.timelineEnd();
    std::vector<double> kept;
    for (const double t : fileBeats) {
        // File seconds to timeline seconds. With the music at 10 s, its in point at 5 s and speed
        // 2, a beat at 9 s in the file plays at 10 + (9 - 5) / 2 = 12 s.
        const double at = music.timelineStart + (t - music.sourceStart) / speed;
        // The analysis may cover the whole song, so beats outside the trimmed part are dropped
        // here. The 0.001 s keeps a beat on the clip's very edge despite rounding.
        if (start - 0.001 <= at && at <= end + 0.001) kept.push_back(at);
    }
    // Snapping has to follow the mapping, because whole frames are a grid on the timeline and not
    // in the music file.
    return AIBeatCuts::snapToFrames(kept, rate.secondsPerFrame());
}

AIBeatCuts::Clip AIBeatCutTool::describe(const EditClip& clip) {
    const double speed = clip.effectiveSpeed();
    const double duration = clip.sourceDuration / speed;
    // 6 s of source at speed 2 last 3 s; with 20 s of media and an in point at 4 s the clip may
    // grow to (20 - 4) / 2 = 8 s. The max keeps maxDuration from falling below the present
    // duration when the media length is shorter than the clip claims.
    return {clip.id, clip.timelineStart, duration, std::max(duration, (mediaLength(clip) - clip.sourceStart) / speed)};
}

void AIBeatCutTool::plan(const AIToolArguments& arguments, VideoEditProject& project, std::function<void(PlanEnd)> done) {
    // A copy: the whole plan is worked out from this one moment, even if the project is edited
    // while the analysis runs.
    TimelineState state = project.state();
    const AIShortIDs ids(state);
    const std::string musicText = arguments.requiredString("music_clip_id");
    const EditClip* found = state.clip(ids.resolve(musicText));
    if (!found || !AIListenTool::hasSound(*found)) throw AIToolError(musicText + " is not a clip with sound.");
    // Copied because found points into state, which is moved into the callback below.
    const EditClip music = *found;
    std::vector<AIBeatCuts::Clip> run;
    for (const EditClip& clip : clipRun(arguments, ids, state, music)) run.push_back(describe(clip));
    const std::string on = arguments.choice("on", {"beats", "downbeats"}).value_or("beats");
    std::optional<int> perClip;
    // Clamped as 64 bits before narrowing to int: 0 becomes 1 and 200 becomes 64. Left out, it
    // stays empty and clips end on the beat nearest their own end.
    if (const std::optional<std::int64_t> count = arguments.integer("beats_per_clip"))
        perClip = static_cast<int>(std::clamp<std::int64_t>(*count, 1, mostBeatsPerClip));

    std::filesystem::path file;
    // A path failure becomes a refusal that shows the AI the file name without its folder.
    try {
        file = MediaPaths::localFilePath(music.sourceURL.get());
    } catch (const std::exception&) {
        const std::string name = std::filesystem::path(music.sourceURL.get()).filename().string();
        throw AIToolError("Orvik could not read the sound of " + name + ".");
    }
    // The range is in file seconds. The callback owns copies of what it needs and holds the
    // project through a QPointer, which turns null if the project is destroyed meanwhile.
    AIBeats::shared().analysis(
        file, music.sourceStart, music.sourceStart + music.sourceDuration,
        [state = std::move(state), project = QPointer<VideoEditProject>(&project), music, run = std::move(run), on, perClip,
         done = std::move(done)](AIBeats::Outcome outcome) mutable {
            if (auto* error = std::get_if<AIToolError>(&outcome)) return done(*error);
            const auto& analysis = std::get<std::optional<AIBeats::Analysis>>(outcome);
            // No analysis at all and a beat below leastConfidence get the same refusal.
            if (!analysis || analysis->confidence < leastConfidence)
                return done(AIToolError(AIListenTool::clipName(music) +
                                        " has no clear, steady beat, so cuts on it would not feel on time. Pick music "
                                        "with a clear beat (find_audio; listen with beats=true shows it) or cut by "
                                        "hand."));
            const std::vector<double> beats =
                timelineBeats(on == "downbeats" ? analysis->downbeats : analysis->beats, music, state.frameRate);
            Plan plan;
            plan.placed = AIBeatCuts::place(run, beats, perClip);
            // This is the copy taken before the analysis, so edits made while it ran show up when
            // apply compares states. It is moved after timelineBeats has read its frame rate.
            plan.state = std::move(state);
            // The document the plan is finished in; the apply step compares it and the state.
            plan.generation = project ? project->documentGeneration() : 0;
            // Speed changes the tempo heard: 120 BPM played at speed 1.5 is reported as 180.
            plan.bpm = analysis->bpm * music.speed;
            plan.on = on;
            done(std::move(plan));
        });
}

AIToolResult AIBeatCutTool::apply(const Plan& plan, VideoEditProject& project) {
    // The placement holds absolute times worked out from plan.state, so writing it over any other
    // state would misplace clips.
    if (plan.generation != project.documentGeneration() || !(project.state() == plan.state))
        throw AIToolError(kTimelineChanged);
    // The placement is written to the batch's next state first; the project receives it with the
    // commit.
    AIBatchEdit batch = AIBatchEdit::begin(plan.state);
    AIBeatCuts::apply(plan.placed, batch.next);
    const AIBatchEdit::Settlement settlement = AIBatchEdit::commit(batch, project, true, false);
    // Read after the commit, so short IDs and the total duration describe the edited timeline.
    const TimelineState& after = project.state();
    const AIShortIDs ids(after);
    JSONValue::Array rows;
    int offBeat = 0;
    for (const AIBeatCuts::Placed& placed : plan.placed) {
        rows.push_back(clipRow(placed, ids));
        if (!placed.beats) ++offBeat;
    }
    JSONValue::Object answer{{"tempo_bpm", AIAudioLevels::rounded(plan.bpm, 0.1)},
                             {"on", plan.on},
                             {"clips", JSONValue(std::move(rows))},
                             {"timeline_duration", millis(after.duration())}};
    // Linkage and magnet notes appear in the answer when there is something to tell; otherwise
    // their keys are absent.
    if (auto note = linkageNotes(settlement, ids)) answer["linkage"] = std::move(*note);
    if (auto note = magnetNote(settlement.magnetMoved)) answer["magnet"] = std::move(*note);
    if (offBeat > 0)
        answer["note"] = std::to_string(offBeat) +
                         " clip(s) kept their length: too short for a beat, or the music ended. The music itself did "
                         "not move.";
    return AIToolResult::ok(JSONValue(std::move(answer)), true);
}

void AIBeatCutTool::install(AIToolRouter& router) {
    router.setBody(MCPToolName::cutToBeat, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) {
        VideoEditProject* project = &callProject(registry_, context);
        // The callback keeps the ID and not the pointer, and looks the project up again when the
        // beats arrive.
        const std::string projectID = *context.projectID;
        auto applied = [this, alive = std::weak_ptr<int>(alive_), projectID, done = std::move(done)](PlanEnd end) {
            // Has to come before any use of this: once alive_ is gone, so are registry_ and
            // session_. The request then ends without an answer.
            if (alive.expired()) return;
            if (auto* error = std::get_if<AIToolError>(&end)) return done(*error);
            const Plan& planned = std::get<Plan>(end);
            // The project may have closed while the music was analysed.
            VideoEditProject* target = registry_.project(projectID);
            if (!target) return done(AIToolError(kTimelineChanged));
            // apply throws its refusals, and by now the call that started the analysis has
            // returned, so they are caught here and passed to done.
            try {
                AIToolResult result = apply(planned, *target);
                AIEditReveal edit;
                for (const AIBeatCuts::Placed& placed : planned.placed) edit.clipIDs.insert(placed.id);
                // The reveal goes to the start of the run, which place leaves where it was.
                if (!planned.placed.empty()) edit.time = planned.placed.front().start;
                session_.revealEdit(edit, *target, projectID, false);
                done(std::move(result));
            } catch (const AIToolError& error) {
                done(error);
            }
        };
        // Errors thrown by plan itself leave through this body, and applied is not called for
        // them.
        plan(call.arguments, *project, std::move(applied));
    });
}

}  // namespace tavlen
