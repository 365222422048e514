// Unfinished recordings for the AI: a recording cut short, and the files a killed recording
// left behind (made on disk as the recorder leaves them: hidden ".partial" files beside the
// final names and the manifest of their session), settled by add, keep or discard, the Trash
// only with the user's consent; their "leftover" status, and the guard of a new start.
#include "Tavlen/tests/ai/recording/AIRecordingTestFixture.h"

#include "Tavlen/ai/recording/AIScreenRecordingRequest.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "model/timeline/TimelineState.h"

#include <QByteArray>

#include <fstream>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace tavlen::testing;
using Decision = AIScreenRecordingRequest::Decision;
using Stage = ScreenRecordingManifest::CommitStage;

// A test usually starts with leaveKilledRecording() or leaveCutShortRecording(), settles the
// result through resolve(), and reads the wording through refusal(), guardRefusal() and
// leftover(). The two starts differ in where the recording lives: a killed one is only files and a
// manifest, which the recorder must still find, while a cut-short one is already the state of the
// running recorder.
class AIUnfinishedRecordingsTest : public AIRecordingTest {
protected:
    void SetUp() override {
        AIRecordingTest::SetUp();
        // The Trash of this test alone: the home trash, on the same file system as the files.
        savedHome = qgetenv("HOME");
        // For a variable that is not set, qgetenv gives a null QByteArray, which differs from one
        // that is set but empty. TearDown() needs that difference.
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.path().toUtf8());
        // The freedesktop home trash lies under this variable, so trash() below is derived from
        // the same folder. Change the two together.
        qputenv("XDG_DATA_HOME", dir.filePath("home-data").toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        // Putting back an empty value would leave the variable set where it was absent before, for
        // whatever runs next in this process.
        if (savedData.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", savedData);
        AIRecordingTest::TearDown();
    }

    // Asked of the request class and not spelled out, so the expected microphone name follows the
    // naming rule the recorder uses.
    std::string micFinal() const { return ScreenRecordingRequest::defaultMicrophoneURL(output()); }
    // The home trash keeps the moved files in its "files" folder, so this path plus a file's name
    // is where a discarded file must turn up.
    std::string trash() const { return dir.filePath("home-data").toStdString() + "/Trash/files"; }

    // A recording killed while it wrote: its movie and microphone under their temporary names
    // and the manifest at stage "writing". `movieUsable` false: the movie cannot be read back.
    void leaveKilledRecording(bool movieUsable = true, Stage stage = Stage::writing) {
        // The ID goes into both temporary names, and AddLands... later finds the recovered clips
        // by it, as their link group.
        killed.sessionID = platform::Uuid::random();
        killed.startedAt = std::chrono::system_clock::now();
        killed.stage = stage;
        killed.mainFinalPath = output();
        killed.mainTemporaryPath = ScreenRecordingRequest::temporaryPath(output(), killed.sessionID);
        killed.micFinalPath = micFinal();
        killed.micTemporaryPath = ScreenRecordingRequest::temporaryPath(micFinal(), killed.sessionID);
        // Only at allCommitted do the bytes lie under the final names; for another stage they go
        // under the temporary ones. The manifest names both places either way, so its stage is
        // what tells them apart.
        const bool committed = stage == Stage::allCommitted;
        const std::string movie = committed ? killed.mainFinalPath : killed.mainTemporaryPath;
        const std::string mic = committed ? *killed.micFinalPath : *killed.micTemporaryPath;
        // Each unnamed stream is closed at the end of its statement, so both files are complete on
        // disk before the manifest is written. The bytes are no real media: length and readability
        // come from the machine's tables below.
        std::ofstream(movie) << "movie bytes";
        std::ofstream(mic) << "microphone bytes";
        // The machine's probes read what the files hold, at either name.
        for (const std::string& path : {killed.mainTemporaryPath, killed.mainFinalPath}) {
            // Both names are entered because keep and add move the file, and it may be probed
            // before or after the move.
            m.files.insert(path);
            if (movieUsable) m.media[path] = FakeMachine::writtenMovie();
        }
        for (const std::string& path : {*killed.micTemporaryPath, *killed.micFinalPath}) {
            m.files.insert(path);
            // Filled in whatever movieUsable says. That is how a recording with a readable
            // microphone and an unreadable movie comes about.
            m.audio[path] = 4.0;
        }
        // The record goes straight to the store and the recorder is not told. It learns of it
        // through checkForPendingRecovery() or through the start guard.
        recorder->store().persist(killed);
    }
    // With the default empty arguments there is no confirm_token, so a discard that needs consent
    // comes back as a question and not as an error. Refusals leave here as AIToolError; refusal()
    // turns them into text.
    AIToolResult resolve(Decision decision, JSONValue arguments = JSONValue::object({})) {
        AIScreenRecordingRequest request;
        request.action = AIScreenRecordingRequest::Action::resolve;
        request.decision = decision;
        return AIScreenRecordingJob::resolve(*services, request, AIToolArguments{std::move(arguments)}, *project,
                                             context);
    }
    // When nothing is refused, the decision has really been carried out, and the fixed text
    // returned makes the comparison fail readably. Use it only where a refusal is expected.
    std::string refusal(Decision decision) {
        try {
            resolve(decision);
        } catch (const AIToolError& error) {
            return error.what();
        }
        return "(no refusal)";
    }
    // Not a plain query: the guard may itself look for a killed recording and leave it pending in
    // the recorder, as the first test shows.
    std::string guardRefusal() {
        try {
            AIScreenRecordingJob::ensureRecorderIsFree(*services, context);
        } catch (const AIToolError& error) {
            return error.what();
        }
        return "(free)";
    }
    // Gives a null JSON value when there is nothing to report, so objectValue() on it is empty.
    JSONValue leftover() {
        const auto status = AIScreenRecordingJob::unfinishedRecordingStatus(*services, context);
        return status ? JSONValue(*status) : JSONValue();
    }
    // A user's recording whose stream stopped by itself: cut short, waiting for the decision.
    void leaveCutShortRecording() {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and fails further down as well.
        ScreenRecordingSession s;
        s.countdownSeconds = 0;
        ASSERT_TRUE(recorder->begin(std::move(s)));
        recorder->start(options(), *project);
        ASSERT_EQ(recorder->state().kind(), Kind::recording);
        // The stop must carry the ID of the running session, so it is read from the recorder's
        // request while the recording is still on.
        m.streamStopped(recorder->request()->sessionID, "The display went away.");
        drain();
        ASSERT_EQ(recorder->state().kind(), Kind::partialRecovery);
        ASSERT_TRUE(recorder->pendingPartial());
    }

    // A copy of what was persisted, filled only by leaveKilledRecording(). The tests take the
    // temporary names and the session ID from it after the recorder has moved or removed the
    // files.
    ScreenRecordingManifest killed;
    QByteArray savedHome, savedData;
};

// The wording when discard is on offer. Recordings that are already saved get a sentence without
// discard, written out in their own tests.
const char* const kSalvagePrompt =
    "A screen recording is waiting for a decision (%s). Ask the user whether to add it to the timeline or keep only "
    "the file, or discard it; then call record_screen action=resolve with that decision. A new recording can start "
    "after that.";

// Replaces the first "%s" only, with no printf formatting, so a percent sign in the value does no
// harm: "(%s)" with "/a/50%.mov" gives "(/a/50%.mov)". A pattern without "%s" makes replace()
// throw std::out_of_range.
std::string filled(const char* pattern, const std::string& value) {
    std::string text(pattern);
    return text.replace(text.find("%s"), 2, value);
}

TEST_F(AIUnfinishedRecordingsTest, AKilledRecordingBlocksTheStartAndShowsAsALeftover) {
    leaveKilledRecording();
    EXPECT_FALSE(recorder->pendingRecovery());  // nothing offered yet: the guard looks again
    // This first call does the looking: before it no recovery is pending, after it one is, and the
    // refusal already names the final path and not the hidden temporary one.
    EXPECT_EQ(guardRefusal(), filled(kSalvagePrompt, output()));
    ASSERT_TRUE(recorder->pendingRecovery());
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);
    EXPECT_EQ(guardRefusal(), filled(kSalvagePrompt, output()));  // the same, now from the offer

