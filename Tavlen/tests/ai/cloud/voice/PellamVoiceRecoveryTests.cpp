// The recovery record of a cloud voice-over run: a new record made from the request and the
// project (judged by jq in the file it saves), saves that land in call order also from several
// threads, a failed save that is reported at the checkpoint stage and does not stop the next,
// whether a record belongs to a project by its path or by its token, and the request rebuilt
// from a record.
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/cloud/upscale/WithoutWriteOverride.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace tavlen::testing {
namespace {

// Runs `work` on the voice read queue's own thread, where the record's writes happen.
template <typename F>
void onVoiceQueue(F work) {
    // Waits until the work has run, so a lambda may safely capture the caller's locals by
    // reference.
    run(MediaRead::voice(), std::move(work)).get();
}

// Gives each test its own scratch folder, a project that has not been given a document, and the
// path where a record would be saved. SetUp only builds these paths; the record file does not
// exist until a test calls save().
class PellamVoiceRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        eventLoop();
        ORVIK_REQUIRE_TOOL("jq");
        // A fatal failure in SetUp keeps the test body from running, so no test builds its paths
        // on an empty root.
        ASSERT_FALSE(scratch.root().empty());
        folder = scratch.root() / "Voiceovers";
        // The record sits in a .recovery folder of its own below the voice-over folder, so a test
        // can close that one folder to writes and leave the rest of the scratch tree alone.
        file = folder / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName;
    }

    // A request as the tool accepts it: a cloud voice, three lines, subtitles of two lines.
    AIVoiceoverInput request() const {
        AIVoiceoverInput input;
        // The middle line has no start on purpose: the saved JSON must leave the key out for it,
        // while the starts 1.5 and 9 are written as numbers.
        input.lines = {{"The morning train was late.", 1.5}, {"We waited.", std::nullopt}, {"Then it came.", 9}};
        input.speed = 1.25;
        input.language = "en-GB";
        input.requestedVoice = "aria";
        input.choice = AIVoiceChoice{AIVoiceChoice::Pellam{"aria"}, 1.0, std::string("A cloud voice.")};
        input.subtitles = true;
        input.maxLines = 2;
        // Read when request() is called, so a test that changes the project first gets the
        // generation as it is after that change.
        input.generation = project.documentGeneration();
        input.folder = folder;
        return input;
    }

    // Three lines give a plan of three batches here, which is where the three empty batch states
    // in the first test come from.
    PellamVoicePlan plan() const { return freshCheckpoint(folder, 3).plan; }

    VoiceScratch scratch;
    fs::path folder;
    fs::path file;
    VideoEditProject project;
};

TEST_F(PellamVoiceRecoveryTest, ANewRecordHoldsTheRequestTheProjectAndOneEmptyBatchPerPlanBatch) {
    // The lone "." in the path is deliberate: the record must store the normalised path, without
    // it.
    project.setDocumentURL(scratch.root() / "Films" / "." / "Harbour.orvik");
    project.clock().seek(42.25);
    AIVoiceoverInput input = request();
    // The space and the accented letter make the source path go through URL encoding, and start
    // and length differ from the defaults 0 and 10 that a rebuilt request falls back to.
    input.clone = AIVoiceoverInput::Clone{scratch.root() / "Speech take é.wav", 3.5, 12};
    input.target = TrackDropTarget::audio(2);
    const auto record = PellamVoiceRecovery::make(input, project, plan(), file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->file, file);
    EXPECT_FALSE(fs::exists(file)) << "nothing is written until the run saves";
    record->save();

    const std::string projectPath = (scratch.root() / "Films" / "Harbour.orvik").string();
    struct Row {
        const char* filter;
        std::string expected;
    };
    // Each row pairs a jq filter with jq's exact compact output, so expected strings carry their
    // own quotes. The has(...) row asks for missing keys rather than null values, since jq's has
    // is true for a key that holds null. The .id pattern accepts an upper-case version 4 UUID: the
    // 4 and the [89AB] are its version and variant digits.
    const std::vector<Row> rows{
        {".version", "1"},
        {".input.lines", R"([{"start":1.5,"text":"The morning train was late."},{"text":"We waited."},{"start":9,"text":"Then it came."}])"},
        {".input.language", "\"en-GB\""},
        {".input.voice", "\"aria\""},
        {".input.note", "\"A cloud voice.\""},
        {".input.speed", "1.25"},
        {".input.cloneURL", "\"" + fileURL(scratch.root() / "Speech take é.wav") + "\""},
        {".input.cloneStart", "3.5"},
        {".input.cloneSeconds", "12"},
        {".input.audioTrack", "2"},
        {".input.subtitles", "true"},
        {".input.maxLines", "2"},
        {".input.folder", "\"" + fileURL(folder) + "\""},
        {".input.playhead", "42.25"},
        {".projectPath", "\"" + projectPath + "\""},
        {".projectToken", "\"" + appProjectToken(project.documentGeneration()) + "\""},
        {".plan.batches | length", "3"},
        {".batches", R"([{"charged":0,"retryable":false,"submitted":false,"uncertain":0},{"charged":0,"retryable":false,"submitted":false,"uncertain":0},{"charged":0,"retryable":false,"submitted":false,"uncertain":0}])"},
        {".outputs", "{}"},
        {".landingIDs", "[]"},
        {"has(\"applied\") or has(\"issue\") or has(\"referenceURL\")", "false"},
        {".id | test(\"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$\")", "true"},
    };
    // jq reads the file independently of the checkpoint's own loader, so a mistake shared by
    // writing and loading cannot hide here.
    for (const Row& row : rows) EXPECT_EQ(jq(file, row.filter), row.expected) << row.filter;
    // The round trip complements the rows: whatever save() wrote must load back equal to the value
    // still in memory.
    EXPECT_EQ(PellamVoiceCheckpoint::load(file), record->value);
}

