// The batch states a run moves through, and the places a checkpoint may name before a resume
// writes or sends anything.
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"

#include "Tavlen/cloud/jobs/PellamJobStatus.h"

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Checkpoint = PellamVoiceCheckpoint;
using Indices = std::vector<std::size_t>;

// One table is checked in both directions, so a word changed on the writing or the reading side
// alone fails here. The table is written by hand: a stage added to the enum is not covered until
// it gets a row.
TEST(VoiceCheckpointStages, EachStageHasItsWireWord) {
    using Stage = Checkpoint::Stage;
    const std::pair<Stage, const char*> words[] = {
        {Stage::cloudGeneration, "cloud_generation"}, {Stage::download, "download"},
        {Stage::checkpoint, "checkpoint"},            {Stage::localSplit, "local_split"},
        {Stage::subtitleAlignment, "subtitle_alignment"}, {Stage::fileWrite, "file_write"},
        {Stage::insertion, "insertion"},
    };
    for (const auto& [stage, word] : words) {
        EXPECT_EQ(Checkpoint::rawValue(stage), word);
        EXPECT_EQ(Checkpoint::fromRaw(word), stage);
    }
    // Reading is exact. The enum's own spelling, a capital, a trailing space and the tail of
    // "local_split" all give no stage instead of the nearest one.
    for (const char* other : {"", "cloudGeneration", "Insertion", "insertion ", "split"})
        EXPECT_FALSE(Checkpoint::fromRaw(other)) << other;
}

// The rows spell out the precedence. Audio, either a result or a raw file, takes a batch out of
// both lists whatever its flags say. Without audio, a batch that is retryable or was never
// submitted is to generate, and one that is submitted but not retryable is unknown, with or
// without a server id.
TEST(VoiceCheckpointBatches, EachStateIsToGenerateUnknownOrNeither) {
    // An argument that is false leaves its optional field unset. The result is an empty object on
    // purpose: its presence is what makes hasAudio() true, not what it holds.
    const auto batch = [](bool submitted, bool retryable, bool remote, bool rawFile, bool serverID) {
        Checkpoint::Batch state;
        state.submitted = submitted;
        state.retryable = retryable;
        if (remote) state.remote = JSONValue::Object{};
        if (rawFile) state.rawFile = "file:///tmp/batch-0";
        if (serverID) state.serverID = "job-7";
        return state;
    };
    const struct {
        const char* name;
        Checkpoint::Batch state;
        bool toGenerate, unknown, hasAudio;
    } cases[] = {
        {"as made", batch(false, false, false, false, false), true, false, false},
        {"submitted, no answer", batch(true, false, false, false, false), false, true, false},
        {"submitted with a server id", batch(true, false, false, false, true), false, true, false},
        {"submitted and retryable", batch(true, true, false, false, false), true, false, false},
        {"retryable, never marked submitted", batch(false, true, false, false, false), true, false, false},
        {"raw file, not submitted", batch(false, false, false, true, false), false, false, true},
        {"result, submitted", batch(true, false, true, false, true), false, false, true},
        {"result, retryable", batch(true, true, true, false, false), false, false, true},
    };
    VoiceScratch scratch;
    Checkpoint checkpoint = freshCheckpoint(scratch.root(), 1);
    // The fixture's own batch has to go, so that a row's index in the table is also its index in
    // the checkpoint. The expected index lists depend on that.
    checkpoint.batches.clear();
    Indices toGenerate, unknown;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].state.hasAudio(), cases[i].hasAudio);
        checkpoint.batches.push_back(cases[i].state);
        if (cases[i].toGenerate) toGenerate.push_back(i);
        if (cases[i].unknown) unknown.push_back(i);
        // This checks the table, not the checkpoint: no row may claim both. A batch in both lists
        // would be sent again while the outcome of its first submission is still open.
        EXPECT_FALSE(cases[i].toGenerate && cases[i].unknown);
    }
    // With the rows above, {0, 3, 4} are to generate and {1, 2} are unknown, while 5, 6 and 7 have
    // audio and appear in neither. The comparison also fixes the ascending order.
    EXPECT_EQ(checkpoint.batchesToGenerate(), toGenerate);
    EXPECT_EQ(checkpoint.unknownBatches(), unknown);
}

