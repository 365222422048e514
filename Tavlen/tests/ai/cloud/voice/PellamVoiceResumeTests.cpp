// The resume form of add_voiceover: a table of refusals (each leaving the record's bytes and the
// voice files as they were), calls that are no resume, the read-access questions for the record
// and for the audio it will touch, one identity for a record reached through a link, the job
// already working on a record, and what the run is started with.
#include "Tavlen/ai/cloud/voice/PellamVoiceResume.h"

#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"

#include <gtest/gtest.h>

namespace tavlen::testing {
namespace {

// What the caller's start was handed.
struct Started {
    // The input is moved in, while the file and value are copied out of the recovery object, which
    // the callback owns and destroys when it returns.
    AIVoiceoverInput input;
    fs::path file;
    PellamVoiceCheckpoint value;
    bool generateMissing = false;
    std::optional<std::string> confirmToken;
};

// Three places matter: "Film" is opened and readable, the voice-over folder with its record lies
// inside it, and "Elsewhere" exists without being opened. Each test starts with a valid record
// already written.
class PellamVoiceResumeTest : public ::testing::Test, protected AIWorkspaceParts {
protected:
    void SetUp() override {
        eventLoop();
        ASSERT_FALSE(scratch.root().empty());
        // The table of active jobs outlives a single test, and an entry left in it would answer a
        // later resume in place of the code under test. It is cleared before and after each test.
        PellamVoiceoverRun::activeJobs().clear();
        opened = scratch.root() / "Film";
        folder = opened / "Voiceovers";
        record = folder / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName;
        outside = scratch.root() / "Elsewhere";
        fs::create_directories(folder);
        fs::create_directories(outside);
        workspace.open(opened, context);
        writeRecord(checkpoint());
    }
    void TearDown() override { PellamVoiceoverRun::activeJobs().clear(); }

    // A record of this project: two batches, the first downloaded with its line written, the
    // second never generated; the voice cloned from a file in the opened folder.
    PellamVoiceCheckpoint checkpoint() const {
        PellamVoiceCheckpoint value = freshCheckpoint(folder, 2);
        // The token is taken from the project at the moment of the call, so a record built after a
        // new document generation matches the project again.
        value.projectToken = PellamVoiceRecovery::projectToken(project);
        value.input.cloneURL = fileURL(opened / "speech.wav");
        // Batch 0 is submitted and has its raw audio and line file, while batch 1 is left
        // untouched. That makes batch 1 the one that generate_missing would act on.
        value.batches[0].submitted = true;
        value.batches[0].serverID = "job-1";
        value.batches[0].rawFile = fileURL(record.parent_path() / "batch-0.mp3");
        value.outputs[0] = {fileURL(folder / "Line number 0.m4a"), 1.5, {}};
        return value;
    }
    // Restores the record together with the three files it refers to. Their contents are short
    // texts, since these tests stop at the start callback and decode no audio.
    void writeRecord(const PellamVoiceCheckpoint& value) const {
        value.write(record);
        writeText(record.parent_path() / "batch-0.mp3", "ID3 batch audio");
        writeText(folder / "Line number 0.m4a", "line audio");
        writeText(opened / "speech.wav", "RIFF speech");
    }

    // The files a refusal must leave as they were: the record and every voice file.
    std::map<fs::path, std::string> files() const {
        // Maps each path to its bytes, so comparing two maps notices added and removed files as
        // well as changed ones.
        std::map<fs::path, std::string> bytes;
        for (const auto& entry : fs::recursive_directory_iterator(scratch.root()))
            if (entry.is_regular_file()) bytes[entry.path()] = fileText(entry.path());
        return bytes;
    }