    // The whole object is compared, so a member added to the status breaks this test. "saved" is
    // false because the manifest was left at stage "writing".
    EXPECT_EQ(leftover(), JSONValue::object({{"kind", "unfinished_recording"},
                                             {"decisions", JSONValue::array({"add", "keep", "discard"})},
                                             {"saved", false},
                                             {"file", output()},
                                             {"duration", 4.0},
                                             {"reason", "Orvik quit while this recording was still being written."},
                                             {"next_step", "Ask the user, then record_screen action=resolve "
                                                           "decision=one of decisions."}}));
    // A path inside the folder the AI opened is shown relative to it.
    workspace.open(outFolder(), context);
    EXPECT_EQ(textAt(leftover(), "file"), "Talk.mov");
}

// Discard takes two calls: the first changes nothing and returns a question with a token, the
// second repeats the decision with that token and does the work.
TEST_F(AIUnfinishedRecordingsTest, DiscardAsksForConsentFirstThenMovesTheLeftoversToTheTrash) {
    leaveKilledRecording();
    recorder->checkForPendingRecovery();
    ASSERT_TRUE(recorder->pendingRecovery());

    const AIToolResult asked = resolve(Decision::discard);
    EXPECT_EQ(textAt(asked.payload, "status"), "needs_confirmation");
    EXPECT_EQ(textAt(asked.payload, "question"),
              "Orvik will move the unfinished screen recording Talk.mov (" + fs::path(killed.mainTemporaryPath).filename().string() +
                  ", " + fs::path(*killed.micTemporaryPath).filename().string() + ") to the Trash. Go ahead?");
    EXPECT_TRUE(recorder->pendingRecovery());  // nothing happened yet
    EXPECT_TRUE(fs::exists(killed.mainTemporaryPath));
    const auto token = textAt(asked.payload, "confirm_token");
    ASSERT_TRUE(token);

    // The token is the only difference from the first call; access is still the same.
    const AIToolResult done = resolve(Decision::discard, JSONValue::object({{"confirm_token", *token}}));
    EXPECT_FALSE(done.isError);
    EXPECT_EQ(textAt(done.payload, "decision"), "discard");
    EXPECT_EQ(textAt(done.payload, "note"),
              "The leftover files are in the Trash; the user can put them back. File changes are not undone by undo.");
    // The movie comes before the microphone, and both keep their temporary file names in the
    // Trash.
    const JSONValue::Array expected{JSONValue(trash() + "/" + fs::path(killed.mainTemporaryPath).filename().string()),
                                    JSONValue(trash() + "/" + fs::path(*killed.micTemporaryPath).filename().string())};
    EXPECT_EQ(memberAt(done.payload, "in_trash"), JSONValue(expected));
    for (const JSONValue& file : expected) EXPECT_TRUE(fs::exists(*file.stringValue()));
    EXPECT_FALSE(fs::exists(killed.mainTemporaryPath));
    EXPECT_FALSE(fs::exists(*killed.micTemporaryPath));
    EXPECT_FALSE(recorder->pendingRecovery());
    // The record has to go along with the files. If it stayed, the guard would find it again and
    // refuse the next start.
    EXPECT_FALSE(recorder->store().fileExists());
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_EQ(guardRefusal(), "(free)");
    EXPECT_EQ(refusal(Decision::discard), "There is no unfinished screen recording to resolve.");
}

