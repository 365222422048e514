// The insertion at the end of a voice-over run, driven step by step on a worker thread: once
// across crashes and resumes by the identities saved before the undo step, refused when only
// some of them are on the timeline, one undo step for every clip and subtitle, the record's
// writes before and after it (judged on disk by jq), and the local voice that takes over when
// the cloud cannot start.
#include "Tavlen/tests/ai/cloud/voice/VoiceoverRunTestSupport.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"

namespace tavlen::testing {
namespace {

using Stage = PellamVoiceCheckpoint::Stage;

// Keeps the order of the ids, so a comparison against the record checks line order as well as
// membership.
std::vector<std::string> idTexts(const std::vector<platform::Uuid>& ids) {
    std::vector<std::string> texts;
    for (const platform::Uuid& id : ids) texts.push_back(id.toString());
    return texts;
}

// Builds a JSON array without spaces, as jq prints it in compact form: ids a and b give ["a","b"],
// and no ids give []. The texts are not escaped, which is enough for UUID texts but not for ones
// holding quotes or backslashes.
std::string jqList(const std::vector<std::string>& texts) {
    std::string list = "[";
    // The list starts as a lone bracket, so a size above 1 means an element is already there and a
    // comma is due.
    for (const std::string& text : texts) list += (list.size() > 1 ? "," : "") + ("\"" + text + "\"");
    return list + "]";
}

// Adds to the shared run fixture the steps for putting a record and a timeline into the state a
// stopped run leaves: insert once, wind the record back, take a clip away. The tests then build a
// second run on that state and compare the timeline, the job and the file on disk.
class PellamVoiceoverInsertionTest : public VoiceoverRunTest {
protected:
    // The step ended with the record's save failing, in that error's own stage.
    static void expectTheSavesError(const std::exception_ptr& error) {
        // Rethrowing a null exception_ptr is undefined, so a step that ended without an error must
        // stop here. The assertion leaves only this helper; the calling test carries on with its
        // own checks.
        ASSERT_TRUE(error);
        try {
            // An exception_ptr shows neither type nor members, so the error has to be thrown again
            // to read its stage.
            std::rethrow_exception(error);
        } catch (const PellamVoiceProcessingError& e) {
            EXPECT_EQ(e.stage, Stage::checkpoint);
        } catch (...) {
            // Another type of error would mean the step failed somewhere other than in the save,
            // so its text is reported instead of being let out of the helper.
            ADD_FAILURE() << "not the save's error: " << messageOf(error);
        }
    }

    // A first run's insertion of three lines; the ids its clips got.
    std::vector<platform::Uuid> insertOnce(PellamVoiceCheckpoint& value) {
        const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
        auto run = runOf(value);
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. Callers check the number of ids themselves.
        EXPECT_FALSE(error) << messageOf(error);
        EXPECT_EQ(job_->status, AIJobs::Status::done);
        // The ids are read from the timeline and not from the record, so a caller can hold one
        // against the other.
        return audioClipIDs();
    }

    // The record as a run that stopped right after placing the clips left it: every landing id
    // saved, `applied` not.
    PellamVoiceCheckpoint savedWithoutApplied() {
        // Loaded from disk because the run saved its landing ids there; the caller's own value may
        // not have them.
        PellamVoiceCheckpoint value = PellamVoiceCheckpoint::load(recoveryFile_);
        // Both the answer and the project path are cleared, since both are recorded only after the
        // clips are placed. The landing ids stay, and a resume decides by them.
        value.applied.reset();
        value.projectPath.reset();
        value.write(recoveryFile_);
        return value;
    }