// Fields that must survive are given telling values first: a charge of 0 that is set, an uncertain
// amount and an analysis. Comparing whole checkpoints then catches a change to any field that
// equality covers.
TEST(VoiceCheckpointBatches, MarkSubmittedClearsRetryableAndTheOldServerIDOnly) {
    VoiceScratch scratch;
    Checkpoint checkpoint = freshCheckpoint(scratch.root(), 2);
    // A reference into the vector, so the edits below land in the checkpoint before the expected
    // copy is taken from it.
    Checkpoint::Batch& batch = checkpoint.batches[1];
    batch.submitted = true;
    batch.retryable = true;
    batch.serverID = "job-old";
    batch.charged = 0;
    batch.uncertain = 1.5;
    batch.analysis = Checkpoint::Analysis{};
    Checkpoint expected = checkpoint;
    expected.batches[1].retryable = false;
    expected.batches[1].serverID.reset();
    checkpoint.markSubmitted(1);
    EXPECT_EQ(checkpoint, expected);
    // Until the call, batch 1 was retryable and so to generate. Clearing that flag while it stays
    // submitted moves it to the unknown ones, and batch 0 remains to generate.
    EXPECT_EQ(checkpoint.unknownBatches(), Indices{1});
    EXPECT_EQ(checkpoint.batchesToGenerate(), Indices{0});
    // Batch 1 was submitted from the start, so only this call on a fresh batch shows that the flag
    // gets set.
    checkpoint.markSubmitted(0);
    EXPECT_TRUE(checkpoint.batches[0].submitted);
    // Two batches make 2 the first index past the end. It must throw and not add a batch.
    EXPECT_THROW(checkpoint.markSubmitted(2), std::out_of_range);
}