TEST_F(AIUnfinishedRecordingsTest, DiscardGoesAheadWithoutAQuestionInFullAccessEvenWithNoFilesLeft) {
    leaveKilledRecording();
    recorder->checkForPendingRecovery();
    ASSERT_TRUE(recorder->pendingRecovery());
    // Removed only after the recovery was offered, so the offer stands while its files are gone.
    fs::remove(killed.mainTemporaryPath);
    fs::remove(*killed.micTemporaryPath);
    // Without consent, even the Trash of nothing is asked about.
    EXPECT_EQ(textAt(resolve(Decision::discard).payload, "status"), "needs_confirmation");
    access.setMode(AIAccessMode::full);
    const AIToolResult done = resolve(Decision::discard);
    // An empty list, not a missing member: the discard succeeded and had nothing to move. The
    // record is cleared all the same.
    EXPECT_EQ(memberAt(done.payload, "in_trash"), JSONValue(JSONValue::Array{}));
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_FALSE(recorder->store().fileExists());
}

// Keep settles the recovery on disk alone: both files get their final names, the timeline stays
// empty and changedProject is false.
TEST_F(AIUnfinishedRecordingsTest, KeepMovesTheFilesToTheirFinalNames) {
    leaveKilledRecording();
    recorder->checkForPendingRecovery();
    const AIToolResult kept = resolve(Decision::keep);
    EXPECT_FALSE(kept.changedProject);
    EXPECT_EQ(kept.payload, JSONValue::object({{"decision", "keep"},
                                               {"file", output()},
                                               {"microphone_file", micFinal()},
                                               {"next_step", "Only the file was kept (not on the timeline); add_clips "
                                                             "it when you need it."}}));
    EXPECT_TRUE(fs::exists(output()));
    EXPECT_TRUE(fs::exists(micFinal()));
    EXPECT_FALSE(fs::exists(killed.mainTemporaryPath));
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_TRUE(project->state().allClips().empty());
}

