// cut_speech: tightens one talking V1 clip in one undoable step. Planning reads the arguments,
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
// the stored transcript and (when needed) the sound within a deadline; applying refuses when
// the timeline changed meanwhile and otherwise removes the settled cuts with ripple.
#include "Tavlen/ai/audio/AISpeechCutTool.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/audio/AIListenTool.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using AITimelineEdits::roundedMillis;
using mcpkit::MCPToolName;
using Range = AISpeechCutPoints::Range;

namespace {

// Shared by three cases: the project is gone when the sound arrives, gone when the plan is
// applied, or no longer equal to the planned state.
constexpr const char* kChanged = "The timeline changed while Orvik was measuring. Call cut_speech again.";
constexpr const char* kNothing = "Nothing to cut: no range, pause, filler or repeat matched.";

double levelDB(const AIAudioLevels::Window& w) { return AIAudioLevels::decibels(std::sqrt(w.meanSquare)); }

// What the planning needs once the sound has been read.
struct Request {
    // Lives in a shared pointer until the sound has been read, so it owns copies of the arguments,
    // the state and both clips and does not depend on the caller's references.
    AIToolArguments args;  // silence_db and pause_left are read once the sound has been read
    TimelineState state;
    EditClip clip;
    // The clip that is heard, from soundClip(); it can be a linked one and so differ from the clip
    // that is cut.
    EditClip sound;
    // At most one of the two has a value; plan() rejects both together.
    std::optional<std::vector<Range>> remove, keep;
    std::optional<double> removePauses, silenceDB;
    bool fillers = false, repeats = false, snap = true;
    std::optional<AISpeechCutTool::Transcript> transcript;
    std::vector<SpeechTranscript::Word> words;  // timeline seconds
};

// Second half of planning, run once the sound has been read or found unnecessary. It gathers cuts
// from each requested source into one list, which settled() turns into the final cuts. Missing
// peaks are an error only for pause removal; the other kinds go on with the transcript or the
// given times.
AISpeechCutTool::Plan finishPlan(const Request& r, const std::optional<WaveformPeaks>& peaks, std::uint64_t generation) {
    std::optional<std::vector<AIAudioLevels::Window>> levels;
    // Covers the whole file in source seconds, the time base AISpeechCutPoints searches in;
    // r.sound below gives it the mapping to the timeline.
    if (peaks) levels = AIAudioLevels::windows(*peaks, 0, peaks->duration());
    std::optional<std::vector<TimedWord>> fileWords;
    if (r.transcript) fileWords = r.transcript->words;
    const AISpeechCutPoints points(AISpeechHearing(levels, fileWords), r.silenceDB, r.snap, r.sound);
    // Limits come from the clip being cut, not from the sound clip, which may be longer or start
    // elsewhere.
    const double from = r.clip.timelineStart, to = r.clip.timelineEnd();
    // The ranges as the caller gave them, kept so that moves() can report how far their ends
    // shifted. Fillers, repeats and pauses have no asked times and stay out of that report.
    const std::vector<Range> asked = r.remove ? *r.remove : r.keep.value_or(std::vector<Range>{});

    std::vector<AISpeechCuts::Cut> cuts;
    auto add = [&](std::vector<AISpeechCuts::Cut> more) { cuts.insert(cuts.end(), more.begin(), more.end()); };
    if (r.remove) add(AISpeechCuts::removing(*r.remove, points));
    if (r.keep) add(AISpeechCuts::keeping(*r.keep, points, from, to));
    if (r.removePauses) {
        if (!peaks) throw AIToolError("Orvik could not read the sound of " + AIListenTool::clipName(r.sound) + ".");
        // These windows cover only the clip's used part and are in timeline seconds, unlike the
        // levels above, so the pauses found need no conversion.
        const auto windows = AISpeechCutTool::timelineWindows(*peaks, r.sound);
        std::vector<double> db;
        for (const auto& w : windows) db.push_back(levelDB(w));
        // Measured from this clip's part alone and without the -45 floor that AISpeechCutPoints
        // applies, so the two thresholds can differ in one call.
        const double measured = AISpeechCuts::silenceThreshold(std::move(db));
        // Seconds of silence to leave, 0.25 unless given, held within 0 to 2: a request for 5
        // leaves 2, and a negative one leaves 0.
        const double left = std::clamp(r.args.number("pause_left").value_or(0.25), 0.0, 2.0);
        // Pauses under 0.2 s are not hunted, whatever was asked: remove_pauses 0.05 acts as 0.2,
        // while 0.8 stays 0.8.
        const double minimum = std::max(*r.removePauses, 0.2);
        const double threshold = r.silenceDB ? *r.silenceDB : measured;
        std::vector<Range> found;
        for (const auto& s : AIAudioLevels::report(windows, threshold, minimum).silences) found.push_back({s.start, s.end});
        add(AISpeechCuts::pauses(found, minimum, left));
    }
    if (r.fillers) add(AISpeechCuts::fillers(r.words, points));
    if (r.repeats) add(AISpeechCuts::repeats(r.words, points));

    // Length of one frame in seconds, 0.04 at 25 fps. moves() and settled() get the same value, so
    // reported and performed cuts use one frame grid.
    const double frame = 1.0 / r.state.frameRate.fps();
    const auto moves = points.moves(asked, from, to, frame);
    AISpeechCutTool::Plan plan;
    plan.clipID = r.clip.id;
    plan.cuts = AISpeechCuts::settled(std::move(cuts), from, to, frame);
    plan.moved = moves.moves;
    plan.state = r.state;
    // Stored beside the state so that apply() can tell whether the project is still the one
    // planned for.
    plan.generation = generation;
    // The notes explain how given times were snapped, so they are left out when no ranges were
    // given or snapping is off.
    if (!asked.empty() && r.snap) plan.notes = AISpeechCutTool::notes(!r.words.empty(), peaks.has_value(), moves.onSpeech);
    return plan;
}

}  // namespace