// The server id is taken from every status here, but a result replaces the earlier one only when
// the status carries one. A confirmed charge replaces the charged amount and clears the uncertain
// one; without a confirmation both stay as they were.
TEST(VoiceCheckpointBatches, RecordTakesTheIdTheResultAndTheConfirmedCharge) {
    struct Case {
        const char* name;
        const char* status;
        bool hadRemote;  // the batch held a result before
        std::optional<JSONValue> remote;
        // Each run starts from 1 charged and 4 uncertain, so "1, 4" in a row means untouched and
        // "x, 0" means that x was confirmed.
        double charged, uncertain;
    };
    const JSONValue earlier = JSONValue::decode(R"({"url":"https://cdn.example/old.wav"})");
    // The rows rank the sources of a charge. An amount inside billing wins over the top-level
    // credits (3, not 9), "not_charged" gives 0 even beside credits of 9, and billing marked
    // "charged" without an amount uses the top-level 2. A negative amount is treated as no amount.
    const Case cases[] = {
        {"no charge known", R"({"job_id":"job-1","status":"running"})", false, std::nullopt, 1, 4},
        {"no charge known keeps the result", R"({"job_id":"job-1","status":"queued"})", true, earlier, 1, 4},
        {"billing confirms nothing, no credits", R"({"job_id":"job-1","status":"running","billing":{"status":"pending_review"}})",
         false, std::nullopt, 1, 4},
        {"credits charged", R"({"job_id":"job-1","status":"running","credits_charged":2.5})", false, std::nullopt, 2.5, 0},
        {"billing before credits",
         R"({"job_id":"job-1","status":"running","credits_charged":9,"billing":{"status":"charged","credits_charged":3}})",
         false, std::nullopt, 3, 0},
        {"not charged confirms 0",
         R"({"job_id":"job-1","status":"failed","credits_charged":9,"billing":{"status":"not_charged"}})", false,
         std::nullopt, 0, 0},
        {"billing without an amount falls back to the credits",
         R"({"job_id":"job-1","status":"done","credits_charged":2,"billing":{"status":"charged"},)"
         R"("result":{"url":"https://cdn.example/v.mp3","words":[]}})",
         true, JSONValue::decode(R"({"url":"https://cdn.example/v.mp3","words":[]})"), 2, 0},
        {"a negative amount confirms nothing", R"({"job_id":"job-1","status":"running","credits_charged":-2})", false,
         std::nullopt, 1, 4},
    };
    VoiceScratch scratch;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Checkpoint checkpoint = freshCheckpoint(scratch.root(), 2);
        Checkpoint::Batch& batch = checkpoint.batches[1];
        batch.submitted = true;
        batch.charged = 1;
        batch.uncertain = 4;
        if (test.hadRemote) batch.remote = earlier;
        const std::optional<PellamJobStatus> status = PellamJobStatus::from(JSONValue::decode(test.status));
        // Stops the test here if the status was not read, because the next call dereferences it.
        ASSERT_TRUE(status);
        checkpoint.record(*status, 1);
        EXPECT_EQ(batch.serverID, "job-1");
        EXPECT_EQ(batch.remote, test.remote);
        EXPECT_EQ(batch.charged, test.charged);
        EXPECT_EQ(batch.uncertain, test.uncertain);
        EXPECT_TRUE(batch.submitted);
        EXPECT_EQ(checkpoint.batches[0], Checkpoint::Batch{}) << "other batches are left alone";
    }
}

// A resume writes into the voice-over folder and beside the recovery file, and sends the
// reference: a crafted file must not point any of them elsewhere.
class VoiceCheckpointPlaces : public ::testing::Test {
protected:
    // The root is checked before anything is created: with an empty root the paths below would be
    // relative, and the folders would appear in the working directory. `elsewhere` is a sibling of
    // `opened`, so it exists but lies outside it.
    void SetUp() override {
        ASSERT_FALSE(scratch.root().empty());
        opened = scratch.root() / "opened";
        folder = opened / "Voiceovers";
        recovery = folder / "Voiceover-1.recovery" / Checkpoint::fileName;
        elsewhere = scratch.root() / "elsewhere";
        for (const fs::path& made : {folder, recovery.parent_path(), elsewhere}) fs::create_directories(made);
        checkpoint = fullCheckpoint(folder, recovery.parent_path());
    }
    // Turns the outcome into text: empty when the places are accepted, otherwise the refusal's
    // words. Only PlaceRefusal is caught, so any other exception fails the test instead of passing
    // for a refusal.
    std::string refusal(const Checkpoint& c, const std::vector<fs::path>& owned) const {
        try {
            c.checkPlaces(recovery, owned);
        } catch (const Checkpoint::PlaceRefusal& error) {
            return error.what();
        }
        return {};
    }

    VoiceScratch scratch;
    fs::path opened, folder, recovery, elsewhere;
    Checkpoint checkpoint;
};

TEST_F(VoiceCheckpointPlaces, TheAIsOwnFoldersAreAccepted) {
    EXPECT_EQ(refusal(checkpoint, {opened}), "");
    // One owner in the list is enough: `elsewhere` does not hold the voice-over folder, the second
    // entry does.
    EXPECT_EQ(refusal(checkpoint, {elsewhere, folder}), "") << "the folder itself counts";
    // An owned folder named through a link, and a folder the AI opened through one.
    fs::create_symlink(opened, scratch.root() / "opened-link");
    EXPECT_EQ(refusal(checkpoint, {scratch.root() / "opened-link"}), "");
    // The reverse of the case before: now the checkpoint goes through the link and the owner is
    // the real path. Both pass only if the two sides are resolved before they are compared.
    Checkpoint throughLink = checkpoint;
    throughLink.input.folder = fileURL(scratch.root() / "opened-link" / "Voiceovers");
    EXPECT_EQ(refusal(throughLink, {opened}), "");
    // The folder need not exist yet, nor the files it will hold.
    Checkpoint later = checkpoint;
    later.input.folder = fileURL(opened / "Not yet" / "made");
    // The outputs are replaced together with the folder, so the line file also sits under folders
    // that are not on disk and its path cannot be resolved in full.
    later.outputs.clear();
    later.outputs[1] = {fileURL(opened / "Not yet" / "made" / "Line 2.m4a"), 1, {}};
    EXPECT_EQ(refusal(later, {opened}), "");
    // The clone source is never looked at here: it is read only after read access.
    Checkpoint clone = checkpoint;
    clone.input.cloneURL = "file:///etc/shadow";
    EXPECT_EQ(refusal(clone, {opened}), "");
}

TEST_F(VoiceCheckpointPlaces, CraftedPlacesAreRefusedInWords) {
    // The link lies inside the voice-over folder but leads out of it, so a check on the spelling
    // of a path alone would accept what goes through it.
    fs::create_symlink(elsewhere, folder / "escape");
    // Each row spoils one place in a checkpoint that is otherwise accepted. "escape/../Voiceovers"
    // looks like a path inside the folder when ".." is dropped as text, but on disk the link is
    // followed first and ".." then leads to the scratch root. "opened2" shares its first letters
    // with "opened", so whole path components have to match.
    const struct {
        const char* name;
        std::function<void(Checkpoint&)> edit;
        // Only a part of the message, because the scratch paths differ between runs. Rows with a
        // fixed path also check how it is quoted.
        const char* says;
    } cases[] = {
        {"folder /etc", [](Checkpoint& c) { c.input.folder = "file:///etc"; }, "the voice-over folder \u201C/etc\u201D"},
        {"folder above the opened one", [&](Checkpoint& c) { c.input.folder = fileURL(scratch.root()); },
         "the voice-over folder"},
        {"folder climbing out", [&](Checkpoint& c) { c.input.folder = fileURL(opened) + "/../elsewhere"; },
         "the voice-over folder"},
        {"folder through a link", [&](Checkpoint& c) { c.input.folder = fileURL(folder / "escape"); },
         "the voice-over folder"},
        {"folder past a link and back", [&](Checkpoint& c) { c.input.folder = fileURL(folder) + "/escape/../Voiceovers"; },
         "the voice-over folder"},
        {"folder a sibling with the same start", [&](Checkpoint& c) { c.input.folder = fileURL(scratch.root() / "opened2"); },
         "the voice-over folder"},
        {"reference file://", [](Checkpoint& c) { c.referenceURL = "file:///etc/passwd"; },
         "the voice reference \u201Cfile:///etc/passwd\u201D, which is not an https address"},
        {"reference http", [](Checkpoint& c) { c.referenceURL = "http://files.pellam.app/ref.wav"; },
         "which is not an https address"},
        {"reference without a host", [](Checkpoint& c) { c.referenceURL = "https:///ref.wav"; },
         "which is not an https address"},
        {"batch audio elsewhere", [&](Checkpoint& c) { c.batches[0].rawFile = fileURL(elsewhere / "batch-0"); },
         "the audio of batch 0"},
        {"batch audio /etc/passwd", [](Checkpoint& c) { c.batches[1].rawFile = "file:///etc/passwd"; },
         "the audio of batch 1 \u201C/etc/passwd\u201D"},
        {"batch audio through a link", [&](Checkpoint& c) { c.batches[0].rawFile = fileURL(folder / "escape" / "batch-0"); },
         "the audio of batch 0"},
        {"batch audio past a link and back", [&](Checkpoint& c) { c.batches[0].rawFile = fileURL(folder) + "/escape/../batch-0"; },
         "the audio of batch 0"},
        {"batch audio not a file URL", [](Checkpoint& c) { c.batches[0].rawFile = "https://cdn.example/batch-0"; },
         "the audio of batch 0"},
        {"line file elsewhere", [&](Checkpoint& c) { c.outputs[0].url = fileURL(elsewhere / "Line 1.m4a"); },
         "the voice file of line 0"},
        {"line file is the folder itself", [&](Checkpoint& c) { c.outputs[0].url = fileURL(folder); },
         "the voice file of line 0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new copy for each row, so that one edit cannot cause the refusal expected of the next.
        Checkpoint crafted = checkpoint;
        test.edit(crafted);
        const std::string said = refusal(crafted, {opened});
        EXPECT_NE(said.find(test.says), std::string::npos) << said;
        EXPECT_NE(said.find("Nothing was written or sent."), std::string::npos) << said;
    }
    // No owned folder at all: nothing is the AI's.
    EXPECT_NE(refusal(checkpoint, {}), "");
    // An empty path has no components, so a plain prefix comparison would find it at the start of
    // every path and make it own everything.
    EXPECT_NE(refusal(checkpoint, {fs::path()}), "");
}

// A single name of 4000 characters is also longer than common file systems allow, so trouble in
// looking it up must still come out as a PlaceRefusal. The bound of 600 counts bytes and leaves
// room for the words around the shortened path.
TEST_F(VoiceCheckpointPlaces, ALongPlaceIsQuotedElided) {
    Checkpoint crafted = checkpoint;
    crafted.input.folder = "file:///" + std::string(4000, 'a');
    const std::string said = refusal(crafted, {opened});
    EXPECT_LT(said.size(), 600u);
    EXPECT_NE(said.find("\u2026"), std::string::npos);
}

}  // namespace
}  // namespace tavlen