    void removeAudioClip(const platform::Uuid& id) {
        // The caller knows only the id, so every audio lane is searched. Each lane's clips are
        // copied, filtered and set back; a lane without the clip gets the same clips again.
        project().mutate([&](TimelineState& state) {
            for (std::size_t lane = 0; lane < state.audioTracks.size(); ++lane) {
                const TrackSlot slot = TrackSlot::audio(static_cast<int>(lane));
                std::vector<EditClip> clips = state.clips(slot);
                std::erase_if(clips, [&](const EditClip& clip) { return clip.id == id; });
                state.setClips(std::move(clips), slot);
            }
        });
    }
};

TEST_F(PellamVoiceoverInsertionTest, AResumeAfterTheLandingSaveImportsOnceWithTheSavedIdsAsOneUndoStep) {
    // The crash came between the landing-id save and the undo step: the ids are on disk, the
    // timeline holds none of them.
    PellamVoiceCheckpoint value = checkpoint();
    const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
    // The ids are made up here, so finding them on the timeline later proves that the run took
    // them from the record and did not make its own.
    value.landingIDs = {platform::Uuid::random(), platform::Uuid::random(), platform::Uuid::random()};
    value.write(recoveryFile_);
    const std::size_t lanes = project().state().audioTracks.size();
    // Taken before the run, so that the later difference of exactly one shows three clips and
    // three subtitle cues landing as a single change.
    const int changes = rounds.round(projectID()).changeCount();

    // The run gets what was read back from the file, not the value in memory, just as a fresh
    // start after a crash would.
    auto run = runOf(PellamVoiceCheckpoint::load(recoveryFile_));
    const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
    ASSERT_FALSE(error) << messageOf(error);

    EXPECT_EQ(audioClipIDs(), value.landingIDs) << "the new clips carry exactly the saved identities, in line order";
    // The three clips share one new audio lane, and the undo below must take that lane away again.
    EXPECT_EQ(project().state().audioTracks.size(), lanes + 1);
    const EditClip* first = project().state().clip(value.landingIDs[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->timelineStart, value.input.playhead, 1e-6) << "from the playhead the run began at";
    EXPECT_EQ(project().state().subtitleCues(false).size(), 3u);
    EXPECT_EQ(rounds.round(projectID()).changeCount(), changes + 1);

    EXPECT_EQ(job_->status, AIJobs::Status::done);
    EXPECT_EQ(job_->message, PellamVoiceoverRun::insertedText);
    EXPECT_EQ(jqOf(detail(*run), "[(.added|length), .project, .subtitles.added]"), "[3,\"" + projectID() + "\",3]");

    // On disk: the same ids, and the insertion's answer as `applied`.
    EXPECT_EQ(jq(recoveryFile_, ".landingIDs"), jqList(idTexts(value.landingIDs)));
    EXPECT_EQ(jq(recoveryFile_, "[(.applied.added|length), .applied.added[0].text]"),
              "[3,\"" + value.input.lines[0].text + "\"]");
    EXPECT_EQ(jq(recoveryFile_, "has(\"projectPath\")"), "false") << "a never-saved project has no path";

    // One undo step takes every clip and every subtitle piece.
    EXPECT_EQ(project().undoActionName(), "Edit Timeline");
    project().undo();
    EXPECT_TRUE(audioClipIDs().empty());
    EXPECT_TRUE(project().state().subtitleCues(false).empty());
    EXPECT_EQ(project().state().audioTracks.size(), lanes);
    for (const AISpeechSynthesis::Output& output : outputs) EXPECT_TRUE(fs::exists(output.url)) << "undo keeps the files";
}

TEST_F(PellamVoiceoverInsertionTest, AGestureOpenDuringTheInsertionIsClosedFirstAndTheVoiceoverIsStillOneStep) {
    PellamVoiceCheckpoint value = checkpoint(2);
    const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
    // The gesture must really change this setting, or the last check could not tell whether its
    // step survived: a limit of 1 becomes 2, and any other becomes 1.
    const int before = project().state().subtitleMaxLines;
    // The live edit is opened and deliberately not ended here, so the insertion itself has to
    // close it.
    project().beginLiveEdit();
    project().liveEdit([&](TimelineState& state) { state.subtitleMaxLines = before == 1 ? 2 : 1; });
    auto run = runOf(value);
    const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
    ASSERT_FALSE(error) << messageOf(error);

    EXPECT_FALSE(project().isInLiveEdit());
    EXPECT_EQ(audioClipIDs().size(), 2u);
    // Had the gesture and the insertion merged into one step, this single undo would also put the
    // line limit back to its earlier value.
    project().undo();
    EXPECT_TRUE(audioClipIDs().empty()) << "one undo takes the whole voice-over";
    EXPECT_TRUE(project().state().subtitleCues(false).empty());
    EXPECT_NE(project().state().subtitleMaxLines, before) << "and leaves the gesture's own step";
}

TEST_F(PellamVoiceoverInsertionTest, AResumeFindsTheSavedClipsAllOneOrNone) {
    struct Case {
        const char* name;
        std::function<void(const std::vector<platform::Uuid>&)> change;
        const char* thrown;              // nullptr: the job ends done with `message`
        const char* message;
        std::size_t clipsAfter;
        const char* applied;             // jq's ".applied" on disk afterwards
    };
    // Three clips are placed first. With 3 still found, the resume only records that they are
    // there; with 2 it refuses and leaves those 2; with 0 it places all three again under the
    // saved ids.
    const std::vector<Case> cases{
        {"every clip still there", [](const auto&) {}, nullptr, PellamVoiceoverRun::savedInsertionFoundText, 3,
         "{\"already_inserted\":true}"},
        {"one clip deleted", [this](const auto& ids) { removeAudioClip(ids[1]); },
         PellamVoiceoverRun::someAlreadyPresentText, nullptr, 2, "null"},
        {"every clip undone", [this](const auto&) { project().undo(); }, nullptr, PellamVoiceoverRun::insertedText,
         3, "3"},
    };
    // The cases share one project, so what an earlier case placed is undone first. Otherwise its
    // clips would be counted in this case too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (project().canUndo()) project().undo();
        PellamVoiceCheckpoint value = checkpoint();
        const std::vector<platform::Uuid> placed = insertOnce(value);
        ASSERT_EQ(placed.size(), 3u);
        const PellamVoiceCheckpoint stopped = savedWithoutApplied();
        // The cases mean something only if the record on disk names exactly the clips on the
        // timeline, in the same order.
        ASSERT_EQ(stopped.landingIDs, placed);
        c.change(placed);
        // Read after the timeline was changed and before the resume, so any later difference in
        // the file is the resume's doing.
        const std::string before = fileText(recoveryFile_);

        PellamVoiceCheckpoint resumed = PellamVoiceCheckpoint::load(recoveryFile_);
        const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(resumed);
        auto run = runOf(resumed);
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });

        if (c.thrown) {
            EXPECT_EQ(messageOf(error), c.thrown);
            EXPECT_EQ(fileText(recoveryFile_), before) << "a refusal leaves the record as it was";
            EXPECT_EQ(job_->status, AIJobs::Status::running) << "the run's failure report ends the job";
        } else {
            EXPECT_FALSE(error) << messageOf(error);
            EXPECT_EQ(job_->status, AIJobs::Status::done);
            EXPECT_EQ(job_->message, c.message);
        }
        const std::vector<platform::Uuid> now = audioClipIDs();
        EXPECT_EQ(now.size(), c.clipsAfter) << "nothing was added twice";
        // Order is compared only when all three clips are there. After one deletion, the check
        // below still shows that no unknown id has come in.
        if (c.clipsAfter == placed.size()) {
            EXPECT_EQ(now, placed) << "the same identities";
        }
        for (const platform::Uuid& id : now)
            EXPECT_NE(std::find(placed.begin(), placed.end(), id), placed.end()) << "only the saved identities";
        // A new insertion writes a full answer, so only its number of added clips is compared. The
        // other cases compare the whole value, and jq prints null where the record has no answer.
        // The std::string makes this a comparison of text, not of pointers.
        const std::string applied = jq(recoveryFile_, c.applied == std::string("3") ? ".applied.added|length" : ".applied");
        EXPECT_EQ(applied, c.applied);
    }
}