TEST_F(AIUnfinishedRecordingsTest, AddLandsTheRecoveredRecordingAsOneUndoStepAndNamesEveryClipOfIt) {
    leaveKilledRecording();
    recorder->checkForPendingRecovery();
    const AIToolResult added = resolve(Decision::add);
    EXPECT_TRUE(added.changedProject);
    EXPECT_EQ(textAt(added.payload, "decision"), "add");
    EXPECT_EQ(textAt(added.payload, "next_step"), "It is on the timeline (one undo step); check it with look.");
    // Built after the add, since the short IDs are taken from the state that already holds the new
    // clips.
    const AIShortIDs ids(project->state());
    JSONValue::Array clips;
    for (const EditClip& clip : project->state().allClips())
        if (clip.linkGroup == killed.sessionID) clips.emplace_back(ids.shortID(clip.id));
    EXPECT_EQ(clips.size(), 2u);  // the video and the microphone alike
    // Compared as an array, so the answer must list the clips in the order allClips() gives them.
    EXPECT_EQ(memberAt(added.payload, "clip_ids"), JSONValue(clips));
    project->undo();
    EXPECT_TRUE(project->state().allClips().empty());
    // An empty undo stack after a single undo is the proof that video and microphone landed
    // together in one step.
    EXPECT_FALSE(project->canUndo());
}

TEST_F(AIUnfinishedRecordingsTest, ARecordingAlreadySavedCannotBeDiscarded) {
    // At this stage the files already have their final names and only the decision is open, so
    // discard would hit a finished recording.
    leaveKilledRecording(true, Stage::allCommitted);
    recorder->checkForPendingRecovery();
    ASSERT_TRUE(recorder->pendingRecovery());
    EXPECT_EQ(memberAt(leftover(), "decisions"), JSONValue::array({"add", "keep"}));
    // The member is left out here, whereas a recording killed while writing reports it as false.
    EXPECT_FALSE(leftover()["saved"]);
    EXPECT_EQ(guardRefusal(),
              "A screen recording is waiting for a decision (" + output() +
                  "). Ask the user whether to add it to the timeline or keep only the file; then call record_screen "
                  "action=resolve with that decision. A new recording can start after that.");
    EXPECT_EQ(refusal(Decision::discard),
              "That recording is already saved as " + output() +
                  ", so discard does not delete it. If the user wants it gone, use manage_files to move it to the Trash.");
    EXPECT_TRUE(fs::exists(output()));
    // The refusal settles nothing: the file and the offer both remain, so add or keep can still
    // follow.
    EXPECT_TRUE(recorder->pendingRecovery());
}

