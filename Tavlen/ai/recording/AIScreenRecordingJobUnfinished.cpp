// Unfinished recordings for the AI: a recording cut short that waits for the user's decision,
// and one an earlier run left behind. The resolve of record_screen, the "leftover" of its status
// and the guard that keeps a new recording from starting over either.
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/bridge/AIProjectSessions.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/files/AIFileOperations.h"
#include "Tavlen/ai/recording/AIScreenRecordingRequest.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/media/files/TrashItem.h"
#include "core/recording/ScreenRecordingRecoveryPlan.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;

namespace {

using Kind = ScreenRecordingState::Kind;

// The returned closure refers to `services` but holds its own copy of `context`, so it may outlive
// the caller's context but not the services.
AIScreenRecordingTool::ShownPath shownIn(const AIScreenRecordingServices& services,
                                         const std::optional<AICallContext>& context) {
    return [&services, context](const std::string& path) { return services.workspace.displayPath(path, context); };
}

// The temporary files of a recovery that are still on disk, in the manifest's order. Only the
// recorder's own files of that record, regular and not links, may go to the Trash.
std::vector<fs::path> leftoverFiles(const PendingRecovery& recovery) {
    std::vector<fs::path> files;
    for (const std::string& path : recovery.manifest.temporaryPaths()) {
        // symlink_status looks at the path itself and does not follow a link, so a link that
        // stands where a temporary file was fails the regular-file test below instead of passing
        // as its target.
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        // A path that is missing or cannot be read is left out, not refused: with three temporary
        // paths and one of them gone, the other two are returned. The list can be empty.
        if (error || !fs::exists(status)) continue;
        // One file that fails this test refuses the whole discard. resolve collects the list
        // before it asks or moves anything, so at that point nothing has gone to the Trash.
        if (!fs::is_regular_file(status) || !ScreenRecordingRecoveryPlan::mayMoveOrRemove(recovery.manifest, path))
            throw AIToolError("Orvik could not move " + fs::path(path).filename().string() +
                              " to the Trash: it is not a file the screen recorder wrote.");
        files.emplace_back(path);
    }
    return files;
}

// Picks the reason for a resolve that gave no result: the notice the project shows at that moment,
// or `fallback` when the notice is absent or empty, so that the error thrown from it has a text.
std::string noticeOr(const VideoEditProject& project, const char* fallback) {
    const auto& notice = project.notice();
    return notice && !notice->empty() ? *notice : std::string(fallback);
}

// A recording found at launch goes on the main window's project only; the AI named another one.
std::string notOnThisProject(const AIScreenRecordingServices& services, const VideoEditProject& main) {
    // The display name stands in when there are no project sessions. With them the stamp's
    // description replaces it, and a stamp with an id also adds the argument to repeat the call
    // with: an id of p2 gives (or with project="p2").
    std::string named = main.displayName();
    std::string argument;
    if (services.projectSessions) {
        const auto stamp = services.projectSessions->stamp(main);
        named = AIProjectSessions::describe(stamp);
        if (stamp.id) argument = " (or with project=\"" + *stamp.id + "\")";
    }
    return "Not added: a recording found at launch goes on the project in the main window, " + named +
           ". Call record_screen action=resolve decision=add without project" + argument +
           ", or use keep and then add_clips the file to this project.";
}

}  // namespace

std::string AIScreenRecordingJob::recoveredFileURL(const PendingRecovery& recovery) { return recovery.recoveredFile(); }

std::string AIScreenRecordingJob::joinedDecisionPrompt(const AIScreenRecordingServices& services,
                                                       const std::optional<AICallContext>& context) {
    // The full stop after the summary is added here, so the summary has to come without one, while
    // the instruction brings its own.
    const auto prompt = AIScreenRecordingTool::decisionPrompt(services.recorder, shownIn(services, context));
    return prompt.summary + ". " + prompt.instruction + " A new recording can start after that.";
}

