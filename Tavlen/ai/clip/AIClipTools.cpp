/*
 * Serves the freeze-frame tool: it checks the arguments against a snapshot of the timeline, waits
 * for the video engine, has the project cut the clip and insert the still, then builds the answer
 * from the changed timeline. Bad arguments are thrown before any work starts, while later failures
 * go through the callback. The snapshot taken at the start lives on to the end, where it
 * identifies the frozen clip's source. The project is held weakly throughout, since it can close
 * during either wait.
 */
#include "Tavlen/ai/clip/AIClipTools.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"

#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/freeze/FreezeFrameRun.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "mcp-kit/MCPToolName.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;
using AITimelineEdits::roundedMillis;
using mcpkit::MCPToolName;

// Used twice, to clamp the length and to report the limits in the answer, so the two cannot drift
// apart.
constexpr double kShortestFreeze = 0.2, kLongestFreeze = 60;

}  // namespace

// Inside an open transaction the body simply joins it, so the outer edit stays one undo step;
// otherwise it gets a transaction of its own.
void withSingleUndoGroup(VideoEditProject& project, const std::function<void()>& body) {
    if (project.history().isInTransaction()) return body();
    project.transaction("Edit Timeline", body);
}

void AIClipTools::install(AIToolRouter& router) {
    // The body captures this object, so it must outlive the router's use of it.
    router.setBody(MCPToolName::freezeFrame, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                    AIToolRouter::Done done) {
        VideoEditProject* project = &callProject(registry_, context);
        QPointer<VideoEditProject> guard(project);
        auto reveal = [this, guard, context](const platform::Uuid& still, double start) {
            // Runs after the freeze has finished, when the project may be gone; a call without a
            // project ID has nothing to reveal in.
            if (!guard || !context.projectID) return;
            AIEditReveal edit;
            edit.clipIDs = {still};
            edit.time = start;
            session_.revealEdit(edit, *guard, *context.projectID, false);
        };
        freezeFrame(call, *project, std::move(reveal), std::move(done));
    });
}

namespace {
// Declared ahead because the method below calls it before its definition.
void freezeNow(VideoEditProject& project, const TimelineState& before, const platform::Uuid& clipID, double time,
               double length, std::optional<double> duration, VideoEditProject::FreezePerform perform,
               const AIToolArguments& arguments, const std::function<void(const platform::Uuid&, double)>& reveal,
               AIToolRouter::Done done);
}  // namespace

// `reveal` is called with the still's ID and start once the still is found in the changed
// timeline; it is not called on failure.
void AIClipTools::freezeFrame(const AIToolRouter::Call& call, VideoEditProject& project,
                              std::function<void(const platform::Uuid&, double)> reveal, AIToolRouter::Done done) {
    // A copy, not a reference: the project's state changes with the freeze, and the answer needs
    // the clip as it was.
    const TimelineState before = project.state();
    const AIShortIDs ids(before);
    const std::optional<double> time = call.arguments.number("time");
    if (!time) throw AIToolError("time is required.");
    const std::optional<double> duration = call.arguments.number("duration");
    const std::optional<std::string> clipText = call.arguments.string("clip_id");
    platform::Uuid clipID;
    if (clipText) {
        // A named clip is not checked here against the time; that is left to the freeze itself.
        clipID = ids.resolve(*clipText);
    } else {
        const auto& main = before.mainClips.get();
        const auto found = std::find_if(main.begin(), main.end(), [&](const EditClip& c) {
            // The end is exclusive, so a time on a cut picks the later clip: with clips at 0 to 4
            // and 4 to 8, time 4 finds the second. A start that is not finite never matches.
            return std::isfinite(c.timelineStart) && c.timelineStart <= *time && *time < c.timelineEnd();
        });
        if (found == main.end())
            throw AIToolError("There is no V1 clip at " + decimalWithFraction(*time) +
                              " s. Pass clip_id for a clip on another track.");
        clipID = found->id;
    }
    // Out-of-range lengths are pulled in, not refused: none given becomes 2, 0.05 becomes 0.2 and
    // 90 becomes 60.
    const double length = std::clamp(duration.value_or(2), kShortestFreeze, kLongestFreeze);
    QPointer<VideoEditProject> guard(&project);
    // Wraps the timeline change in one undo group; with the project gone there is no history to
    // group in, so the edit is run bare.
    auto perform = [guard](const std::function<void()>& edit) {
        if (guard) withSingleUndoGroup(*guard, edit);
        else edit();
    };
    // The still is made by ffmpeg: the arguments are checked, now the engine is waited for.
    AIVideoEngine::whenReady(
        [guard, before, clipID, time = *time, length, duration, perform = std::move(perform), arguments = call.arguments,
         reveal = std::move(reveal), done](const FFmpegRuntime&) {
            // The engine may become ready long after the call, so the project is checked again
            // before use.
            if (!guard) return done(AIToolError("The project was closed while the frame was being frozen."));
            freezeNow(*guard, before, clipID, time, length, duration, perform, arguments, reveal, done);
        },
        done, AIVideoEngine::startingRefusal("The video engine is starting; retry the freeze frame shortly."));
}