TEST_F(PellamVoiceoverInsertionTest, RefusalsLeaveTheTimelineAndTheRecordAsTheyWere) {
    // The change gets both the record and the run's input, because one case makes the input differ
    // from the open project and the other damages the record.
    struct Case {
        const char* name;
        std::function<void(PellamVoiceCheckpoint&, AIVoiceoverInput&)> change;
        const char* message;
    };
    const std::vector<Case> cases{
        {"the project is at another document generation", [](auto&, auto& input) { input.generation += 1; },
         PellamVoiceoverRun::goneBeforeResumeInsertText},
        {"two saved ids for three lines",
         [](auto& value, auto&) { value.landingIDs = {platform::Uuid::random(), platform::Uuid::random()}; },
         PellamVoiceoverRun::landingMismatchText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PellamVoiceCheckpoint value = checkpoint();
        const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
        // Derived before the change, so raising the generation alters the input alone and leaves
        // the record as it was.
        AIVoiceoverInput input = inputOf(value);
        c.change(value, input);
        // Written after the change, so the file holds the same ids as the run's own copy and the
        // snapshot below is a fair baseline.
        value.write(recoveryFile_);
        const std::string before = fileText(recoveryFile_);
        // The run is made directly here so that it gets the altered input. Its services are empty:
        // both refusals come without a key, a locale or a transcription.
        auto run = PellamVoiceoverRun::make(environment, input, project(), projectID(),
                                            std::make_unique<PellamVoiceRecovery>(recoveryFile_, value), false,
                                            PellamVoiceServices{});
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
        EXPECT_EQ(messageOf(error), c.message);
        EXPECT_TRUE(audioClipIDs().empty());
        EXPECT_EQ(fileText(recoveryFile_), before);
    }
}

TEST_F(PellamVoiceoverInsertionTest, ANeverSavedProjectSavedByTheInsertionHasItsPathRecorded) {
    // Connects the run to the real session save. A call without a project, or with one the
    // registry does not know, gets its result back unchanged.
    environment.saveIfNeverSaved = [this](const AICallContext& call, AIToolResult result) {
        VideoEditProject* owner = call.projectID ? registry.project(*call.projectID) : nullptr;
        return owner ? sessions.saveIfNeverSaved(*owner, std::move(result), call) : result;
    };
    // The test needs a project with no file yet; otherwise the path found afterwards would not
    // show that the insertion saved it.
    ASSERT_TRUE(project().isUntitled());
    PellamVoiceCheckpoint value = checkpoint(2);
    const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
    auto run = runOf(value);
    const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
    ASSERT_FALSE(error) << messageOf(error);

    ASSERT_TRUE(project().documentURL());
    // The path is compared as text, so it is put into normal form first.
    const std::string path = project().documentURL()->lexically_normal().string();
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(jq(recoveryFile_, ".projectPath", "-r"), path);
    EXPECT_EQ(jqOf(detail(*run), ".project_saved_to", "-r"), path);
}

// The record cannot be written at one of the two saves: the directory that now stands where
// the file was makes the atomic move fail.
TEST_F(PellamVoiceoverInsertionTest, ASaveFailingBeforeTheUndoStepAddsNothingAndAfterItFailsTheRunWithTheClipsKept) {
    // Removes the record and puts a directory holding another directory in its place, since a file
    // cannot be moved over a directory. Errors of the removal are ignored because the record may
    // not exist yet.
    const auto blockRecord = [this] {
        std::error_code ignored;
        fs::remove(recoveryFile_, ignored);
        fs::create_directories(recoveryFile_ / "occupied");
    };
    struct Case {
        const char* name;
        bool beforePlacement;
    };
    for (const Case c : {Case{"the landing-id save", true}, Case{"the save of the answer", false}}) {
        SCOPED_TRACE(c.name);
        while (project().canUndo()) project().undo();
        std::error_code ignored;
        // The path may hold a record file or a blocking directory, and remove_all clears either.
        fs::remove_all(recoveryFile_, ignored);
        environment.saveIfNeverSaved = {};
        if (c.beforePlacement) {
            // Blocked before the run starts, so its first save, the one of the landing ids,
            // already fails.
            blockRecord();
        } else {
            // This hook runs after the clips are placed and before the answer is saved. Blocking
            // the record here lets the landing ids through and makes only the later save fail.
            environment.saveIfNeverSaved = [&](const AICallContext&, AIToolResult result) {
                blockRecord();
                return result;
            };
        }
        PellamVoiceCheckpoint value = checkpoint();
        const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(value);
        auto run = runOf(value);
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });

        // Either way the save's own error ends the step, and the job is left to the run's failure.
        expectTheSavesError(error);
        EXPECT_EQ(job_->status, AIJobs::Status::running) << "not ended as done";
        if (c.beforePlacement)
            EXPECT_TRUE(audioClipIDs().empty()) << "nothing is placed without its identities on disk";
        else
            EXPECT_EQ(audioClipIDs().size(), 3u) << "the placed clips stay for a resume to find";
        // The blocking directory must go, or the next insertion could not write its record.
        fs::remove_all(recoveryFile_, ignored);
    }

    // A resume that finds the clips placed but cannot record it fails the same way, adding nothing.
    SCOPED_TRACE("the save of an insertion found on the timeline");
    while (project().canUndo()) project().undo();
    // The last case left its hook in place. It would block the record again during the insertion
    // below, which has to succeed.
    environment.saveIfNeverSaved = {};
    PellamVoiceCheckpoint value = checkpoint();
    ASSERT_EQ(insertOnce(value).size(), 3u);
    PellamVoiceCheckpoint resumed = savedWithoutApplied();
    const std::vector<AISpeechSynthesis::Output> outputs = outputsFor(resumed);
    auto run = runOf(resumed);
    // Blocked last, because winding the record back above still has to read and write the file.
    blockRecord();
    const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->insertFromRecovery(outputs, stop); });
    expectTheSavesError(error);
    EXPECT_NE(job_->status, AIJobs::Status::done);
    EXPECT_EQ(audioClipIDs().size(), 3u) << "nothing added";
}