// Also the base of the add answer in resolve, which overwrites `decision` and `next_step`
// afterwards. A new key put in here therefore shows up in both answers.
JSONValue::Object AIScreenRecordingJob::keptDetail(const ScreenRecordingResult& result,
                                                   const AIScreenRecordingServices& services,
                                                   const std::optional<AICallContext>& context) {
    const auto shown = shownIn(services, context);
    JSONValue::Object detail{{"decision", "keep"},
                             {"file", shown(result.mainURL)},
                             {"next_step", "Only the file was kept (not on the timeline); add_clips it when you need it."}};
    // The microphone is listed when it has a file of its own; a result whose two paths are equal
    // names that file once.
    if (result.microphoneURL && *result.microphoneURL != result.mainURL)
        detail["microphone_file"] = shown(*result.microphoneURL);
    return detail;
}

// Settles one thing per call: a pending recovery first, then a pending partial, else it throws.
// unfinishedRecordingStatus looks in the same order, so the decisions it lists belong to the
// recording settled here. If both are pending, the partial needs a second call. Each branch of the
// two switches returns or throws, so none falls through to the next block.
AIToolResult AIScreenRecordingJob::resolve(AIScreenRecordingServices& services, const AIScreenRecordingRequest& request,
                                           const AIToolArguments& arguments, VideoEditProject& project,
                                           const std::optional<AICallContext>& context) {
    using Decision = AIScreenRecordingRequest::Decision;
    if (!request.decision) throw AIToolError("resolve needs decision: add, keep or discard.");
    ScreenRecordingCoordinator& recorder = services.recorder;
    const auto shown = shownIn(services, context);

    if (const auto& pending = recorder.pendingRecovery()) {
        // A copy, because resolving may clear the recorder's own record while the manifest's
        // session id is still needed afterwards to find the new clips.
        const PendingRecovery recovery = *pending;
        switch (*request.decision) {
            case Decision::add: {
                // Matches the status, which leaves add out of the decisions for this kind.
                if (recovery.kind == PendingRecovery::Kind::microphoneOnly)
                    throw AIToolError(
                        "Only the microphone audio of that recording survived, so it cannot go on the timeline as a "
                        "recording. Use keep (then add_clips the audio file if wanted) or discard.");
                // It lands where the user's own answer would put it; the answer counts that project's clips.
                if (VideoEditProject* main = recorder.recoveryProject(); main && main != &project)
                    throw AIToolError(notOnThisProject(services, *main));
                // Both refusals above come before this call, so they leave the recovery pending
                // and the AI can still choose another decision. When the recorder names no
                // recovery project, the check passes and the call goes on.
                const auto result = recorder.resolvePendingRecovery(
                    RecoveryDecision::addToTimeline, AIScreenRecordingTool::landing(project, services, context));
                if (!result) throw AIToolError(noticeOr(project, "The recovered recording was not added to the timeline."));
                JSONValue::Object detail = keptDetail(*result, services, context);
                detail["decision"] = "add";
                // Made after the recording has landed, so that the state the short ids are drawn
                // from already holds the new clips.
                const AIShortIDs ids(project.state());
                JSONValue::Array clips;
                // The clips of this recording are known by their link group, which equals the
                // session id in the manifest. If none matches, clip_ids is an empty array and the
                // call still succeeds.
                for (const EditClip& clip : project.state().allClips())
                    if (clip.linkGroup == recovery.manifest.sessionID) clips.emplace_back(ids.shortID(clip.id));
                detail["clip_ids"] = JSONValue(std::move(clips));
                detail["next_step"] = "It is on the timeline (one undo step); check it with look.";
                return AIToolResult::ok(JSONValue(std::move(detail)), true);
            }
            case Decision::keep: {
                // Keep passes the standard landing, not one built from this call's project,
                // because the file is saved without being placed on the timeline.
                const auto result = recorder.resolvePendingRecovery(RecoveryDecision::keepFile,
                                                                    ScreenRecordingLanding::standard());
                if (!result) throw AIToolError(noticeOr(project, "The recovered recording could not be saved."));
                return AIToolResult::ok(JSONValue(keptDetail(*result, services, context)));
            }
            case Decision::discard: {
                // The same test decides whether the status offers discard, so the two must stay in
                // step.
                if (!recovery.isDiscardable())
                    throw AIToolError("That recording is already saved as " + shown(recovery.result.mainURL) +
                                      ", so discard does not delete it. If the user wants it gone, use manage_files to "
                                      "move it to the Trash.");
                // The order matters from here: collect the files, ask, move them, and tell the
                // recorder last. If a move fails halfway, the recovery is still pending, and a
                // repeated discard skips the files already moved because they are no longer on
                // disk.
                const std::vector<fs::path> files = leftoverFiles(recovery);
                const std::string label =
                    "the unfinished screen recording " + fs::path(recoveredFileURL(recovery)).filename().string();
                // A question ends this call with nothing moved and the recovery still pending. The
                // next call runs the whole branch again, with the list of files read afresh.
                if (auto question =
                        AIFileOperations::confirmTrash(files, arguments, label, services.access, services.confirmations))
                    return *question;
                JSONValue::Array inTrash;
                for (const fs::path& file : files) {
                    std::optional<fs::path> landed;
                    // A returned text means failure and is quoted in the error. `landed` is an
                    // output that may stay empty even on success, in which case the answer gives
                    // the file's plain name below.
                    if (const auto failure = moveToTrash(file, landed))
                        throw AIToolError("Orvik could not move " + file.filename().string() + " to the Trash: " +
                                          *failure);
                    inTrash.emplace_back(landed ? landed->string() : file.filename().string());
                }
                // Reached after every file in the list was moved; earlier, a failed move would
                // leave files on disk with no pending recovery to offer them.
                recorder.resolvePendingRecovery(RecoveryDecision::discard, ScreenRecordingLanding::standard());
                return AIToolResult::ok(JSONValue::object(
                    {{"decision", "discard"},
                     {"in_trash", JSONValue(std::move(inTrash))},
                     {"note", "The leftover files are in the Trash; the user can put them back. File changes are not "
                              "undone by undo."}}));
            }
        }
    }

    if (recorder.pendingPartial()) {
        switch (*request.decision) {
            case Decision::add: {
                // Adding a partial runs through a job like a new recording does, here with no
                // duration and not as a drag. Its record is registered on creation, so the AI gets
                // an id to follow.
                auto job = create(services, project, context, "a recording that was cut short", std::nullopt, false);
                services.current = job;
                // The job has to be current and the session's observer before
                // resolvePartial(true), which carries the session on to its end; adopted later,
                // the job could miss the outcome and stay unfinished.
                recorder.adoptSession(AIScreenRecordingTool::landing(project, services, context), job);
                recorder.resolvePartial(true);
                // The answer is the job's record as it stands now: the final status if the outcome
                // has already arrived, else the running one.
                return AIToolResult::ok(job->job()->statusJSON());
            }
            case Decision::keep: {
                // The path is read before resolvePartial(false), since settling the partial may
                // clear it.
                const auto& partial = recorder.pendingPartial();
                const std::string file = partial ? shown(partial->mainURL) : std::string();
                recorder.resolvePartial(false);
                return AIToolResult::ok(JSONValue::object(
                    {{"decision", "keep"},
                     {"file", file},
                     {"next_step", "Only the file was kept; add_clips it when you need it."}}));
            }
            case Decision::discard:
                // A partial is already a finished file, and the status accordingly lists just add
                // and keep for it.
                throw AIToolError(
                    "That recording is already saved as a file, so discard does not delete it. If the user wants it "
                    "gone, use manage_files to move it to the Trash.");
        }
    }
    throw AIToolError("There is no unfinished screen recording to resolve.");
}