namespace {

// The freeze itself, once the arguments are checked and the engine is there.
void freezeNow(VideoEditProject& project, const TimelineState& before, const platform::Uuid& clipID, double time,
               double length, std::optional<double> duration, VideoEditProject::FreezePerform perform,
               const AIToolArguments& arguments, const std::function<void(const platform::Uuid&, double)>& reveal,
               AIToolRouter::Done done) {
    // A second weak pointer, because the still is made asynchronously and the reference passed in
    // may not outlast that.
    QPointer<VideoEditProject> guard(&project);
    project.freezeFrame(
        clipID, time, length, std::move(perform),
        [guard, before, clipID, duration, arguments, reveal, done](FreezeOutcome outcome) {
            // Failure must be handled first: the code below dereferences the frozen result without
            // testing it.
            if (const FreezeOutcome::Failed* failed = outcome.failed()) return done(AIToolError(failed->message));
            if (!guard) return done(AIToolError("The project was closed while the frame was being frozen."));
            const FreezeOutcome::Frozen& frozen = *outcome.frozen();
            const TimelineState& after = guard->state();
            // Built from the new state, since the still has no entry in the table made before the
            // edit.
            const AIShortIDs table(after);
            const EditClip* still = after.clip(frozen.stillID);
            JSONValue::Object answer{{"freeze_id", table.shortID(frozen.stillID)}, {"source_frame", frozen.record}};
            // If the still is not in the current timeline, the answer carries just its ID and the
            // source frame, still as a success.
            if (!still) return done(AIToolResult::ok(JSONValue(std::move(answer)), true));
            reveal(still->id, still->timelineStart);
            const double start = roundedMillis(still->timelineStart);
            answer["start"] = start;
            answer["end"] = roundedMillis(still->timelineStart + still->timelineDuration());
            answer["timeline_duration"] = roundedMillis(after.duration());
            answer["note"] =
                "The clip was cut at that time and the still inserted; later clips on the same track moved right by its length.";
            // Only a length that was asked for is reported on; the default of 2 was not a request.
            // Asked for 90, the AI can compare that with the still's actual length and the stated
            // limits.
            if (duration) {
                // The report of the one parameter; its limits are the freeze's own, not the edit limits.
                AIEditReport::merge(AIEditReport::make(arguments.raw, {{"duration", still->timelineDuration()}},
                                                       {{"duration", "native_freeze_duration_limits"}}),
                                    answer);
                answer["limits"] =
                    JSONValue::object({{"duration", limitPolicyJSON("clamp", kShortestFreeze, kLongestFreeze)}});
            }
            if (frozen.usedNearestFrame) answer["warning"] = "The clip has no frame exactly at that time; the nearest one was used.";
            // A short rest of the frozen clip after the still is worth a word: it plays with its sound.
            if (const EditClip* original = before.clip(clipID)) {
                const double stillEnd = still->timelineEnd();
                for (const EditClip& clip : after.allClips()) {
                    // The rest is recognised by source file and position, not by ID: it must start
                    // within 0.001 s of the still's end. A clip from 0 to 10 frozen at 9.6 for 2 s
                    // leaves a still up to 11.6 and a rest of 0.4 s starting there, short enough
                    // to mention; frozen at 6, the rest lasts 4 s and is passed over.
                    if (clip.id == still->id || clip.sourceURL.get() != original->sourceURL.get() ||
                        std::abs(clip.timelineStart - stillEnd) > 0.001)
                        continue;
                    if (clip.timelineDuration() < 1) {
                        answer["tail_id"] = table.shortID(clip.id);
                        answer["tail_note"] = twoDecimals(clip.timelineDuration()) +
                                              " s of the clip (with its sound) still plays after the still. To end on the "
                                              "still, delete tail_id with delete_items.";
                    }
                    // The first match settles it, whether or not it was short enough to report.
                    break;
                }
            }
            done(AIToolResult::ok(JSONValue(std::move(answer)), true));
        });
}

}  // namespace

}  // namespace tavlen