// An absent key gives no value, while an empty list gives an empty vector. plan() relies on the
// difference: an empty keep is refused, an absent one is just not requested.
std::optional<std::vector<Range>> AISpeechCutTool::ranges(const AIToolArguments& args, std::string_view key) {
    const JSONValue* value = args.member(key);
    if (!value) return std::nullopt;
    const JSONValue::Array* list = value->arrayValue();
    if (!list) throw AIToolError(std::string(key) + " must be a list.");
    return ranges(*list, key);
}

std::vector<Range> AISpeechCutTool::ranges(const JSONValue::Array& list, std::string_view key) {
    std::vector<Range> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AIToolArguments entry{list[i]};
        const auto start = entry.number("start");
        if (!start) throw AIToolError("start is required.");
        const auto end = entry.number("end");
        if (!end) throw AIToolError("end is required.");
        // Written as a negated less-than so that equal times are refused along with reversed ones.
        if (!(*start < *end)) throw AIToolError(std::string(key) + "[" + std::to_string(i) + "]: end must be after start.");
        out.push_back({*start, *end});
    }
    return out;
}

// Picks the windows of the clip's source range, then maps their edges to the timeline in place.
// The selection must come first, since the peaks are indexed by source time.
std::vector<AIAudioLevels::Window> AISpeechCutTool::timelineWindows(const WaveformPeaks& peaks, const EditClip& clip) {
    // A damaged negative length plays nothing rather than a window that ends before it starts.
    auto windows = AIAudioLevels::windows(peaks, clip.sourceStart, clip.sourceStart + std::max(clip.sourceDuration, 0.0));
    for (auto& w : windows) {
        w.start = clip.timelineTime(w.start);
        w.end = clip.timelineTime(w.end);
    }
    return windows;
}

// The first three notes exclude one another, and with both transcript and sound none of them
// appears. The note on unsnapped cuts is separate and can follow any of them.
std::vector<std::string> AISpeechCutTool::notes(bool hasTranscript, bool hasSound, const std::vector<double>& unsnapped) {
    std::vector<std::string> out;
    if (hasTranscript && !hasSound)
        out.emplace_back("Orvik could not read this clip's sound, so cut points follow the transcript only; its word times "
                         "can be 0.1-0.3 s off around pauses.");
    if (!hasTranscript && hasSound)
        out.emplace_back("No transcript yet: cut points on speech moved into the nearest pause by sound alone. Call "
                         "transcribe first so cuts also know where the words are.");
    if (!hasTranscript && !hasSound) out.emplace_back("No transcript and no readable sound: cuts are exactly at the given times.");
    if (!unsnapped.empty()) {
        std::string times;
        // Joins the times into one sentence part, such as "3.48, 7.20", so several doubtful cuts
        // give one note.
        for (double t : unsnapped) times += (times.empty() ? "" : ", ") + twoDecimals(t);
        out.push_back("No pause near the cut at " + times +
                      " s, so it may clip a word: check it with listen, or pass a time inside a pause.");
    }
    return out;
}