TEST_F(PellamVoiceRecoveryTest, TheVoiceIsRecordedAsTextForEveryEngineAndANeverSavedProjectHasNoPath) {
    // Identifier and name differ, so the system row can tell which of them is recorded: it is the
    // name.
    AISystemVoice samantha;
    samantha.identifier = "espeak-en-us";
    samantha.name = "English (America)";
    struct Row {
        const char* what;
        AIVoiceChoice::Engine engine;
        std::string voice;
    };
    const std::vector<Row> rows{
        {"cloud", AIVoiceChoice::Pellam{"clone:abc"}, "clone:abc"},
        {"on-device", AIVoiceChoice::Kokoro{"af_heart", "en"}, "af_heart"},
        {"system", AIVoiceChoice::System{samantha}, "English (America)"},
    };
    for (const Row& row : rows) {
        AIVoiceoverInput input = request();
        // The engine alone varies between rows. The note is cleared because request() sets one,
        // and an unset note must stay unset in the record instead of becoming an empty string.
        input.choice = AIVoiceChoice{row.engine, 1.0, std::nullopt};
        const auto record = PellamVoiceRecovery::make(input, project, plan(), file);
        EXPECT_EQ(record->value.input.voice, row.voice) << row.what;
        EXPECT_EQ(record->value.input.note, std::nullopt) << row.what;
        EXPECT_EQ(record->value.input.audioTrack, std::nullopt) << row.what << ": a new audio track";
        EXPECT_EQ(record->value.input.cloneURL, std::nullopt) << row.what;
        // The fixture's project was never given a document URL, so there is no path to record and
        // only the token can tie the record to it.
        EXPECT_EQ(record->value.projectPath, std::nullopt) << row.what;
    }
}