std::optional<JSONValue::Object> AIScreenRecordingJob::unfinishedRecordingStatus(
    const AIScreenRecordingServices& services, const std::optional<AICallContext>& context) {
    const ScreenRecordingCoordinator& recorder = services.recorder;
    const auto& recovery = recorder.pendingRecovery();
    const auto& partial = recorder.pendingPartial();
    if (!recovery && !partial) return std::nullopt;

    JSONValue::Object status;
    // Points into the recorder's own recovery or partial and is used within this call, while
    // nothing here changes the recorder.
    const ScreenRecordingResult* result = nullptr;
    std::string file;
    // With both pending, the recovery is the one described, as resolve settles it first.
    if (recovery) {
        const bool microphoneOnly = recovery->kind == PendingRecovery::Kind::microphoneOnly;
        status["kind"] = microphoneOnly ? "microphone_only" : "unfinished_recording";
        JSONValue::Array decisions;
        if (!microphoneOnly) decisions.emplace_back("add");
        decisions.emplace_back("keep");
        // The list mirrors the refusals in resolve: a microphone-only recovery gets no add, and
        // one that is not discardable gets no discard. For instance, a microphone-only recovery
        // that may be discarded lists keep and discard.
        if (recovery->isDiscardable()) decisions.emplace_back("discard");
        status["decisions"] = JSONValue(std::move(decisions));
        // This key appears with the value false or not at all; its absence means that no commit is
        // outstanding.
        if (recovery->needsCommit) status["saved"] = false;
        result = &recovery->result;
        file = recoveredFileURL(*recovery);
    } else {
        status["kind"] = "incomplete";
        status["decisions"] = JSONValue(JSONValue::Array{JSONValue("add"), JSONValue("keep")});
        result = &*partial;
        file = partial->mainURL;
    }
    status["file"] = services.workspace.displayPath(file, context);
    // Rounded to milliseconds: 12.34567 becomes 12345.67, then 12346, then 12.346. A duration of
    // zero or less is left out.
    if (result->duration > 0) status["duration"] = std::round(result->duration * 1000.0) / 1000.0;
    if (result->partialReason) status["reason"] = *result->partialReason;
    status["next_step"] = "Ask the user, then record_screen action=resolve decision=one of decisions.";
    return status;
}