    std::optional<AIToolResult> resume(const std::string& json) {
        // The last argument takes the place of the real start: it notes what it was given,
        // registers the job and answers. An empty result means that the call was not a resume.
        return resumeVoiceover(AIToolArguments{JSONValue::decode(json)}, project, context, workspace,
                               [this](AIVoiceoverInput input, std::unique_ptr<PellamVoiceRecovery> recovery,
                                      bool generateMissing, std::optional<std::string> token) {
                                   started.push_back({std::move(input), recovery->file, recovery->value,
                                                      generateMissing, std::move(token)});
                                   // As the run's start does: the record is worked on from now on.
                                   PellamVoiceoverRun::activeJobs()[recovery->file.string()] = "voiceover-7";
                                   return AIToolResult::ok(JSONValue::object(
                                       {{"status", "started"}, {"job_id", "voiceover-7"},
                                        {"recovery_file", recovery->file.string()}}));
                               });
    }
    std::string refusal(const std::string& json) {
        // Folds the three outcomes into one string. Results that are no error are put in angle
        // brackets, so they cannot be mistaken for a refusal's text.
        try {
            const auto answer = resume(json);
            return answer ? "<answered " + answer->payload.encodedData() + ">" : "<no answer>";
        } catch (const AIToolError& error) {
            return error.what();
        }
    }
    static std::string resumeOf(const fs::path& file) {
        // The encoder escapes the path, which pasting it between quotes would not do.
        return JSONValue::object({{"resume", file.string()}}).encodedData();
    }
    static std::string quoted(const std::string& text) { return JSONValue(text).encodedData(); }

    static const std::string* status(const AIToolResult& answer) { return answer.payload.stringMember("status"); }