// Checks the request and starts the sound read. Bad arguments throw from here directly; whatever
// goes wrong after the read starts is passed to done instead. done may run before this returns,
// when no sound is needed or clipPeaks() answers at once, so a caller must have everything ready
// beforehand.
void AISpeechCutTool::plan(const AIToolArguments& args, VideoEditProject& project, std::function<void(PlanEnd)> done) {
    auto r = std::make_shared<Request>();
    r->args = args;
    // A copy, which later serves as the reference that apply() compares the live project with.
    r->state = project.state();
    const AIShortIDs ids(r->state);
    const std::string clipText = args.requiredString("clip_id");
    const platform::Uuid id = ids.resolve(clipText);
    // Points into r->state, not into the project, so it stays valid while r holds that state
    // unchanged.
    const EditClip* clip = r->state.clip(id);
    if (!clip) throw AIToolError("There is no clip " + clipText + ".");
    const auto where = r->state.location(id);
    if (!where || where->track.kind != TrackSlot::Kind::main)
        throw AIToolError("cut_speech works on V1 clips (the talking clip). Move " + AIListenTool::clipName(*clip) +
                          " to V1 first.");
    r->clip = *clip;
    r->remove = ranges(args, "remove");
    r->keep = ranges(args, "keep");
    if (r->remove && r->keep) throw AIToolError("Give remove or keep, not both.");
    // Keeping nothing would mean removing everything, so it is treated as a mistake and not as a
    // request.
    if (r->keep && r->keep->empty())
        throw AIToolError("keep is empty: that would cut the whole clip. Use delete_items for that.");
    r->removePauses = args.number("remove_pauses");
    r->fillers = args.boolean("remove_fillers").value_or(false);
    r->repeats = args.boolean("remove_repeats").value_or(false);
    if (!r->remove && !r->keep && !r->removePauses && !r->fillers && !r->repeats)
        throw AIToolError("Say what to cut: remove, keep, remove_pauses, remove_fillers or remove_repeats.");
    r->snap = args.boolean("snap").value_or(true);
    // From here on the sound and transcript come from this clip, while the limits and the cutting
    // stay with r->clip.
    r->sound = soundClip(r->clip, r->state);
    const std::string language = args.string("language").value_or("auto");
    r->transcript = transcript(r->sound, r->state, language);
    // The transcript's window places the words on the timeline, where fillers and repeats are cut.
    // finishPlan() hands the unmapped words to the hearing, which needs source times.
    if (r->transcript)
        for (auto& sentence : SpeechTranscript::sentences(r->transcript->words, r->transcript->window, 0.6))
            for (auto& word : sentence.words) r->words.push_back(std::move(word));
    // Only fillers and repeats insist on words; ranges and pauses can be worked out without a
    // transcript.
    if ((r->fillers || r->repeats) && r->words.empty())
        throw AIToolError("Filler words and repeats come from the transcript: call transcribe on this clip first, then try "
                          "again.");
    const bool hasRanges = r->remove.has_value() || r->keep.has_value();
    // Given ranges with snap off are the one request that skips the read, since their times are
    // used without looking for a pause.
    const bool needsSound = r->removePauses || r->fillers || r->repeats || (hasRanges && r->snap);
    // Becomes null if the project is destroyed during the read, which a plain reference could not
    // show.
    QPointer<VideoEditProject> guard(&project);
    // The threshold is read after the sound, so a file still being read answers first.
    auto finish = [r, guard, done](std::optional<WaveformPeaks> peaks) {
        if (!guard) return done(AIToolError(kChanged));
        // This can run long after plan() has returned, when a throw would no longer reach its
        // caller, so tool errors are turned into an answer here.
        try {
            r->silenceDB = r->args.number("silence_db");
            // The generation is taken now, but r->state dates from the start of planning. An edit
            // made during the read therefore shows in apply() as a difference in state, not in
            // generation.
            done(finishPlan(*r, peaks, guard->documentGeneration()));
        } catch (const AIToolError& error) {
            done(error);
        }
    };
    if (!needsSound) return finish(std::nullopt);
    clipPeaks(r->sound, std::chrono::steady_clock::now() + deadline, [r, finish, done](ClipPeaks read) {
        // Only an unfinished read ends the call here. A clip with no readable sound goes on
        // without peaks, and finishPlan() decides whether that is enough.
        if (read.kind == ClipPeaks::Kind::stillReading)
            return done(AIToolError("Orvik is still reading the sound of " + AIListenTool::clipName(r->sound) +
                                    ". Call cut_speech again in a moment."));
        finish(std::move(read.peaks));
    });
}