// The same record is changed between saves. Each save writes the whole value as it stands at that
// call, so changes add up from one file to the next.
TEST_F(PellamVoiceRecoveryTest, ThreeSavesBackToBackLeaveTheThirdSnapshotWrittenInCallOrder) {
    PellamVoiceRecovery record(file, freshCheckpoint(folder, 3));
    std::vector<double> told;
    // The listener captures locals by reference, which works because the told list is already
    // complete when the last save() returns; the test reads it without waiting.
    record.onSaved = [&](const PellamVoiceCheckpoint& saved) {
        told.push_back(saved.input.playhead);
        // Nothing else writes while the listener is told: the file is this very snapshot.
        EXPECT_EQ(PellamVoiceCheckpoint::load(file), saved);
    };
    record.value.input.playhead = 1;
    record.save();
    record.value.input.playhead = 2;
    // Set before the second save and not touched again, so it must still be true in the third
    // file: the submitted flags end as [true,false,false].
    record.value.batches[0].submitted = true;
    record.save();
    record.value.input.playhead = 3;
    record.value.batches[1].charged = 4.5;
    // Only the third line has an output. The map key is the zero-based line number 2, which
    // becomes the string "2" in the file because JSON object keys are strings.
    record.value.outputs[2] = {fileURL(folder / "Then it came.m4a"), 1.25, {}};
    record.save();

    // The playhead serves as a serial number: 1, 2, 3 shows that no snapshot was dropped, merged
    // with a later one or told out of order.
    EXPECT_EQ(told, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(jq(file, ".input.playhead"), "3");
    EXPECT_EQ(jq(file, "[.batches[].submitted]"), "[true,false,false]");
    EXPECT_EQ(jq(file, "[.batches[].charged]"), "[0,4.5,0]");
    EXPECT_EQ(jq(file, ".outputs | keys"), "[\"2\"]");
    EXPECT_EQ(jq(file, ".outputs[\"2\"].duration"), "1.25");
}

TEST_F(PellamVoiceRecoveryTest, SavesFromSeveralThreadsLandOneAfterAnotherAndTheLastOneCalledStays) {
    constexpr int threads = 6;
    constexpr int rounds = 15;
    const PellamVoiceRecovery original(file, freshCheckpoint(folder, 3));
    // Guards told and fileMatched, which the listeners of all six copies write.
    std::mutex lock;
    std::vector<std::pair<int, int>> told;  // (thread, round) of each snapshot, in the order written
    bool fileMatched = true;
    // Copies of one record share its order of saves; each thread changes only its own copy.
    std::vector<PellamVoiceRecovery> copies(threads, original);
    for (int t = 0; t < threads; ++t)
        copies[static_cast<std::size_t>(t)].onSaved = [&, t](const PellamVoiceCheckpoint& saved) {
            // The file is compared before the lock is taken, so this lock is not what holds other
            // writes back while the listener runs; the record's own ordering has to do that.
            const bool same = PellamVoiceCheckpoint::load(file) == saved;
            std::lock_guard guard(lock);
            fileMatched = fileMatched && same;
            // The playhead carries the round number, so the pair names exactly which save produced
            // this snapshot.
            told.emplace_back(t, static_cast<int>(saved.input.playhead));
        };
    {
        // The inner scope matters: destroying the vector joins every jthread at the closing brace,
        // so told and fileMatched are read below only after all savers have finished.
        std::vector<std::jthread> savers;
        for (int t = 0; t < threads; ++t)
            savers.emplace_back([&copies, t] {
                PellamVoiceRecovery& mine = copies[static_cast<std::size_t>(t)];
                for (int r = 1; r <= rounds; ++r) {
                    mine.value.input.playhead = r;
                    // Marks the file with the thread that wrote it, so the final content can be
                    // matched to the last entry in told.
                    mine.value.input.voice = "thread " + std::to_string(t);
                    mine.save();
                }
            });
    }
    // Six threads of fifteen rounds make 90 snapshots, one for each call. The check is fatal
    // because told.back() below needs a non-empty list.
    ASSERT_EQ(told.size(), static_cast<std::size_t>(threads * rounds));
    EXPECT_TRUE(fileMatched) << "a snapshot was overwritten by another while its listener was told";
    // Each thread's own saves came in the order it called them.
    for (int t = 0; t < threads; ++t) {
        // Rounds start at 1, so from 0 every entry of a thread must be exactly one higher than its
        // previous one. A sequence such as 1, 3 or 2, 1 fails, while entries of other threads in
        // between are skipped.
        int last = 0;
        for (const auto& [thread, round] : told)
            if (thread == t) {
                EXPECT_EQ(round, last + 1) << "thread " << t;
                last = round;
            }
    }
    // Which thread finishes last depends on scheduling, so the expected file content is taken from
    // the last snapshot told instead of being fixed in advance.
    const auto [lastThread, lastRound] = told.back();
    // With -r jq prints the string without quotes, so it compares directly with the plain text.
    EXPECT_EQ(jq(file, ".input.voice", "-r"), "thread " + std::to_string(lastThread));
    EXPECT_EQ(jq(file, ".input.playhead"), std::to_string(lastRound));
}

TEST_F(PellamVoiceRecoveryTest, AFailedSaveIsACheckpointProblemAndTheNextSaveStillWrites) {
    PellamVoiceRecovery record(file, freshCheckpoint(folder, 2));
    int told = 0;
    record.onSaved = [&](const PellamVoiceCheckpoint&) { ++told; };
    // This first save must succeed: it creates the folder whose permissions are changed below, and
    // the file that has to survive the failed write.
    record.value.input.playhead = 1;
    record.save();
    ASSERT_EQ(told, 1);

    const fs::path holder = file.parent_path();
    // Read and execute without write: entries in the folder can still be looked up and read, but
    // no new file can be created in it or renamed into it.
    fs::permissions(holder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Root writes anywhere; the queue's thread gives up that override while the folder is closed.
    std::unique_ptr<upscaletest::WithoutOverride> override;
    onVoiceQueue([&override] { override = std::make_unique<upscaletest::WithoutOverride>(); });
    record.value.input.playhead = 2;
    record.value.batches[1].submitted = true;
    // Without this flag a save that returned normally would skip the catch block and every check
    // in it, and the test would pass.
    bool threw = false;
    try {
        record.save();
    } catch (const PellamVoiceProcessingError& error) {
        threw = true;
        // The stage says where in the run the problem arose, so a failed record write can be told
        // from a failure in another stage.
        EXPECT_EQ(error.stage, PellamVoiceCheckpoint::Stage::checkpoint);
        ASSERT_TRUE(error.underlying);
        // The message comes from the underlying error, so the cause of the failed write reaches
        // the reader instead of a general text.
        EXPECT_EQ(std::string(error.what()), PellamVoiceProcessingError::describe(error.underlying));
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    // The override was given up on the queue's thread, so the object is destroyed there as well,
    // before the later save uses that thread again.
    onVoiceQueue([&override] { override.reset(); });
    fs::permissions(holder, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(threw) << "the save into a read-only folder did not fail";
    EXPECT_EQ(told, 1) << "a failed write is told to nobody";
    // Playhead 1 is the value from the first save: the failed one neither emptied nor partly
    // replaced the file.
    EXPECT_EQ(jq(file, ".input.playhead"), "1") << "the previous file stays whole";

    // The changes are still in memory; the next save writes them.
    record.value.input.playhead = 3;
    record.save();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(jq(file, ".input.playhead"), "3");
    // The submitted flag was set before the failed save and never again, so its presence here
    // shows that a failure does not roll back the value in memory.
    EXPECT_EQ(jq(file, "[.batches[].submitted]"), "[false,true]");
}

TEST_F(PellamVoiceRecoveryTest, ARecordBelongsToAProjectByItsPathOrElseByItsToken) {
    const fs::path document = scratch.root() / "Films" / "Harbour.orvik";
    // byPath and belongs are separate columns because belongsByPath() looks at the path alone,
    // while input() accepts a match of either path or token.
    struct Row {
        const char* what;
        std::optional<fs::path> projectDocument;  // the open project's document
        std::optional<std::string> recordedPath;
        bool sameToken;  // the record's token is the project's own at this moment
        bool byPath;
        bool belongs;
    };
    // Either match is enough. With another path but the same token, byPath is false and belongs is
    // true. With the same path and another token, both are true. The comparison ignores "." and
    // ".." but not letter case, so harbour.orvik does not match Harbour.orvik.
    const std::vector<Row> rows{
        {"never saved, same run and generation", std::nullopt, std::nullopt, true, false, true},
        {"never saved, another generation or run", std::nullopt, std::nullopt, false, false, false},
        {"same path", document, document.string(), false, true, true},
        {"same path spelled with . and ..", scratch.root() / "Films" / "x" / ".." / "." / "Harbour.orvik",
         document.string(), false, true, true},
        {"path in another case", document, (scratch.root() / "Films" / "harbour.orvik").string(), false, false, false},
        {"another path, same token", document, (scratch.root() / "Other.orvik").string(), true, false, true},
        {"a recorded path, project never saved, same token", std::nullopt, document.string(), true, false, true},
        {"saved since, no recorded path, another token", document, std::nullopt, false, false, false},
    };
    for (const Row& row : rows) {
        VideoEditProject open;
        open.setDocumentURL(row.projectDocument);
        PellamVoiceCheckpoint checkpoint = freshCheckpoint(folder, 2);
        checkpoint.projectPath = row.recordedPath;
        // Taken after the document URL is set, so it is the token of the project as it is then
        // open. The other token keeps this run's identifier and adds 1000 to the generation, so it
        // differs in the generation alone.
        checkpoint.projectToken = row.sameToken ? PellamVoiceRecovery::projectToken(open)
                                                : appRunID() + "-" + std::to_string(open.documentGeneration() + 1000);
        const PellamVoiceRecovery record(file, checkpoint);
        EXPECT_EQ(record.belongsByPath(open), row.byPath) << row.what;
        if (row.belongs) {
            EXPECT_NO_THROW(record.input(open)) << row.what;
            continue;
        }
        try {
            // Reaching the next line means that the record was accepted for a foreign project,
            // hence the explicit failure.
            record.input(open);
            ADD_FAILURE() << row.what << ": accepted";
        } catch (const AIToolError& error) {
            EXPECT_EQ(std::string(error.what()), PellamVoiceRecovery::otherProjectText) << row.what;
            EXPECT_FALSE(error.details) << row.what;
        }
    }
    // The loop compares the message only with the constant itself, so this literal is what pins
    // the wording.
    EXPECT_EQ(std::string(PellamVoiceRecovery::otherProjectText),
              "This recovery belongs to another project. Open its original project and pass that project id; no "
              "audio was generated or inserted.");
}

TEST_F(PellamVoiceRecoveryTest, ARecordOfANeverSavedProjectIsItsOwnOnlyInTheSameGenerationAndRun) {
    const auto record = PellamVoiceRecovery::make(request(), project, plan(), file);
    // The token joins the run identifier and the document generation with a dash, so a change in
    // either one makes it differ.
    EXPECT_EQ(record->value.projectToken, appRunID() + "-" + std::to_string(project.documentGeneration()));
    EXPECT_NO_THROW(record->input(project));
    // Another application run: the same generation under another run identifier.
    PellamVoiceRecovery restarted(file, record->value);
    // Only the run part changes; the generation still matches, which shows that the number alone
    // is not enough.
    restarted.value.projectToken = "ZZZZZZZZ-" + std::to_string(project.documentGeneration());
    EXPECT_THROW(restarted.input(project), AIToolError);
    // The same project given another document.
    project.startNewDocumentGeneration();
    // The record was not edited: its stored token went stale when the project moved to a new
    // generation.
    EXPECT_THROW(record->input(project), AIToolError);
}

TEST_F(PellamVoiceRecoveryTest, TheRequestIsRebuiltForTheProjectAsItIsNow) {
    // Each row makes one change twice: recorded applies it to the stored input, and expected
    // applies its counterpart to the request that should be rebuilt.
    struct Row {
        const char* what;
        std::function<void(PellamVoiceCheckpoint::Input&)> recorded;
        std::function<void(AIVoiceoverInput&)> expected;
    };
    const fs::path source = scratch.root() / "Speech take é.wav";
    // A recorded lane number becomes that audio target, and no number means a new track at the
    // bottom. A clone URL without start and length is rebuilt as start 0 and length 10.
    const std::vector<Row> rows{
        {"a new audio track", [](PellamVoiceCheckpoint::Input&) {},
         [](AIVoiceoverInput& in) { in.target = TrackDropTarget::newAudioBottom(); }},
        {"an existing lane", [](PellamVoiceCheckpoint::Input& in) { in.audioTrack = 3; },
         [](AIVoiceoverInput& in) { in.target = TrackDropTarget::audio(3); }},
        {"a clone without start and length",
         [&](PellamVoiceCheckpoint::Input& in) { in.cloneURL = fileURL(source); },
         [&](AIVoiceoverInput& in) { in.clone = AIVoiceoverInput::Clone{source, 0, 10}; }},
        {"a clone with start and length",
         [&](PellamVoiceCheckpoint::Input& in) {
             in.cloneURL = fileURL(source);
             in.cloneStart = 2.5;
             in.cloneSeconds = 7;
         },
         [&](AIVoiceoverInput& in) { in.clone = AIVoiceoverInput::Clone{source, 2.5, 7}; }},
        {"a note and subtitles of one line",
         [](PellamVoiceCheckpoint::Input& in) {
             in.note = "The Pellam voice speaks at its own pace; speed was ignored.";
             in.maxLines = 1;
         },
         [](AIVoiceoverInput& in) {
             in.choice.note = "The Pellam voice speaks at its own pace; speed was ignored.";
             in.maxLines = 1;
         }},
    };
    // Moves the project on before any record is built, so the rebuilt request has to carry this
    // current generation.
    project.startNewDocumentGeneration();
    for (const Row& row : rows) {
        PellamVoiceCheckpoint checkpoint = freshCheckpoint(folder, 3);
        checkpoint.input.lines[1].start = 4;
        checkpoint.input.speed = 0.75;
        // Removes the recorded limit, so the rebuilt request must keep AIVoiceoverInput's own
        // default; expected leaves maxLines untouched for the same reason.
        checkpoint.input.maxLines.reset();
        // The project has no document, so only a matching token gets the record past the ownership
        // check to the rebuilding under test.
        checkpoint.projectToken = PellamVoiceRecovery::projectToken(project);
        // Runs after the common edits, so a row can override them, as the last row does with
        // maxLines.
        row.recorded(checkpoint.input);
        const PellamVoiceRecovery record(file, checkpoint);

        AIVoiceoverInput expected;
        expected.lines = {{"Line number 0", std::nullopt}, {"Line number 1", 4}, {"Line number 2", std::nullopt}};
        expected.speed = 0.75;
        expected.language = "en-GB";
        expected.requestedVoice = "nova";
        // The recorded voice is plain text without an engine. It comes back as a Pellam voice and
        // also as the requested voice.
        expected.choice = AIVoiceChoice{AIVoiceChoice::Pellam{"nova"}, 1.0, std::nullopt};
        expected.subtitles = true;
        expected.folder = folder;
        expected.generation = project.documentGeneration();
        row.expected(expected);
        EXPECT_EQ(record.input(project), expected) << row.what;
    }
}

TEST_F(PellamVoiceRecoveryTest, ARecordedRequestTheToolWouldHaveRefusedIsACorruptFile) {
    // Each row breaks a single field of an otherwise valid record, so the exception can be traced
    // to that field. The limits show beside values accepted elsewhere in these tests: two subtitle
    // lines pass and three do not, a clone of seven seconds passes and one of two does not.
    const std::vector<std::pair<const char*, std::function<void(PellamVoiceCheckpoint::Input&)>>> rows{
        {"three subtitle lines", [](auto& in) { in.maxLines = 3; }},
        {"a negative line start", [](auto& in) { in.lines[0].start = -1; }},
        {"an empty line", [](auto& in) { in.lines[1].text.clear(); }},
        {"a clone of two seconds", [&](auto& in) {
             in.cloneURL = fileURL(folder / "a.wav");
             in.cloneSeconds = 2;
         }},
        {"a clone source on the web", [](auto& in) { in.cloneURL = "https://example.com/voice.wav"; }},
    };
    for (const auto& [what, change] : rows) {
        PellamVoiceCheckpoint checkpoint = freshCheckpoint(folder, 2);
        // The record must belong to the project; otherwise input() would refuse it with
        // AIToolError and the corrupt field would not be what is tested.
        checkpoint.projectToken = PellamVoiceRecovery::projectToken(project);
        change(checkpoint.input);
        EXPECT_THROW(PellamVoiceRecovery(file, checkpoint).input(project), PellamVoiceCheckpoint::CorruptFile) << what;
    }
}

TEST_F(PellamVoiceRecoveryTest, TheOutputFilesComeInTheMapsOwnOrder) {
    std::map<std::int64_t, PellamVoiceCheckpoint::Output> outputs;
    outputs[7] = {fileURL(folder / "seven é.m4a"), 1, {}};
    outputs[0] = {fileURL(folder / "zero.m4a"), 1, {}};
    outputs[3] = {fileURL(folder / "three.m4a"), 1, {}};
    EXPECT_EQ(PellamVoiceRecovery::outputURLs(outputs),
              (std::vector<fs::path>{folder / "zero.m4a", folder / "three.m4a", folder / "seven é.m4a"}));
    EXPECT_TRUE(PellamVoiceRecovery::outputURLs({}).empty());
}

}  // namespace
}  // namespace tavlen::testing
