// The recovery record's file: written and read back whole, judged by jq and stat, and refused
// whole when it breaks a rule or does not decode.
#include "Tavlen/tests/cloud/voice/VoiceCheckpointFixture.h"

#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "platform/system/AtomicFile.h"

#include <sys/stat.h>

#include <clocale>
#include <functional>

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Checkpoint = PellamVoiceCheckpoint;

// Neither path exists when a test starts. Tests that call write() on recovery rely on it to make
// the folders; those that put text there themselves create them first.
class VoiceCheckpointFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. With an empty root the paths
        // below would be relative and land in the working directory.
        ASSERT_FALSE(scratch.root().empty());
        // The space, the accented letter and the percent sign all need escaping in a file URL, so
        // a folder that is not encoded, or is encoded twice, shows up.
        folder = scratch.root() / "Voice overs é%";
        recovery = folder / "Voiceover-6F9619FF-8B86-4D11-B42D-00C04FC964FF.recovery" / Checkpoint::fileName;
    }

    VoiceScratch scratch;
    fs::path folder, recovery;
};

// Two checkpoints make the round trip: one with its optional fields filled and one without them.
TEST_F(VoiceCheckpointFile, WrittenAndReadBackEqualWithAbsentFieldsLeftOut) {
    const Checkpoint full = fullCheckpoint(folder, recovery.parent_path());
    full.write(recovery);
    EXPECT_EQ(Checkpoint::load(recovery), full);

    const Checkpoint fresh = freshCheckpoint(folder);
    fresh.write(recovery);
    EXPECT_EQ(Checkpoint::load(recovery), fresh);
    ORVIK_REQUIRE_TOOL("jq");
    // Equality after loading cannot show that absent fields were left out, since null reads as
    // absent too. Only the keys in the file tell the two apart.
    EXPECT_EQ(jq(recovery, "keys"),
              R"(["batches","id","input","landingIDs","outputs","plan","projectToken","version"])");
    EXPECT_EQ(jq(recovery, ".input | keys"),
              R"(["folder","language","lines","playhead","speed","subtitles","voice"])");
    // The batch's zeros and falses are written out because the reader requires those four keys;
    // the optional ones are left out.
    EXPECT_EQ(jq(recovery, ".batches[0]"), R"({"charged":0,"retryable":false,"submitted":false,"uncertain":0})");
    EXPECT_EQ(jq(recovery, ".input.lines[0] | keys"), R"(["text"])");
    // An empty map is still written, as a file without "outputs" is refused.
    EXPECT_EQ(jq(recovery, ".outputs"), "{}");
}