    VoiceScratch scratch;
    AICallContext context{std::string("A"), "AI", std::nullopt, std::nullopt};
    VideoEditProject project;
    fs::path opened, folder, record, outside;
    std::vector<Started> started;
};

TEST_F(PellamVoiceResumeTest, RefusalsAreWordedAndLeaveTheRecordAndTheVoiceFilesAsTheyWere) {
    const std::string r = quoted(record.string());
    const std::string only = PellamVoiceResume::onlyResumeKeysText;
    // An empty arrange leaves the valid record in place, so such a row is refused for its
    // arguments alone.
    struct Row {
        const char* what;
        std::function<void()> arrange;
        std::string arguments;
        std::string message;
    };
    const std::vector<Row> rows{
        {"lines besides resume", {}, R"({"resume":)" + r + R"(,"lines":[{"text":"Hello."}]})", only},
        {"voice besides resume", {}, R"({"resume":)" + r + R"(,"voice":"aria"})", only},
        {"a null key besides resume", {}, R"({"resume":)" + r + R"(,"subtitles":null})", only},
        {"generate_missing false without resume", {}, R"({"generate_missing":false,"lines":[]})",
         "generate_missing requires resume=recovery_file."},
        {"generate_missing true without resume", {}, R"({"generate_missing":true})",
         "generate_missing requires resume=recovery_file."},
        {"resume that is no string", {}, R"({"resume":{"file":"x"}})", "resume must be a string."},
        {"generate_missing that is no Boolean", {}, R"({"resume":)" + r + R"(,"generate_missing":"maybe"})",
         "generate_missing must be true or false."},
        {"a record of another project",
         [this] {
             // Both the path and the token are changed, so nothing in the record points to the
             // current project.
             PellamVoiceCheckpoint other = checkpoint();
             other.projectPath = "/home/someone/Other.orvik";
             other.projectToken = "ZZZZZZZZ-1";
             writeRecord(other);
         },
         resumeOf(record), PellamVoiceRecovery::otherProjectText},
        {"the same project given another document",
         [this] { project.startNewDocumentGeneration(); }, resumeOf(record), PellamVoiceRecovery::otherProjectText},
        {"a corrupt record", [this] { writeText(record, R"({"version":1,"id":"not a record")"); }, resumeOf(record),
         "~JSON text is not valid"},
        {"a record that fails its checks",
         [this] {
             // A speed of 7 is well-formed JSON but fails the record's own checks. The text is
             // written directly from storedValue, without going through the checkpoint's write.
             PellamVoiceCheckpoint broken = checkpoint();
             broken.input.speed = 7;
             writeText(record, broken.storedValue().encodedData());
         },
         resumeOf(record),
         "The file \u201Cvoiceover-recovery.json\u201D could not be opened because it is not in the correct format."},
        {"no record there", {}, resumeOf(folder / "Voiceover-FFFF.recovery" / PellamVoiceCheckpoint::fileName),
         "~: No such file or directory."},
        {"a folder named as the record", {}, resumeOf(folder), "~: it is a folder."},
        {"a voice-over folder outside the AI's folders",
         [this] {
             // The record itself is readable. It is refused for the folder it names, which exists
             // but was not opened.
             PellamVoiceCheckpoint moved = checkpoint();
             moved.input.folder = fileURL(outside);
             writeRecord(moved);
         },
         resumeOf(record), "~which is not a folder the AI opened"},
        {"a line file outside the voice-over folder",
         [this] {
             // The stray file would lie in the opened folder, so read access is not the issue: a
             // line file has to be inside the voice-over folder.
             PellamVoiceCheckpoint moved = checkpoint();
             moved.outputs[1] = {fileURL(opened / "stray.m4a"), 1, {}};
             writeRecord(moved);
         },
         resumeOf(record), "~which lies outside the voice-over folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Undoes the change of the row before. The new document generation stays in force for
        // later rows, but the record is rebuilt with the current token and so belongs to the
        // project again.
        writeRecord(checkpoint());
        if (row.arrange) row.arrange();
        // Taken after arrange, so the row's own changes are part of the state that must be
        // preserved.
        const auto before = files();
        const std::string message = refusal(row.arguments);
        // "~" marks a part of the reader's or the place check's own words.
        if (row.message.starts_with("~"))
            EXPECT_NE(message.find(row.message.substr(1)), std::string::npos) << message;
        else
            EXPECT_EQ(message, row.message);
        // Keeps the message short even where it quotes a path or the text of a broken record.
        EXPECT_LT(message.size(), 600u);
        EXPECT_EQ(files(), before) << "a refusal changed a file";
        EXPECT_TRUE(started.empty()) << "a refused resume started a run";
        EXPECT_TRUE(PellamVoiceoverRun::activeJobs().empty());
    }
}

TEST_F(PellamVoiceResumeTest, ACallWithoutResumeGoesOnAsANewVoiceover) {
    for (const char* json : {R"({"lines":[{"text":"Hello."}]})", R"({"lines":[{"text":"Hello."}],"generate_missing":null})",
                             R"({})"}) {
        // A null generate_missing counts as not given, unlike the null subtitles beside resume,
        // which is refused. Even an empty request is passed on here without being judged.
        EXPECT_EQ(refusal(json), "<no answer>") << json;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(PellamVoiceResumeTest, AResumeStartsTheRunWithTheRebuiltRequestAndTheCallsToken) {
    const auto before = files();
    const std::string r = quoted(record.string());
    // project, confirm_token and generate_missing are allowed beside resume, and the null again
    // means false.
    const auto answer = resume(R"({"resume":)" + r + R"(,"project":"p1","confirm_token":"abc23","generate_missing":null})");
    ASSERT_TRUE(answer);
    ASSERT_EQ(started.size(), 1u);
    const Started& run = started[0];
    EXPECT_EQ(run.file, record);
    EXPECT_EQ(run.value, PellamVoiceCheckpoint::load(record));
    EXPECT_FALSE(run.generateMissing);
    EXPECT_EQ(run.confirmToken, std::optional<std::string>("abc23"));
    // The call carried no lines, voice or folder, so these values can only come from the record.
    EXPECT_EQ(run.input.lines.size(), 2u);
    EXPECT_EQ(run.input.choice.engine, (AIVoiceChoice::Engine{AIVoiceChoice::Pellam{"nova"}}));
    EXPECT_EQ(run.input.clone, (AIVoiceoverInput::Clone{opened / "speech.wav", 0, 10}));
    // The generation is that of the live project.
    EXPECT_EQ(run.input.generation, project.documentGeneration());
    EXPECT_EQ(run.input.folder, folder);
    EXPECT_EQ(files(), before) << "the resume step itself writes nothing";
    EXPECT_EQ(answer->payload.encodedData(), JSONValue::object({{"status", "started"}, {"job_id", "voiceover-7"},
                                                                 {"recovery_file", record.string()}})
                                                 .encodedData());
}

TEST_F(PellamVoiceResumeTest, ARecordReachedThroughALinkIsTheSameRecordAndTwoResumesGiveOneJob) {
    const fs::path link = opened / "latest-recovery.json";
    fs::create_symlink(record, link);
    const fs::path linkedFolder = opened / "Recovery link";
    // One link leads to the record itself and the other to its folder, so a link is followed at
    // either place in the path.
    fs::create_directory_symlink(record.parent_path(), linkedFolder);

    const auto first = resume(resumeOf(link));
    ASSERT_TRUE(first);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].file, record) << "the run gets the file the link leads to";

    // While the first run works, every spelling of the same file answers its job; nothing is read.
    fs::permissions(record, fs::perms::none);
    // The last spelling goes through "x", which does not exist, so the path has to be simplified
    // before it is looked up. The record has no read permission at this point, so an answer shows
    // that the running job was found by path alone.
    for (const fs::path& again : {record, link, linkedFolder / PellamVoiceCheckpoint::fileName,
                                  folder / "." / "x" / ".." / "Voiceover-0A1B.recovery" / PellamVoiceCheckpoint::fileName}) {
        // generate_missing is true here and was absent in the first call. The running job is
        // answered all the same, and the new wish starts nothing.
        const auto answer = resume(R"({"resume":)" + quoted(again.string()) + R"(,"generate_missing":true})");
        ASSERT_TRUE(answer) << again;
        EXPECT_EQ(answer->payload.encodedData(),
                  JSONValue::object({{"status", "started"}, {"job_id", "voiceover-7"}, {"recovery_file", record.string()}})
                      .encodedData())
            << again;
    }
    // Readability is restored before the relative path is tried.
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(started.size(), 1u) << "a second run was started on the same record";
    // A relative path means one in the opened folder.
    EXPECT_EQ(resume(R"({"resume":"latest-recovery.json"})")->payload.stringMember("job_id") != nullptr, true);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(PellamVoiceResumeTest, ARecordOutsideTheReadableFoldersIsAQuestionFirst) {
    // The copy has the same bytes as a valid record, so only its place can cause the question.
    const fs::path far = outside / "voiceover-recovery.json";
    fs::copy_file(record, far);
    const auto before = files();
    const auto answer = resume(resumeOf(far));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(status(*answer));
    // Missing access is answered with a question and not thrown as an error, so the user can still
    // allow it.
    EXPECT_EQ(*status(*answer), "needs_confirmation");
    const std::string* question = answer->payload.stringMember("question");
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->starts_with("Orvik needs to read voiceover recovery ")) << *question;
    EXPECT_NE(question->find("voiceover-recovery.json"), std::string::npos) << *question;
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(files(), before);
}

TEST_F(PellamVoiceResumeTest, TheAudioAndTheCloneSourceAreReadOnlyWithAccess) {
    // The voice to clone lies outside the opened folder; the record and its audio inside.
    const fs::path source = outside / "speech take.wav";
    writeText(source, "RIFF speech");
    // Takes the record by value, so the changed clone source stays out of the caller's copy.
    const auto withSource = [&](PellamVoiceCheckpoint value) {
        value.input.cloneURL = fileURL(source);
        return value;
    };
    // Any answer other than a request for confirmation, a started run included, becomes "<no
    // question>". A refusal would still throw.
    const auto question = [&](const std::string& json) -> std::string {
        const auto answer = resume(json);
        if (!answer || !status(*answer) || *status(*answer) != "needs_confirmation") return "<no question>";
        return *answer->payload.stringMember("question");
    };
    const std::string r = quoted(record.string());

    // A batch still to generate: new cloud jobs send the voice again, so it must be readable.
    writeRecord(withSource(checkpoint()));
    const std::string asked = question(R"({"resume":)" + r + R"(,"generate_missing":true})");
    EXPECT_TRUE(asked.starts_with("Orvik needs to recover voiceover audio ")) << asked;
    EXPECT_NE(asked.find("speech take.wav"), std::string::npos) << asked;
    // One question covers the files to be read, and it should name only those that are not
    // readable yet.
    EXPECT_EQ(asked.find("batch-0.mp3"), std::string::npos) << "the record's own audio is readable: " << asked;
    EXPECT_TRUE(started.empty());

    // Without generate_missing nothing is sent, so the source is not asked for.
    EXPECT_EQ(question(R"({"resume":)" + r + R"(,"generate_missing":false})"), "<no question>");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0].generateMissing);
    // The run just started is registered for this record. Left there, it would answer the next
    // resume before any access was checked.
    PellamVoiceoverRun::activeJobs().clear();

    // Every batch has audio: nothing to generate, so the source is not asked for either.
    PellamVoiceCheckpoint done = withSource(checkpoint());
    // With raw audio for batch 1 as well, no batch is left to generate, even though the call asks
    // for it.
    done.batches[1].submitted = true;
    done.batches[1].rawFile = fileURL(record.parent_path() / "batch-1.mp3");
    writeRecord(done);
    writeText(record.parent_path() / "batch-1.mp3", "ID3 batch audio");
    EXPECT_EQ(question(R"({"resume":)" + r + R"(,"generate_missing":true})"), "<no question>");
    ASSERT_EQ(started.size(), 2u);
    // The wish is handed on as given, although there is nothing left to generate.
    EXPECT_TRUE(started[1].generateMissing);
}

}  // namespace
}  // namespace tavlen::testing