TEST_F(AIUnfinishedRecordingsTest, OnlyTheMicrophoneSurvived) {
    // The movie file exists but cannot be read back, while the microphone has its 4.0 seconds.
    leaveKilledRecording(false);
    recorder->checkForPendingRecovery();
    ASSERT_TRUE(recorder->pendingRecovery());
    ASSERT_EQ(recorder->pendingRecovery()->kind, PendingRecovery::Kind::microphoneOnly);
    const JSONValue status = leftover();
    EXPECT_EQ(textAt(status, "kind"), "microphone_only");
    EXPECT_EQ(memberAt(status, "decisions"), JSONValue::array({"keep", "discard"}));
    EXPECT_EQ(textAt(status, "file"), micFinal());
    // Add is refused without using up the recovery, which is why the keep below still finds it.
    EXPECT_EQ(refusal(Decision::add),
              "Only the microphone audio of that recording survived, so it cannot go on the timeline as a recording. "
              "Use keep (then add_clips the audio file if wanted) or discard.");
    const AIToolResult kept = resolve(Decision::keep);
    // The audio takes the place of the main file in "file", and there is no separate
    // "microphone_file" member.
    EXPECT_EQ(textAt(kept.payload, "file"), micFinal());
    EXPECT_FALSE(kept.payload["microphone_file"]);
    EXPECT_TRUE(fs::exists(micFinal()));
}

TEST_F(AIUnfinishedRecordingsTest, ARecoveryComesBeforeARecordingCutShort) {
    // The only unfinished recording here is the one cut short. Its kind is "incomplete", its
    // reason is the text passed to streamStopped(), and there is no "saved" member.
    leaveCutShortRecording();
    EXPECT_EQ(leftover(), JSONValue::object({{"kind", "incomplete"},
                                             {"decisions", JSONValue::array({"add", "keep"})},
                                             {"file", output()},
                                             {"duration", 4.0},
                                             {"reason", "The display went away."},
                                             {"next_step", "Ask the user, then record_screen action=resolve "
                                                           "decision=one of decisions."}}));
    // Worded apart from the refusal for a recovered recording: no path is named here.
    EXPECT_EQ(refusal(Decision::discard),
              "That recording is already saved as a file, so discard does not delete it. If the user wants it gone, "
              "use manage_files to move it to the Trash.");
    EXPECT_EQ(guardRefusal(),
              "A screen recording is waiting for a decision (" + output() +
                  "). Ask the user whether to add it to the timeline or keep only the file; then call record_screen "
                  "action=resolve with that decision. A new recording can start after that.");
}

// Unlike the keep of a killed recording, nothing is said of a microphone file, and the recorder
// goes back to idle.
TEST_F(AIUnfinishedRecordingsTest, KeepingARecordingCutShortKeepsItsFileOnly) {
    leaveCutShortRecording();
    const AIToolResult kept = resolve(Decision::keep);
    EXPECT_EQ(kept.payload, JSONValue::object({{"decision", "keep"},
                                               {"file", output()},
                                               {"next_step", "Only the file was kept; add_clips it when you need it."}}));
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_TRUE(project->state().allClips().empty());
}