TEST_F(VoiceCheckpointFile, JqSeesCompactSortedKeysNoNullsAndPlainSlashes) {
    ORVIK_REQUIRE_TOOL("jq");
    Checkpoint full = fullCheckpoint(folder, recovery.parent_path());
    full.write(recovery);
    const std::string text = fileText(recovery);
    // jq prints the same document in compact, sorted form, so its output equals the text only if
    // the file already had that form.
    EXPECT_EQ(jq(recovery, ".", "-cS"), text) << "compact, keys sorted at every level";
    // The stored service result is taken out first because it contains a null of its own. The
    // filter then visits the values at every depth.
    EXPECT_EQ(jq(recovery, "del(.batches[].remote) | [.. | select(. == null)] | length"), "0");
    // JSON allows a slash to be written with a backslash before it; the file is expected to hold
    // it bare.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\"https://files.pellam.app/uploads/ref/1.wav\""), std::string::npos);
    // This includes the end of the file, where no closing line break is written either.
    EXPECT_EQ(text.find('\n'), std::string::npos);

    const struct {
        const char* filter;
        std::string expected;
    } members[] = {
        {".version", "1"},
        {".id", "\"" + full.id.toString() + "\""},
        {".input.folder", "\"" + fileURL(folder) + "\""},
        {".input.folder | test(\"%C3%A9%25$\")", "true"},
        {".input.audioTrack, .input.maxLines", "2\n2"},
        {".outputs | keys", R"(["0"])"},
        {".outputs[\"0\"].duration", "1"},
        {".landingIDs | map(test(\"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$\")) | all", "true"},
        {".batches[0].analysis.slices[1]", R"({"end":2.5,"part":{"line":1,"text":"A long line,"},"start":1})"},
        {".batches[0].analysis.words[1] | keys", R"(["end","start","text"])"},
        {".batches[0].remote", R"({"duration":2.5,"url":"https://cdn.example/a/b.wav","words":null})"},
        {".batches[1] | has(\"serverID\"), has(\"rawFile\"), has(\"remote\")", "false\nfalse\nfalse"},
        {".issue", R"({"batch":1,"message":"no words","stage":"subtitle_alignment"})"},
        {".plan.batches[1].request.idempotencyKey", R"("8d0c6b5a-2e4f-4b3a-8c1d-9e8f7a6b5c4d")"},
        {".applied", R"({"clips":["A","B"],"lane":2})"},
    };
    for (const auto& member : members) EXPECT_EQ(jq(recovery, member.filter), member.expected) << member.filter;
    // "words": null inside the stored result is the service's own value, kept as it came.
    EXPECT_EQ(jq(recovery, "[paths(. == null)] | map(map(tostring) | join(\".\"))"), R"(["batches.0.remote.words"])");
}

// Numbers are written and read without the locale: a German one would write "1,25".
TEST_F(VoiceCheckpointFile, NumbersKeepTheirPointUnderAGermanLocale) {
    ORVIK_REQUIRE_TOOL("jq");
    // The returned text may be overwritten by the next setlocale call, so it is copied before the
    // locale changes.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const Checkpoint full = fullCheckpoint(folder, recovery.parent_path());
    full.write(recovery);
    const Checkpoint read = Checkpoint::load(recovery);
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(read, full);
    // With a decimal comma the file would not parse at all: in "speed":1,25 the comma ends the
    // member, and a bare 25 cannot follow it.
    EXPECT_EQ(jq(recovery, ".input.speed, .input.playhead, .input.cloneStart"), "1.25\n0.1\n3.25");
}

TEST_F(VoiceCheckpointFile, FoldersMadeHereAre0700AndTheFile0600) {
    ORVIK_REQUIRE_TOOL("stat");
    // Under this mask folders and files made with the usual modes come out as 755 and 644. Under a
    // stricter one such as 077 they would be 700 and 600 anyway, and the test would prove nothing.
    const mode_t previous = ::umask(022);
    // Three levels are missing here, and each one has to come out private, not only the innermost.
    const fs::path deep = scratch.root() / "made" / "here" / "Voiceover-X.recovery" / Checkpoint::fileName;
    freshCheckpoint(folder).write(deep);
    // Asks stat for the octal mode, apart from the code under test. The path is quoted because it
    // passes through a shell.
    const auto mode = [](const fs::path& path) { return commandOutput("stat -c %a " + shellQuoted(path.string())); };
    EXPECT_EQ(mode(scratch.root() / "made"), "700");
    EXPECT_EQ(mode(scratch.root() / "made" / "here"), "700");
    EXPECT_EQ(mode(deep.parent_path()), "700");
    EXPECT_EQ(mode(deep), "600");

    // A folder that exists keeps its permissions; a file that was readable by others is not.
    const fs::path open = scratch.root() / "open";
    fs::create_directory(open);
    // Set explicitly because the mode given at creation is narrowed by the umask, while a later
    // change is not.
    fs::permissions(open, fs::perms(0755));
    writeText(open / Checkpoint::fileName, "{}");
    fs::permissions(open / Checkpoint::fileName, fs::perms(0644));
    // Writing into the existing file would leave its 644 in place, so ending at 600 means the
    // write sets the mode itself or puts a new file there.
    freshCheckpoint(folder).write(open / Checkpoint::fileName);
    EXPECT_EQ(mode(open), "755");
    EXPECT_EQ(mode(open / Checkpoint::fileName), "600");
    // The "{}" that stood here would not load, so three lines mean the content was replaced along
    // with the mode.
    EXPECT_EQ(Checkpoint::load(open / Checkpoint::fileName).input.lines.size(), 3u);
    ::umask(previous);
}

// Two ways to fail: a value that cannot be encoded, and a place where no folder can be made. The
// first must leave the old text untouched and nothing beside it.
TEST_F(VoiceCheckpointFile, AFailedWriteLeavesThePreviousFileWhole) {
    const Checkpoint before = freshCheckpoint(folder);
    before.write(recovery);
    const std::string text = fileText(recovery);
    Checkpoint broken = before;
    // JSON has no form for infinity, so the encoding itself fails.
    broken.batches[0].charged = std::numeric_limits<double>::infinity();
    EXPECT_THROW(broken.write(recovery), mcpkit::JSONError);
    EXPECT_EQ(fileText(recovery), text);
    for (const fs::directory_entry& entry : fs::directory_iterator(recovery.parent_path()))
        EXPECT_EQ(entry.path().filename(), Checkpoint::fileName) << "no temporary file is left";

    // A folder in the way of the file's own folder.
    writeText(scratch.root() / "plain", "x");
    // "plain" is a regular file, so "sub" cannot be made inside it.
    EXPECT_THROW(before.write(scratch.root() / "plain" / "sub" / Checkpoint::fileName), platform::FileError);
}

// Each validity rule broken alone, beside its accepted neighbours.
TEST_F(VoiceCheckpointFile, EachValidityRuleRefusesTheWholeFile) {
    using Edit = std::function<void(Checkpoint&)>;
    const auto lines = [](int count) {
        return [count](Checkpoint& c) {
            c.input.lines.assign(static_cast<std::size_t>(count), Checkpoint::Line{"x", std::nullopt});
            c.landingIDs.clear();
            c.outputs.clear();
            for (auto& batch : c.plan.batches) batch.speech.parts = {{0, "x"}};
        };
    };
    // Used for the first and third landing id. The count of three stays right, and comparing
    // neighbours alone would miss the repeat.
    const platform::Uuid twice = platform::Uuid::random();
    // Limits are tried on both sides: 1 to 50 lines, speed 0.5 to 2 with both ends allowed, audio
    // track from 0. With three lines the output keys and part lines run from 0 to 2, so 3 is the
    // first one refused. The row without plan batches clears the states as well, which keeps the
    // two lists equally long.
    const struct {
        const char* name;
        Edit edit;
        bool accepted;
    } cases[] = {
        {"as made", [](Checkpoint&) {}, true},
        {"version 2", [](Checkpoint& c) { c.version = 2; }, false},
        {"version 0", [](Checkpoint& c) { c.version = 0; }, false},
        {"0 lines", lines(0), false},
        {"1 line", lines(1), true},
        {"50 lines", lines(50), true},
        {"51 lines", lines(51), false},
        {"no plan batches", [](Checkpoint& c) { c.plan.batches.clear(); c.batches.clear(); }, false},
        {"folder an https URL", [](Checkpoint& c) { c.input.folder = "https://example.com/voices"; }, false},
        {"folder on another host", [](Checkpoint& c) { c.input.folder = "file://server/voices"; }, false},
        {"audio track -1", [](Checkpoint& c) { c.input.audioTrack = -1; }, false},
        {"audio track 0", [](Checkpoint& c) { c.input.audioTrack = 0; }, true},
        {"speed 0.5", [](Checkpoint& c) { c.input.speed = 0.5; }, true},
        {"speed 2", [](Checkpoint& c) { c.input.speed = 2; }, true},
        {"speed 0.49", [](Checkpoint& c) { c.input.speed = 0.49; }, false},
        {"speed 2.01", [](Checkpoint& c) { c.input.speed = 2.01; }, false},
        {"one batch state short", [](Checkpoint& c) { c.batches.pop_back(); }, false},
        {"one batch state too many", [](Checkpoint& c) { c.batches.emplace_back(); }, false},
        {"output of the last line", [&](Checkpoint& c) { c.outputs[2] = {fileURL(folder / "a.m4a"), 1, {}}; }, true},
        {"output key = line count", [&](Checkpoint& c) { c.outputs[3] = {fileURL(folder / "a.m4a"), 1, {}}; }, false},
        {"output key -1", [&](Checkpoint& c) { c.outputs[-1] = {fileURL(folder / "a.m4a"), 1, {}}; }, false},
        {"output duration 0", [&](Checkpoint& c) { c.outputs[0] = {fileURL(folder / "a.m4a"), 0, {}}; }, false},
        {"output url not a file", [](Checkpoint& c) { c.outputs[0] = {"https://example.com/a.m4a", 1, {}}; }, false},
        {"landing ids one per line",
         [](Checkpoint& c) { c.landingIDs = {platform::Uuid::random(), platform::Uuid::random(), platform::Uuid::random()}; },
         true},
        {"landing ids one short", [](Checkpoint& c) { c.landingIDs = {platform::Uuid::random(), platform::Uuid::random()}; },
         false},
        {"landing id repeated", [&](Checkpoint& c) { c.landingIDs = {twice, platform::Uuid::random(), twice}; }, false},
        {"plan batch without parts", [](Checkpoint& c) { c.plan.batches[1].speech.parts.clear(); }, false},
        {"part of the line count", [](Checkpoint& c) { c.plan.batches[1].speech.parts[0].line = 3; }, false},
        {"part of line -1", [](Checkpoint& c) { c.plan.batches[1].speech.parts[0].line = -1; }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Made anew for each row, so that one edit never adds to another.
        Checkpoint checkpoint = freshCheckpoint(folder);
        test.edit(checkpoint);
        EXPECT_EQ(checkpoint.isValid(), test.accepted);
        // write() does not judge validity: the broken checkpoints reach the disk too, and it is
        // load() that refuses them.
        checkpoint.write(recovery);
        const std::string written = fileText(recovery);
        if (test.accepted) {
            EXPECT_EQ(Checkpoint::load(recovery), checkpoint);
        } else {
            // Caught by hand rather than with EXPECT_THROW because the message and the code are
            // compared as well.
            try {
                Checkpoint::load(recovery);
                ADD_FAILURE() << "read";
            } catch (const Checkpoint::CorruptFile& error) {
                EXPECT_EQ(Checkpoint::CorruptFile::code, 259);
                // The message gives the file's name in curly quotes, without the folder it lies
                // in.
                EXPECT_STREQ(error.what(),
                             "The file \u201Cvoiceover-recovery.json\u201D could not be opened because it is not in "
                             "the correct format.");
            }
        }
        EXPECT_EQ(fileText(recovery), written) << "nothing is repaired or written back";
    }
}

// Saved forms that do not decode: the key path is named, nothing is filled in.
TEST_F(VoiceCheckpointFile, WhatDoesNotDecodeIsRefusedWithItsKeyPath) {
    // The full checkpoint is the starting point because optional parts such as issue, analysis and
    // rawFile must exist before a row can damage them.
    const JSONValue valid = fullCheckpoint(folder, recovery.parent_path()).storedValue();
    using Path = std::vector<JSONStep>;
    const struct {
        Path path;
        std::optional<JSONValue> value;  // none: the key is removed
        // The complete message expected, which also labels the row in a failure.
        const char* named;
    } cases[] = {
        {{"version"}, std::nullopt, "checkpoint.version: missing"},
        {{"id"}, std::nullopt, "checkpoint.id: missing"},
        {{"input"}, std::nullopt, "checkpoint.input: missing"},
        {{"projectToken"}, std::nullopt, "checkpoint.projectToken: missing"},
        {{"plan"}, std::nullopt, "checkpoint.plan: missing"},
        {{"batches"}, std::nullopt, "checkpoint.batches: missing"},
        {{"outputs"}, std::nullopt, "checkpoint.outputs: missing"},
        {{"landingIDs"}, std::nullopt, "checkpoint.landingIDs: missing"},
        {{"input", "lines"}, std::nullopt, "checkpoint.input.lines: missing"},
        {{"input", "language"}, std::nullopt, "checkpoint.input.language: missing"},
        {{"input", "voice"}, std::nullopt, "checkpoint.input.voice: missing"},
        {{"input", "speed"}, std::nullopt, "checkpoint.input.speed: missing"},
        {{"input", "subtitles"}, std::nullopt, "checkpoint.input.subtitles: missing"},
        {{"input", "folder"}, std::nullopt, "checkpoint.input.folder: missing"},
        {{"input", "playhead"}, std::nullopt, "checkpoint.input.playhead: missing"},
        {{"input", "lines", std::size_t{1}, "text"}, std::nullopt, "checkpoint.input.lines[1].text: missing"},
        {{"batches", std::size_t{1}, "submitted"}, std::nullopt, "checkpoint.batches[1].submitted: missing"},
        {{"batches", std::size_t{1}, "charged"}, std::nullopt, "checkpoint.batches[1].charged: missing"},
        {{"batches", std::size_t{1}, "uncertain"}, std::nullopt, "checkpoint.batches[1].uncertain: missing"},
        {{"batches", std::size_t{1}, "retryable"}, std::nullopt, "checkpoint.batches[1].retryable: missing"},
        {{"batches", std::size_t{0}, "analysis", "slices"}, std::nullopt, "checkpoint.batches[0].analysis.slices: missing"},
        {{"batches", std::size_t{0}, "analysis", "words", std::size_t{0}, "end"}, std::nullopt,
         "checkpoint.batches[0].analysis.words[0].end: missing"},
        {{"batches", std::size_t{0}, "analysis", "slices", std::size_t{0}, "part"}, std::nullopt,
         "checkpoint.batches[0].analysis.slices[0].part: missing"},
        {{"outputs", "0", "words"}, std::nullopt, "checkpoint.outputs.0.words: missing"},
        {{"outputs", "0", "duration"}, std::nullopt, "checkpoint.outputs.0.duration: missing"},
        {{"issue", "stage"}, std::nullopt, "checkpoint.issue.stage: missing"},
        {{"issue", "message"}, std::nullopt, "checkpoint.issue.message: missing"},
        {{"version"}, JSONValue("1"), "checkpoint.version: not a number"},
        {{"version"}, JSONValue(1.5), "checkpoint.version: not an integer"},
        {{"input", "audioTrack"}, JSONValue(0.5), "checkpoint.input.audioTrack: not an integer"},
        {{"input", "speed"}, JSONValue("fast"), "checkpoint.input.speed: not a number"},
        {{"input", "speed"}, JSONValue(), "checkpoint.input.speed: not a number"},
        {{"batches", std::size_t{0}, "submitted"}, JSONValue(1), "checkpoint.batches[0].submitted: not a boolean"},
        {{"input", "folder"}, JSONValue("no scheme here"), "checkpoint.input.folder: not a URL"},
        {{"referenceURL"}, JSONValue("::"), "checkpoint.referenceURL: not a URL"},
        {{"batches", std::size_t{0}, "rawFile"}, JSONValue("batch 0"), "checkpoint.batches[0].rawFile: not a URL"},
        {{"id"}, JSONValue("6F9619FF-8B86-4D11"), "checkpoint.id: not a UUID"},
        {{"landingIDs", std::size_t{1}}, JSONValue(7), "checkpoint.landingIDs[1]: not a string"},
        {{"outputs", "one"}, JSONValue::decode(R"({"url":"file:///a","duration":1,"words":[]})"),
         "checkpoint.outputs.one: the key is not a decimal integer"},
        {{"issue", "stage"}, JSONValue("sleeping"), "checkpoint.issue.stage: not a stage of a run"},
        {{"issue", "stage"}, JSONValue("Download"), "checkpoint.issue.stage: not a stage of a run"},
        {{"outputs"}, JSONValue(JSONValue::Array{}), "checkpoint.outputs: not an object"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named);
        fs::create_directories(recovery.parent_path());
        // Written as plain text, past write(), since most of these forms could not come from a
        // Checkpoint.
        writeText(recovery, editedJSON(valid, test.path, test.value).encodedData());
        try {
            Checkpoint::load(recovery);
            ADD_FAILURE() << "read";
        } catch (const PellamStoredFormError& error) {
            EXPECT_EQ(std::string(error.what()), test.named);
        }
    }

    // The plan's own keys are its reader's to name; the checkpoint says where the plan lies.
    writeText(recovery, editedJSON(valid, {"plan", "batches", std::size_t{0}, "request"}, std::nullopt).encodedData());
    try {
        Checkpoint::load(recovery);
        ADD_FAILURE() << "read";
    } catch (const PellamStoredFormError& error) {
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // message begins with this prefix.
        EXPECT_EQ(std::string(error.what()).rfind("checkpoint.plan: ", 0), 0u) << error.what();
    }

    // Text that is not JSON, a missing file, a folder and a file past the bound.
    writeText(recovery, "{\"version\":1,");
    EXPECT_THROW(Checkpoint::load(recovery), mcpkit::JSONError);
    EXPECT_THROW(Checkpoint::load(scratch.root() / "nothing.json"), platform::FileError);
    EXPECT_THROW(Checkpoint::load(scratch.root()), platform::FileError);
    // Growing the file fills it with zero bytes, one past the limit. The text in front is still
    // broken JSON, so getting FileError instead of JSONError shows that the size is checked before
    // parsing.
    fs::resize_file(recovery, Checkpoint::maximumFileBytes + 1);
    EXPECT_THROW(Checkpoint::load(recovery), platform::FileError);
}

// The tolerant side of reading: extra keys change nothing, and null stands for absent where a
// member is optional.
TEST_F(VoiceCheckpointFile, UnknownKeysAreIgnoredAndNullReadsAsAbsent) {
    const Checkpoint full = fullCheckpoint(folder, recovery.parent_path());
    JSONValue stored = full.storedValue();
    using Path = std::vector<JSONStep>;
    // Each pass edits the result of the one before, so a single file ends up with the extra key in
    // all these places. The plan is not among them.
    for (const Path& path : {Path{"later"}, Path{"input", "later"}, Path{"input", "lines", std::size_t{0}, "later"},
                             Path{"batches", std::size_t{0}, "later"}, Path{"outputs", "0", "later"},
                             Path{"issue", "later"}, Path{"batches", std::size_t{0}, "analysis", "later"}})
        stored = editedJSON(stored, path, JSONValue("from a later build"));
    fs::create_directories(recovery.parent_path());
    writeText(recovery, stored.encodedData());
    EXPECT_EQ(Checkpoint::load(recovery), full);

    Checkpoint withoutNote = full;
    withoutNote.input.note.reset();
    withoutNote.referenceURL.reset();
    // The same two members as above, set to null in the file instead of being removed. This holds
    // for optional members only; a null speed is refused.
    stored = editedJSON(editedJSON(full.storedValue(), {"input", "note"}, JSONValue()), {"referenceURL"}, JSONValue());
    writeText(recovery, stored.encodedData());
    EXPECT_EQ(Checkpoint::load(recovery), withoutNote);
}

}  // namespace
}  // namespace tavlen