// Returning normally means the recorder is free. The tests go from what runs now, through a start
// on its way and a pending recovery, to a record on disk, so the message names the most immediate
// obstacle.
void AIScreenRecordingJob::ensureRecorderIsFree(AIScreenRecordingServices& services,
                                                const std::optional<AICallContext>& context) {
    ScreenRecordingCoordinator& recorder = services.recorder;
    const Kind kind = recorder.state().kind();
    if (kind == Kind::partialRecovery) throw AIToolError(joinedDecisionPrompt(services, context));
    if (kind != Kind::idle && kind != Kind::finished && kind != Kind::failed) {
        // The job id is given when the current job really follows this session. Otherwise the
        // recording is not this job's, and naming it would send the AI to the wrong job.
        if (services.current && services.current->isObserver())
            throw AIToolError("A screen recording is already running (job " + services.current->job()->id +
                              "); stop it with record_screen action=stop first.");
        throw AIToolError(
            "A screen recording is being set up or running in Orvik right now. Wait for it to finish, or stop it with "
            "record_screen action=stop if the user asks.");
    }
    // A start still on its way to the recorder (its launch queued, or the microphone being asked
    // about) holds it as a running one does: a second start would take its place as the job
    // followed, and the first, followed by nobody, would never stop after its duration.
    if (services.current && services.current->isRunning() && !services.current->startedAt())
        throw AIToolError("A screen recording is already running (job " + services.current->job()->id +
                          "); stop it with record_screen action=stop first.");
    if (recorder.pendingRecovery()) throw AIToolError(joinedDecisionPrompt(services, context));
    // No pending recovery and no record on disk: a new recording has nothing to overwrite.
    if (!recorder.store().fileExists()) return;
    // A record on disk that nothing offers yet: look at it again.
    recorder.setHasAttemptedRecovery(false);
    // The second look has three ends. A recovery is now pending and its decision is asked for; the
    // record is gone and the start may go on; or the record is still there with nothing to offer,
    // and the start is refused so that it is not overwritten.
    recorder.checkForPendingRecovery();
    if (recorder.pendingRecovery()) throw AIToolError(joinedDecisionPrompt(services, context));
    if (!recorder.store().fileExists()) return;
    throw AIToolError(
        "Orvik still holds the record of an earlier screen recording it could not settle (its files may be on a disk "
        "that is not connected, or the record is damaged: " +
        recorder.store().fileURL() + "), so it will not start a new recording over it. Tell the user.");
}

}  // namespace tavlen