TEST_F(AIUnfinishedRecordingsTest, AddingARecordingCutShortMakesAJobThatFollowsTheLanding) {
    leaveCutShortRecording();
    // Takes the first job number, so the "-2" expected below shows that numbers run on across
    // kinds of jobs.
    jobs.registerJob(AIJobs::Kind::exportVideo, context, {});
    const AIToolResult answer = resolve(Decision::add);
    // Add only starts the job at this point. The clip lands during drain(), so the answer cannot
    // yet claim a changed project.
    EXPECT_FALSE(answer.changedProject);
    ASSERT_TRUE(services->current);
    EXPECT_EQ(services->current->sourceDescription(), "a recording that was cut short");
    EXPECT_EQ(textAt(answer.payload, "job_id"), "screen_recording-2");
    drain();
    const auto& job = *services->current->job();
    EXPECT_EQ(job.status, AIJobs::Status::done);
    EXPECT_EQ(job.message, "Recorded 4.0 s and added it to the timeline.");
    // The job ends as done even though the recording was cut short; the reason travels in its
    // detail.
    EXPECT_EQ(textAt(*job.detail, "incomplete"), "The display went away.");
    EXPECT_EQ(project->state().allClips().size(), 1u);
    project->undo();
    EXPECT_TRUE(project->state().allClips().empty());
}

TEST_F(AIUnfinishedRecordingsTest, NothingToResolve) {
    EXPECT_EQ(refusal(Decision::add), "There is no unfinished screen recording to resolve.");
    AIScreenRecordingRequest request;
    request.action = AIScreenRecordingRequest::Action::resolve;
    // The missing decision is reported even though nothing is waiting, so that check comes before
    // the search for a recording.
    try {
        AIScreenRecordingJob::resolve(*services, request, AIToolArguments{JSONValue::object({})}, *project, context);
        ADD_FAILURE();
    } catch (const AIToolError& error) {
        EXPECT_STREQ(error.what(), "resolve needs decision: add, keep or discard.");
    }
    EXPECT_FALSE(leftover().objectValue());
}

TEST_F(AIUnfinishedRecordingsTest, TheStartGuardByTheRecordersState) {
    // Idle with no record on disk: free, without looking for a recovery again.
    recorder->setHasAttemptedRecovery(true);
    EXPECT_EQ(guardRefusal(), "(free)");
    EXPECT_TRUE(recorder->hasAttemptedRecovery());

    // The AI's own recording counts down: its job is named.
    const auto job = makeJob();
    // Begun through a job, so the guard can name the ID to stop. The user's recording further down
    // has no job and gets the other sentence.
    recordFor(job, 3);
    EXPECT_EQ(guardRefusal(), "A screen recording is already running (job " + job->job()->id +
                                  "); stop it with record_screen action=stop first.");
    // Each case ends its recording, otherwise the next one would meet the refusal of the case
    // before.
    recorder->stopOrCancel();

    // The user's own recording.
    ScreenRecordingSession s;
    s.countdownSeconds = 0;
    ASSERT_TRUE(recorder->begin(std::move(s)));
    recorder->start(options(), *project);
    EXPECT_EQ(guardRefusal(),
              "A screen recording is being set up or running in Orvik right now. Wait for it to finish, or stop it "
              "with record_screen action=stop if the user asks.");
    recorder->stopOrCancel();
    drain();
    ASSERT_EQ(recorder->state().kind(), Kind::idle);
}

TEST_F(AIUnfinishedRecordingsTest, ARecordThatCannotBeSettledRefusesTheStart) {
    // An ofstream creates no folders and fails silently, so the folder must exist before the
    // damaged record is written.
    fs::create_directories(fs::path(recorder->store().fileURL()).parent_path());
    std::ofstream(recorder->store().fileURL()) << "{ not a manifest";
    EXPECT_EQ(guardRefusal(),
              "Orvik still holds the record of an earlier screen recording it could not settle (its files may be on a "
              "disk that is not connected, or the record is damaged: " +
                  recorder->store().fileURL() + "), so it will not start a new recording over it. Tell the user.");
    // The record outlives the refusal: a start that cleared it would lose the only trace of the
    // earlier files.
    EXPECT_TRUE(recorder->store().fileExists());
}

}  // namespace
}  // namespace tavlen