// Carries out a finished plan in one commit and builds the answer from the state after it. Throws
// before touching anything when the project no longer matches the plan.
AIToolResult AISpeechCutTool::apply(const Plan& plan, VideoEditProject& project, const std::optional<std::string>& projectID) {
    // Both must match, because the planned cut times and clip ID only mean something on the
    // timeline they were computed from.
    if (plan.generation != project.documentGeneration() || !(project.state() == plan.state)) throw AIToolError(kChanged);
    // Short IDs of the timeline before the cut, so the answer can name the clip as the caller knew
    // it even if cutting replaces it.
    const AIShortIDs before(plan.state);
    JSONValue::Object answer;
    if (!plan.notes.empty()) {
        JSONValue::Array notes;
        for (const auto& n : plan.notes) notes.emplace_back(n);
        answer["notes"] = std::move(notes);
    }
    // Finding nothing is a successful answer and not an error; returning here leaves the project
    // unedited and guarantees a first cut for the reveal below.
    if (plan.cuts.empty()) {
        answer["removed"] = JSONValue::Array{};
        answer["note"] = kNothing;
        return AIToolResult::ok(JSONValue(std::move(answer)));
    }
    // Starting from plan.state is the same as starting from the live state, as the check above has
    // shown them equal.
    AIBatchEdit batch = AIBatchEdit::begin(plan.state);
    const auto pieces = AISpeechCuts::remove(plan.cuts, plan.clipID, batch.next);
    // What lay only over the cut-out talk goes with it, as when the user deletes V1 material.
    const AIBatchEdit::Settlement settlement = AIBatchEdit::commit(batch, project, true, false, true);
    // Read after the commit, because the pieces' places and the new duration are those the commit
    // settled on.
    const TimelineState& after = project.state();
    const AIShortIDs ids(after);
    JSONValue::Array removed;
    double seconds = 0;
    for (const auto& cut : plan.cuts) {
        // Times are those before the cut, the same as in the plan, and are not shifted for earlier
        // removals.
        removed.push_back(JSONValue::object(
            {{"start", roundedMillis(cut.start)}, {"end", roundedMillis(cut.end)}, {"why", cut.reason}}));
        seconds += cut.end - cut.start;
    }
    answer["removed"] = std::move(removed);
    answer["clip"] = before.shortID(plan.clipID);
    if (!plan.moved.empty()) {
        JSONValue::Array moved;
        for (const auto& m : plan.moved)
            moved.push_back(JSONValue::object(
                {{"asked", roundedMillis(m.asked)}, {"cut_at", roundedMillis(m.cutAt)}, {"why", m.why}}));
        answer["moved"] = std::move(moved);
    }
    answer["removed_seconds"] = roundedMillis(seconds);
    JSONValue::Array rows;
    AIEditReveal reveal;
    for (const platform::Uuid& id : pieces) {
        const EditClip* piece = after.clip(id);
        // A piece that is not in the committed timeline is left out of both the answer and the
        // reveal.
        if (!piece) continue;
        rows.push_back(JSONValue::object({{"id", ids.shortID(id)},
                                          {"start", roundedMillis(piece->timelineStart)},
                                          {"end", roundedMillis(piece->timelineEnd())}}));
        reveal.clipIDs.insert(id);
    }
    answer["pieces"] = std::move(rows);
    answer["timeline_duration"] = roundedMillis(after.duration());
    if (auto note = linkageNotes(settlement, ids)) answer["linkage"] = std::move(*note);
    if (auto note = magnetNote(settlement.magnetMoved)) answer["magnet"] = std::move(*note);
    answer["next_step"] =
        project.linkageEnabled()
            ? "Removed times are where they were before the cut. Later V1 clips moved left and, with Linkage on, "
              "subtitles, texts and sounds sitting on the clip moved with its pieces; those sitting only on a removed "
              "part were deleted. A subtitle across a cut shrank to the speech left under it (deleted when less than "
              "half was left). Music spanning several clips stays."
            : "Removed times are where they were before the cut. Later V1 clips moved left; music, texts and subtitles "
              "did not move (Linkage is off) \u2014 regenerate subtitles if the clip had them (the transcript is cached, "
              "so it is quick).";
    if (projectID) {
        // The first cut's start is also valid after the ripple, since nothing before it was taken
        // out.
        reveal.time = plan.cuts.front().start;
        session_.revealEdit(reveal, project, *projectID, false);
    }
    return AIToolResult::ok(JSONValue(std::move(answer)), true);
}

// Connects the two halves: plan() may answer much later, and apply() then runs on the project
// found again by its ID.
void AISpeechCutTool::install(AIToolRouter& router) {
    router.setBody(MCPToolName::cutSpeech, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) {
        VideoEditProject* project = &callProject(registry_, context);
        // Copied out because the context is a reference that need not outlive this call, while the
        // callback does.
        const std::string projectID = *context.projectID;
        plan(call.arguments, *project, [this, projectID, done = std::move(done)](PlanEnd end) {
            if (auto* error = std::get_if<AIToolError>(&end)) return done(*error);
            // The project may have closed while its sound was read.
            VideoEditProject* target = registry_.project(projectID);
            if (!target) return done(AIToolError(kChanged));
            // Needed because apply() reports a changed timeline by throwing, and the caller of
            // this callback does not expect tool errors from it.
            try {
                done(apply(std::get<Plan>(end), *target, projectID));
            } catch (const AIToolError& error) {
                done(error);
            }
        });
    });
}

}  // namespace tavlen