TEST_F(PellamVoiceoverInsertionTest, TheLocalFallbackSpeaksWithALocalVoiceAndItsNoteSaysWhy) {
    const std::string failure = "Could not reach Pellam: the network is down.";
    PellamVoiceCheckpoint value = checkpoint();
    // The fallback must work both with and without a record. The timeline, the voices heard and
    // the file are cleared for each round, so the counts of three belong to that round alone.
    for (const bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord ? "after the record was made" : "before any record");
        while (project().canUndo()) project().undo();
        spokenBy.clear();
        std::error_code ignored;
        fs::remove_all(recoveryFile_, ignored);
        auto run = runOf(value, withRecord);
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->localFallback(failure, stop); });
        ASSERT_FALSE(error) << messageOf(error);

        // One voice choice is noted for each of the three lines.
        ASSERT_EQ(spokenBy.size(), 3u);
        for (const AIVoiceChoice& choice : spokenBy)
            EXPECT_TRUE(std::holds_alternative<AIVoiceChoice::System>(choice.engine)) << "a local voice spoke";
        EXPECT_EQ(audioClipIDs().size(), 3u);
        EXPECT_EQ(run->stage(), Stage::insertion);
        EXPECT_EQ(job_->status, AIJobs::Status::done);
        EXPECT_EQ(job_->message.value_or(""), PellamVoiceoverRun::insertedText);
        // Which voice spoke and why: the detail's voice, whose note ends with the cloud's failure.
        EXPECT_EQ(jqOf(detail(*run), ".voice.name", "-r"), "English (America)");
        const std::string note = jqOf(detail(*run), ".voice.note", "-r");
        // The sizes are unsigned, so a note shorter than the failure text would wrap the
        // subtraction below and make substr throw.
        ASSERT_GE(note.size(), failure.size()) << note;
        EXPECT_EQ(note.substr(note.size() - failure.size()), failure) << note;

        if (withRecord) {
            // With a record, the fallback saves its spoken files, the clip identities and the
            // answer, three of each, as a cloud run's insertion does.
            EXPECT_EQ(jq(recoveryFile_, "[(.outputs|length), (.landingIDs|length), (.applied.added|length)]"), "[3,3,3]");
            EXPECT_EQ(jq(recoveryFile_, ".landingIDs"), jqList(idTexts(audioClipIDs())));
        } else {
            EXPECT_FALSE(fs::exists(recoveryFile_)) << "no record is written without one";
        }
    }
}

TEST_F(PellamVoiceoverInsertionTest, TheFallbackRefusesAClonedVoiceAndAClosedProject) {
    const std::string failure = "Pellam offers no voice_clone model right now.";
    struct Case {
        const char* name;
        std::function<void(AIVoiceoverInput&)> change;
        std::string message;
    };
    // For a cloned voice the run hands back the cloud's own failure text, as no local voice takes
    // its place. A changed project gets the run's own text instead.
    const std::vector<Case> cases{
        {"a cloned voice", [this](auto& input) { input.clone = AIVoiceoverInput::Clone{folder_ / "talk.wav", 0, 10}; },
         failure},
        {"the project changed", [](auto& input) { input.generation += 1; }, PellamVoiceoverRun::closedBeforeFallbackText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PellamVoiceCheckpoint value = checkpoint();
        AIVoiceoverInput input = inputOf(value);
        c.change(input);
        spokenBy.clear();
        // No record is passed, so both refusals rest on the input and the project alone.
        auto run = PellamVoiceoverRun::make(environment, input, project(), projectID(), nullptr, false,
                                            PellamVoiceServices{});
        const std::exception_ptr error = onWorker([&](std::stop_token stop) { run->localFallback(failure, stop); });
        EXPECT_EQ(messageOf(error), c.message);
        // The refusal has to come before any speech is made, not just before the clips are placed.
        EXPECT_TRUE(spokenBy.empty()) << "nothing was spoken";
        EXPECT_TRUE(audioClipIDs().empty());
    }
}

}  // namespace
}  // namespace tavlen::testing
