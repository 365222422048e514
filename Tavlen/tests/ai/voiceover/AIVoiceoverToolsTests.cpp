// add_voiceover from the request to the insertion, with lines "spoken" by copying tone files of
// known lengths, so that the placement, the answer, the undo step and the refusals can be judged
// without a speech engine; and the pure rules of starts and file names.
#include "Tavlen/tests/ai/AIRouterToolTest.h"

#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/voiceover/AISystemSpeaker.h"
#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/timeline/TimelineState.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <optional>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using AIVoiceoverTool::Spoken;

// The directory and what lies in it are removed when the Folder goes, so one has to outlive the
// last use of its files. The path is converted on each call because the tools take std::filesystem
// paths, not Qt strings.
struct Folder {
    QTemporaryDir dir;
    fs::path path() const { return dir.path().toStdString(); }
};

// Fills only what the start rule is tested on: an optional start of the line's own, the clip's
// source length and its speed. The text is the same for each line because it plays no part in the
// placement.
Spoken spokenLine(double length, std::optional<double> start = std::nullopt, double speed = 1) {
    Spoken s;
    s.line.text = "line";
    s.line.start = start;
    s.clip.sourceDuration = length;
    s.clip.speed = speed;
    return s;
}

// A line without a start follows the end of the line before it after a gap of 0.3 seconds. From
// base 10, a line of 2 seconds ends at 12, the next starts at 12.3, lasts 3 seconds to 15.3, and
// the third starts at 15.6.
TEST(AIVoiceoverLineStarts, FollowTheLineBeforeOrTheirOwnStart) {
    struct Case {
        const char* name;
        std::vector<Spoken> spoken;
        double base;
        std::vector<double> starts;
    };
    // The second case never uses its base of 10: the first line has its own start at 5, the second
    // follows it at 5 + 2 + 0.3 = 7.3, and the third goes back to its own 1. In the third case 2
    // seconds at double speed take 1 second, so the next line starts at 1.3.
    const std::vector<Case> cases{
        {"one after another from the base", {spokenLine(2), spokenLine(3), spokenLine(1)}, 10, {10, 12.3, 15.6}},
        {"own starts, even before the others", {spokenLine(2, 5), spokenLine(1), spokenLine(1, 1)}, 10, {5, 7.3, 1}},
        {"a faster clip is shorter", {spokenLine(2, std::nullopt, 2), spokenLine(1)}, 0, {0, 1.3}},
        {"nothing spoken", {}, 4, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> starts = AIVoiceoverTool::lineStarts(c.spoken, c.base);
        // The sizes have to agree before the loop, which indexes both lists by the same number.
        ASSERT_EQ(starts.size(), c.starts.size()) << c.name;
        for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << c.name << " " << i;
    }
}

TEST(AIVoiceoverFileNames, AreFreeOnDiskAndAmongTheNamesHandedOut) {
    Folder folder;
    // The stem is cut to 24 characters, which here ends after the "t" of "tour". The two texts of
    // this test differ only beyond that cut, so they compete for one name.
    const fs::path first = AIVoiceoverTool::voiceFile(folder.path(), "Welcome to the harbour tour, everyone!");
    EXPECT_EQ(first.filename(), "Welcome to the harbour t.m4a");
    // A second voice-over running at the same time gets the numbered name before either file exists.
    AIVoiceoverTool::pathsInUse().insert(first.string());
    // The name is only proposed here, not reserved: the same question after the erase below gets
    // the number 2 again, not 3. A caller has to enter the path in pathsInUse itself, or write the
    // file, before it asks for the next name.
    EXPECT_EQ(AIVoiceoverTool::voiceFile(folder.path(), "Welcome to the harbour tour").filename(),
              "Welcome to the harbour t 2.m4a");
    // With the handed-out name gone and the file written, the disk alone now makes the name taken.
    // This checks the second source of collisions apart from the first.
    AIVoiceoverTool::pathsInUse().erase(first.string());
    std::ofstream(first) << "x";
    EXPECT_EQ(AIVoiceoverTool::voiceFile(folder.path(), "Welcome to the harbour tour").filename(),
              "Welcome to the harbour t 2.m4a");
    // Punctuation and spaces leave no stem, so the fixed word "Voiceover" stands in for it.
    EXPECT_EQ(AIVoiceoverTool::voiceFile(folder.path(), "!!! ???").filename(), "Voiceover.m4a");
}

// Line files written one after another into one folder, each named before it is written: equal
// texts and texts without a stem are numbered past the files already there.
TEST(AIVoiceoverFileNames, LinesWrittenInTurn) {
    struct Step {
        const char* text;
        const char* expected;
    };
    // The third text shows what cleaning does: outer spaces go, inner runs shrink to one, the
    // exclamation mark goes and the case stays. "good MORNING" therefore differs from "Good
    // morning" and needs no number, which counts on a file system that tells case apart. The
    // fourth text, without its full stop, has the same stem as the first two and becomes number 3.
    // An apostrophe stays in the name.
    const Step steps[] = {
        {"Good morning.", "Good morning.m4a"},
        {"Good morning.", "Good morning 2.m4a"},
        {"  good   MORNING!  ", "good MORNING.m4a"},
        {"Good morning", "Good morning 3.m4a"},
        {"...", "Voiceover.m4a"},
        {"", "Voiceover 2.m4a"},
        {"\u2014 \u2014", "Voiceover 3.m4a"},
        {"It's a fine day", "It's a fine day.m4a"},
    };
    Folder folder;
    for (const Step& step : steps) {
        const fs::path file = AIVoiceoverTool::voiceFile(folder.path(), step.text);
        EXPECT_EQ(file.parent_path(), folder.path()) << step.text;
        EXPECT_EQ(file.filename(), step.expected) << step.text;
        // Writing the file is what takes the name. Without it each repeated text would get the
        // same unnumbered name again, as this test enters nothing in pathsInUse.
        std::ofstream(file) << "x";
    }
}

// A line's control characters stay in its file's name, which the file system takes; a NUL parts
// words as a space, so that every numbered name is a name of its own and the search ends.
TEST(AIVoiceoverFileNames, ControlCharactersOfALine) {
    // The text is a string_view because some lines hold a NUL, at which a plain C string would
    // end. Those entries give their length by hand: 6 is the NUL and the five letters of "Hello".
    struct Step {
        std::string_view text;
        const char* expected;
    };
    // The escape character stays while the bracket after it turns into a space, so "\x1B[1m"
    // becomes "\x1B 1m". A text of NULs alone has no stem, as with punctuation alone, and falls
    // back to "Voiceover".
    const Step steps[] = {
        {"\x1B[1mBold\x1B[0m", "\x1B 1mBold\x1B 0m.m4a"},
        {"\x1B[1mBold\x1B[0m", "\x1B 1mBold\x1B 0m 2.m4a"},
        {"ring\abell", "ring\abell.m4a"},
        {std::string_view("\0Hello", 6), "Hello.m4a"},
        {std::string_view("\0Hello", 6), "Hello 2.m4a"},
        {std::string_view("\0\0", 2), "Voiceover.m4a"},
        {std::string_view("\0\0", 2), "Voiceover 2.m4a"},
    };
    Folder folder;
    for (const Step& step : steps) {
        // Building the string from the view keeps its full length, so the NUL really reaches
        // voiceFile.
        const fs::path file = AIVoiceoverTool::voiceFile(folder.path(), std::string(step.text));
        EXPECT_EQ(file.parent_path(), folder.path()) << step.expected;
        EXPECT_EQ(file.filename(), step.expected);
        std::ofstream(file) << "x";
        // Looks for the file on disk under the very path that was returned. A name that still held
        // a NUL would be cut there on its way to the system.
        EXPECT_TRUE(fs::is_regular_file(file)) << step.expected;
    }
}

// Gives a mono AAC file with a 300 Hz sine of the wanted length. The length, printed with six
// decimals as in "2.000000", is both the duration for the encoder and a part of the cache name, so
// tones of different lengths are kept apart.
fs::path tone(double seconds) {
    const std::string d = std::to_string(seconds);
    return mediatest::cachedMedia("voiceover-tone-" + d + ".m4a",
                                  {"-f", "lavfi", "-i", "sine=f=300:r=24000:d=" + d, "-ac", "1", "-c:a", "aac", "-b:a", "64k"});
}

// Runs add_voiceover through the real router, project and workspace and replaces only the speech.
// A test steers it through three fields: lengths sets how long each line lasts, duringSpeaking
// runs code in the middle of the work, and voices says which voices there are. What happened is
// read from spokenTexts, answered and files().
class AIVoiceoverToolsTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        // The session id "A" is the one that the requests built by hand further down carry too, so
        // they belong to the session that opened this folder.
        workspace.open(folder.path(), AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        tools.install(router);
        // The voices are looked up through the fixture when the tool asks, so a test can still
        // change them after SetUp.
        tools.setVoices([this] { return voices; });
        // Each line "spoken" as a tone of the next length, its words the line's own, later on the
        // main thread as the engines answer.
        tools.setSpeaker([this](const VoiceoverLine& line, const AIVoiceoverInput&, const fs::path& url,
                                AIVoiceoverTools::SpeakDone done) {
            // The text is recorded before the hook runs, so inside duringSpeaking
            // spokenTexts.size() is the number of the current line, counted from 1.
            spokenTexts.push_back(line.text);
            // The n-th line asked for takes the n-th length, counted over all calls of a test.
            // at() throws when there are more lines than lengths, so a test that calls repeatedly
            // has to clear spokenTexts or give more lengths.
            const double length = lengths.at(spokenTexts.size() - 1);
            if (duringSpeaking) duringSpeaking();
            // The text, path, length and callback are copied into the posted task, because the
            // references the speaker was given need not last until it runs.
            MainThread::post([this, url, length, text = line.text, done] {
                // copy_file refuses to overwrite by default and throws, so two lines that were
                // given one name would not go unnoticed.
                fs::copy_file(tone(length), url);
                // Raised before done is called, because done may lead straight to the request for
                // the next line, whose hook reads this count.
                ++answered;
                // The whole line counts as one word that starts 0.1 seconds in and ends 0.1
                // seconds before the end: for a tone of 2 seconds, from 0.1 to 1.9. These times
                // are what the subtitles are made from.
                done(AIVoiceoverTools::Output{url, length, {TimedWord{text, 0.1, length - 0.1, std::nullopt}}});
            });
        });
        voices.systemVoices = {{"gmw/en-US", "English (America)", "en-US", AISystemVoice::Gender::male, 1, false}};
    }

    JSONValue call(JSONValue arguments) { return callTool("add_voiceover", std::move(arguments)); }
    VideoEditProject& project() { return registry.primary(); }
    // Names of the files in the voice folder, sorted because a directory is read in no fixed
    // order. A folder that was never made gives an empty list, which the refusal tests count on.
    // In byte order a space comes before a full stop, so "Good morning 2.m4a" precedes "Good
    // morning.m4a".
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        const fs::path voiceovers = folder.path() / "Orvik" / "Voiceovers";
        if (fs::exists(voiceovers))
            for (const auto& entry : fs::directory_iterator(voiceovers)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static JSONValue lines(std::vector<JSONValue> entries) { return JSONValue(JSONValue::Array(entries.begin(), entries.end())); }

    Folder folder;
    AISession session;
    AIJobs jobs;
    // Declared after session and jobs because members are built in the order of their declaration
    // and this one is given both.
    AIVoiceoverTools tools{registry, session, workspace, jobs};
    AILocalVoices voices;
    // Enough for three lines in total; the sum of the placement tests' numbers rests on these
    // values.
    std::vector<double> lengths{2, 3, 1};
    std::vector<std::string> spokenTexts;
    std::size_t answered = 0;  // lines the speaker has answered
    // Called once for each line, after its name was chosen and before its file exists. Empty means
    // nothing is run.
    std::function<void()> duringSpeaking;
};

TEST_F(AIVoiceoverToolsTest, LinesLandOnOneNewLaneFromThePlayheadAsOneStep) {
    project().clock().seek(10);
    // Counted before the call, as the new lane's name and the state after undo are both judged
    // against it.
    const std::size_t lanes = project().state().audioTracks.size();
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "The boats leave at nine."}}),
                          JSONValue::object({{"text", "Bring a warm coat."}}), JSONValue::object({{"text", "See you there."}})})}})));
    const JSONValue::Array& added = *answer["added"]->arrayValue();
    ASSERT_EQ(added.size(), 3u) << answer.encodedString();
    // The tones last 2, 3 and 1 seconds: 10 to 12, then 12.3 to 15.3, then 15.6 to 16.6. The last
    // end is also the expected length of the whole timeline.
    const std::vector<double> starts{10, 12.3, 15.6}, ends{12, 15.3, 16.6};
    for (std::size_t i = 0; i < added.size(); ++i) {
        // Lane names count from 1, so the added lane carries the old number of lanes plus one. All
        // three lines have to name the same lane.
        EXPECT_EQ(*added[i]["track"]->stringValue(), "A" + std::to_string(lanes + 1));
        EXPECT_NEAR(*added[i]["start"]->doubleValue(), starts[i], 1e-3);
        EXPECT_NEAR(*added[i]["end"]->doubleValue(), ends[i], 1e-3);
    }
    EXPECT_EQ(*added[1]["text"]->stringValue(), "Bring a warm coat.");
    // The file is reported relative to the opened folder, not as an absolute path.
    EXPECT_EQ(*added[0]["file"]->stringValue(), "Orvik/Voiceovers/The boats leave at nine.m4a");
    EXPECT_EQ(*(*answer["voice"])["name"]->stringValue(), "English (America)");
    EXPECT_EQ(*(*answer["voice"])["quality"]->stringValue(), "basic");
    EXPECT_NEAR(*answer["timeline_duration"]->doubleValue(), 16.6, 1e-3);
    // Looking up a missing key gives a null pointer, so this asks that the answer has no such
    // entry at all.
    EXPECT_FALSE(answer["subtitles"]) << "no subtitles asked for";
    EXPECT_EQ(project().state().audioTracks.size(), lanes + 1);

    EXPECT_EQ(project().undoActionName(), "Edit Timeline");
    project().undo();
    EXPECT_EQ(project().state().audioTracks.size(), lanes) << "one undo removes every line";
    // Undo takes back the timeline only; the recordings outlive it.
    EXPECT_EQ(files().size(), 3u) << "undo keeps the voice files";
}

// Two calls at once whose lines start alike: each line takes the first name that is neither on
// disk nor handed out, and every name is free again once both have answered.
TEST_F(AIVoiceoverToolsTest, CallsAtOnceNeverShareAName) {
    const std::vector<JSONValue> arguments{
        JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning."}}),
                                            JSONValue::object({{"text", "Good morning."}})})}}),
        JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning."}})})}}),
    };
    std::vector<std::optional<AIToolRouter::Answer>> answers(arguments.size());
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        // The requests go to the router directly, so the second is handed over before the first
        // has been answered.
        mcpkit::MCPBridge::Request request(std::to_string(k + 1), "add_voiceover", arguments[k], {}, {}, std::string("A"));
        // The index is captured by value and the list by reference. The list already has its full
        // size and is not resized, so each answer lands in its own slot, in whatever order they
        // come.
        router.handleToolCall(request, [] { return true; }, [&answers, k](AIToolRouter::Answer a) { answers[k] = std::move(a); });
    }
    // The speaker's answers are posted to the main thread, so this thread has to keep processing
    // events for the calls to go on. The limit ends the loop if an answer never comes, and the
    // assertion below then names the call.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!answers[0] || !answers[1]) && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::vector<std::vector<std::string>> expected{
        {"Orvik/Voiceovers/Good morning.m4a", "Orvik/Voiceovers/Good morning 2.m4a"},
        {"Orvik/Voiceovers/Good morning 3.m4a"},
    };
    for (std::size_t k = 0; k < answers.size(); ++k) {
        ASSERT_TRUE(answers[k]) << "call " << k + 1;
        const JSONValue answer = payload(answers[k]->result);
        const JSONValue* added = answer["added"];
        // An error has no "added" list. Checked first so that a failure prints the answer instead
        // of following a null pointer.
        ASSERT_TRUE(added && added->arrayValue()) << answer.encodedString();
        std::vector<std::string> named;
        for (const JSONValue& line : *added->arrayValue()) named.push_back(*line["file"]->stringValue());
        EXPECT_EQ(named, expected[k]) << "call " << k + 1;
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"Good morning 2.m4a", "Good morning 3.m4a", "Good morning.m4a"}));
    // A reservation that stayed behind would make later voice-overs skip a name that is free.
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty());
}

// A line's file is named as the line is about to be spoken: a file that appeared meanwhile under
// the next free name is left as it is, and the line takes the name after it.
TEST_F(AIVoiceoverToolsTest, ALineIsNamedAsItIsAboutToBeSpoken) {
    const fs::path voiceovers = folder.path() / "Orvik" / "Voiceovers";
    duringSpeaking = [&] {
        // Runs while the first line is being spoken, when its own name is taken but its file not
        // yet written. An ofstream makes no directories, so this also relies on the voice folder
        // being there before the speaker is asked.
        if (spokenTexts.size() == 1) std::ofstream(voiceovers / "Good morning 2.m4a") << "the user's";
    };
    lengths = {1, 1};
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "Good morning."}}), JSONValue::object({{"text", "Good morning."}})})}})));
    const JSONValue* added = answer["added"];
    ASSERT_TRUE(added && added->arrayValue()) << answer.encodedString();
    std::vector<std::string> named;
    for (const JSONValue& line : *added->arrayValue()) named.push_back(*line["file"]->stringValue());
    EXPECT_EQ(named, (std::vector<std::string>{"Orvik/Voiceovers/Good morning.m4a", "Orvik/Voiceovers/Good morning 3.m4a"}));
    // The content is compared, not just the presence, since an overwritten file would still carry
    // this name.
    std::ifstream kept(voiceovers / "Good morning 2.m4a");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
}

// Each line is asked for only once the one before it is answered and read back.
TEST_F(AIVoiceoverToolsTest, EachLineIsAskedForOnceTheOneBeforeIsAnswered) {
    std::vector<std::size_t> answeredWhenAsked;
    // Notes how many lines had been answered each time the speaker was asked. Lines asked for one
    // by one give 0, 1, 2; if all were asked for at once, the list would read 0, 0, 0.
    duringSpeaking = [&] { answeredWhenAsked.push_back(answered); };
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "One."}}), JSONValue::object({{"text", "Two."}}),
                          JSONValue::object({{"text", "Three."}})})}})));
    EXPECT_EQ(answeredWhenAsked, (std::vector<std::size_t>{0, 1, 2}));
    const JSONValue* added = answer["added"];
    ASSERT_TRUE(added && added->arrayValue()) << answer.encodedString();
    std::vector<std::string> texts;
    for (const JSONValue& line : *added->arrayValue()) texts.push_back(*line["text"]->stringValue());
    EXPECT_EQ(texts, (std::vector<std::string>{"One.", "Two.", "Three."}));
}

TEST_F(AIVoiceoverToolsTest, TheBaseIsThePlayheadOnceTheLastLineIsSpoken) {
    project().clock().seek(2);
    // Moves the playhead from 2 to 20 during the second and last line. The first line must then
    // start at 20 although it was spoken while the playhead stood at 2, so the base is not fixed
    // when the call begins.
    duringSpeaking = [this] {
        if (spokenTexts.size() == 2) project().clock().seek(20);
    };
    lengths = {1, 1};
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "Good morning."}}), JSONValue::object({{"text", "Good night."}})})}})));
    EXPECT_EQ(*(*answer["added"]->arrayValue())[0]["start"]->doubleValue(), 20);
}

TEST_F(AIVoiceoverToolsTest, StartsAreReportedToTheMillisecondHalvesAwayFromZero) {
    // 10.0625 is a sum of powers of two and so exact in a double, which makes 10062.5 milliseconds
    // a true half. Away from zero it gives 10.063, while rounding to even would give 10.062. The
    // end, 10.0625 + 2.5 = 12.5625, is a half as well and becomes 12.563.
    lengths = {2.5};
    const JSONValue answer = payload(call(
        JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Hello there."}, {"start", 10.0625}})})}})));
    const JSONValue& added = (*answer["added"]->arrayValue())[0];
    EXPECT_EQ(*added["start"]->doubleValue(), 10.063);
    EXPECT_EQ(*added["end"]->doubleValue(), 12.563);
}

TEST_F(AIVoiceoverToolsTest, SubtitlesAndTheirLineSettingAreTheSameUndoStep) {
    // The setting has to start at 1, or the change to 2 and its return by undo would prove
    // nothing.
    ASSERT_EQ(project().state().subtitleMaxLines, 1);
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "The boats leave at nine."}}),
                          JSONValue::object({{"text", "Bring a warm coat."}})})},
         {"subtitles", true},
         {"max_lines", 2}})));
    EXPECT_EQ(*(*answer["subtitles"])["added"]->intValue(), 2) << answer.encodedString();
    EXPECT_EQ(project().state().subtitleMaxLines, 2);
    EXPECT_EQ(project().state().subtitleCues(false).size(), 2u);
    // A single undo has to take back both the cues and the line setting; with two steps one of
    // them would remain.
    project().undo();
    EXPECT_EQ(project().state().subtitleMaxLines, 1);
    EXPECT_TRUE(project().state().subtitleCues(false).empty());
}

TEST_F(AIVoiceoverToolsTest, TheVoiceIsReportedByItsEngineAndQuality) {
    struct Case {
        std::optional<std::vector<std::string>> onDevice;
        int quality;
        std::string name, reported;
    };
    // The three qualities of the system voice are reported as "basic", "Enhanced" and "Premium".
    // Once there are on-device voices, one of them is chosen ahead of the system voice and
    // reported by its engine, whatever quality the system voice has.
    const std::vector<Case> cases{
        {std::nullopt, 1, "English (America)", "basic"},
        {std::nullopt, 2, "English (America)", "Enhanced"},
        {std::nullopt, 3, "English (America)", "Premium"},
        {std::vector<std::string>{"af_heart", "am_adam"}, 1, "af_heart", "Orvik voice"},
    };
    for (const Case& c : cases) {
        voices.onDeviceVoices = c.onDevice;
        voices.systemVoices[0].quality = c.quality;
        lengths.assign(1, 1.0);
        // The speaker finds a line's length by the number of texts recorded so far. Without this
        // the second round would ask for a second length, of which there is only one, and throw.
        spokenTexts.clear();
        const JSONValue answer =
            payload(call(JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning."}})})}})));
        EXPECT_EQ(*(*answer["voice"])["name"]->stringValue(), c.name);
        EXPECT_EQ(*(*answer["voice"])["quality"]->stringValue(), c.reported) << c.quality;
    }
}

TEST_F(AIVoiceoverToolsTest, ANewDocumentWhileSpeakingAddsNothingAndKeepsTheFiles) {
    // The document changes during the second of three lines. The third is still spoken and its
    // file written, as the expected files show, and the change is answered only at the end.
    duringSpeaking = [this] {
        if (spokenTexts.size() == 2) project().startNewDocumentGeneration();
    };
    const TimelineState before = project().state();
    const JSONValue result = call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "One."}}), JSONValue::object({{"text", "Two."}}),
                          JSONValue::object({{"text", "Three."}})})}}));
    EXPECT_TRUE(testing::isError(result));
    EXPECT_EQ(testing::resultText(result), "The project changed while the voiceover was being made. No lines were added.");
    // The whole state is compared with a copy from before the call, so a leftover lane would be
    // noticed as well as a leftover clip.
    EXPECT_TRUE(project().state() == before);
    EXPECT_EQ(files(), (std::vector<std::string>{"One.m4a", "Three.m4a", "Two.m4a"}));
}

TEST_F(AIVoiceoverToolsTest, RefusalsSpeakNothingAndChangeNothing) {
    struct Case {
        JSONValue arguments;
        std::string refusal;
    };
    // One more than the limit of 50. The lines themselves are in order, so the number is the one
    // thing to refuse, and each later case has a single fault in the same way.
    std::vector<JSONValue> many(51, JSONValue::object({{"text", "Good morning, everyone."}}));
    const std::vector<Case> cases{
        {JSONValue::object({{"lines", lines(many)}}), "lines is required: give 1\u201350 voiceover lines."},
        {JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning, everyone."}})})}, {"track", "V1"}}),
         "A voiceover goes on an audio track (A1, A2\u2026 or new_audio)."},
        {JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning, everyone."}})})}, {"max_lines", 2}}),
         "max_lines only applies with subtitles=true."},
    };
    const TimelineState before = project().state();
    for (const Case& c : cases) {
        const JSONValue result = call(c.arguments);
        EXPECT_TRUE(testing::isError(result)) << c.refusal;
        EXPECT_EQ(testing::resultText(result), c.refusal);
    }
    // The requests have to be refused before the speaker is asked and before a voice file is made;
    // checked once, after all the cases.
    EXPECT_TRUE(spokenTexts.empty());
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(project().state() == before);
}

// A voice folder that cannot be made: the system's error, in the words every tool gives one.
TEST_F(AIVoiceoverToolsTest, AVoiceFolderThatCannotBeMadeAnswersTheSystemsError) {
    fs::create_directories(folder.path() / "Orvik");
    // A plain file takes the name the folder needs, so creating the folder fails with the system's
    // own "Not a directory". The parent is made first because an ofstream would not create it.
    std::ofstream(folder.path() / "Orvik" / "Voiceovers") << "a file in the way";
    const TimelineState before = project().state();
    const JSONValue result = call(JSONValue::object({{"lines", lines({JSONValue::object({{"text", "Good morning."}})})}}));
    EXPECT_TRUE(testing::isError(result));
    EXPECT_EQ(testing::resultText(result), "Orvik could not do that: Not a directory");
    EXPECT_TRUE(spokenTexts.empty());
    EXPECT_TRUE(project().state() == before);
}

// The cloud road's door with a key on the account but no cloud to run on: the resume step comes
// first, a clone outside the readable folders is asked about before anything is read or sent,
// and a cloud voice is refused in words. Nothing is spoken, no job is made, the timeline stays.
TEST_F(AIVoiceoverToolsTest, TheCloudRoadAsksFirstAndRefusesWithoutACloud) {
    tools.setCloud(nullptr, [] { return true; });
    // A second temporary directory, which is not inside the folder the session has opened, so
    // reading from it needs the user's consent.
    Folder elsewhere;
    const fs::path speech = elsewhere.path() / "speaker.wav";
    // The file only has to exist: the call is first answered with a question and then refused for
    // want of a cloud, so its sound plays no part.
    std::ofstream(speech) << "RIFF";
    const JSONValue one = lines({JSONValue::object({{"text", "Good morning, everyone."}})});
    const std::string noCloud =
        "Not done: Pellam voices cannot be used in this Orvik (it has no cloud account). Nothing was sent or charged. "
        "Call add_voiceover with one of Orvik's own voices or a system voice.";
    struct Case {
        const char* name;
        JSONValue arguments;
        std::string refusal;  // empty: the read-access question
    };
    // The first case would also meet the missing cloud, as the default voice of the third does.
    // That it gets the other message shows that the resume arguments are judged first. The third
    // case shows that with a key the default is a cloud voice, and that the tool does not quietly
    // fall back to a local one.
    const std::vector<Case> cases{
        {"generate_missing alone", JSONValue::object({{"lines", one}, {"generate_missing", false}}),
         "generate_missing requires resume=recovery_file."},
        {"a cloud voice", JSONValue::object({{"lines", one}, {"voice", "Rachel"}}), noCloud},
        {"the default voice with a key", JSONValue::object({{"lines", one}}), noCloud},
        {"a clone outside the folders", JSONValue::object({{"lines", one}, {"clone_from", speech.string()}}), ""},
    };
    const TimelineState before = project().state();
    for (const Case& c : cases) {
        const JSONValue result = call(c.arguments);
        if (c.refusal.empty()) {
            // The question comes as an ordinary result with a status, not as an error.
            ASSERT_FALSE(testing::isError(result)) << c.name << ": " << testing::resultText(result);
            const JSONValue asked = payload(result);
            EXPECT_EQ(asked["status"]->stringValue() ? *asked["status"]->stringValue() : "", "needs_confirmation") << c.name;
            const std::string* token = asked["confirm_token"] ? asked["confirm_token"]->stringValue() : nullptr;
            ASSERT_TRUE(token) << c.name;
            // Agreed, the clone goes on to the cloud, which this test has none of.
            JSONValue::Object agreed = *c.arguments.objectValue();
            // The second call repeats the same arguments and adds only the token from the answer.
            agreed["confirm_token"] = *token;
            const JSONValue after = call(JSONValue(std::move(agreed)));
            EXPECT_TRUE(testing::isError(after)) << c.name;
            EXPECT_EQ(testing::resultText(after), noCloud) << c.name;
            continue;
        }
        EXPECT_TRUE(testing::isError(result)) << c.name;
        EXPECT_EQ(testing::resultText(result), c.refusal) << c.name;
    }
    // Judged after all the cases, including the clone that was agreed to.
    EXPECT_TRUE(spokenTexts.empty());
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(jobs.runningJobs().empty());
    EXPECT_TRUE(project().state() == before);
}

TEST_F(AIVoiceoverToolsTest, ACloudLineWithoutWordTimesIsNamedInTheSubtitleNote) {
    // This test skips the request and calls the two later steps itself: importSpokenLines turns
    // the finished files into a plan, then apply puts the plan on the timeline. That way a cloud
    // line can be tried without a cloud, by its voice choice and its missing word times alone.
    const fs::path dir = folder.path() / "Orvik" / "Voiceovers";
    fs::create_directories(dir);
    const std::string missing =
        "Pellam did not say when each word is spoken for some lines, so those lines have no subtitles. Run "
        "generate_subtitles on the voiceover clips, or use Orvik's own voice.";
    struct Case {
        const char* name;
        bool cloud;
        bool secondHasWords;
        std::optional<std::string> note;  // none: no "note" in the subtitles report
    };
    const std::vector<Case> cases{
        {"a cloud line without words", true, false, missing},
        {"every cloud line with words", true, true, std::nullopt},
        {"a local line without words", false, false, std::nullopt},
    };
    // Counts the files over all the cases, so that no two share a name in the one folder.
    int made = 0;
    for (const Case& c : cases) {
        AIVoiceoverInput input;
        input.lines = {{"Good morning.", std::nullopt}, {"Good evening.", std::nullopt}};
        input.language = "en";
        input.choice = c.cloud ? AIVoiceChoice{AIVoiceChoice::Pellam{"Rachel"}, 1.0, std::nullopt}
                               : AIVoiceChoice{AIVoiceChoice::System{voices.systemVoices[0]},
                                               1.0, std::nullopt};
        input.subtitles = true;
        // Taken from the project as it is now, so that the lines are not turned away as belonging
        // to an earlier document.
        input.generation = project().documentGeneration();
        input.folder = dir;
        input.target = TrackDropTarget::newAudioBottom();
        std::vector<AIVoiceoverTools::Output> outputs;
        for (std::size_t i = 0; i < input.lines.size(); ++i) {
            const fs::path file = dir / ("line " + std::to_string(++made) + ".m4a");
            fs::copy_file(tone(1.5), file);
            std::vector<TimedWord> words;
            // The first line has its words in each case, so there is always a subtitle to report
            // on; only the second line varies.
            if (i == 0 || c.secondHasWords) words.push_back(TimedWord{input.lines[i].text, 0.1, 1.4, std::nullopt});
            outputs.push_back({file, 1.5, words});
        }
        std::optional<std::variant<AIVoiceoverTool::Plan, AIToolError>> planned;
        // made is 2, 4 and 6 when this is reached, so the cases start at 40, 80 and 120 seconds.
        // Each takes 1.5 + 0.3 + 1.5 = 3.3 seconds and stays clear of the others.
        tools.importSpokenLines(input, project(), outputs, 20.0 * made, AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt},
                                [&](std::variant<AIVoiceoverTool::Plan, AIToolError> p) { planned = std::move(p); });
        // The plan arrives through the callback while events are processed; planned stays empty
        // until then, which is what ends the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!planned && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(planned) << c.name;
        ASSERT_TRUE(std::holds_alternative<AIVoiceoverTool::Plan>(*planned)) << c.name;
        const AIToolResult result = tools.apply(std::get<AIVoiceoverTool::Plan>(*planned), project(),
                                                AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        const JSONValue* report = result.payload["subtitles"];
        ASSERT_TRUE(report) << c.name << ": " << result.payload.encodedString();
        const JSONValue* note = (*report)["note"];
        // A missing note turns into an empty optional, so one comparison covers both the exact
        // words and the cases that must have no note.
        EXPECT_EQ(note && note->stringValue() ? std::optional<std::string>(*note->stringValue()) : std::nullopt, c.note) << c.name;
    }
}

// The system voice's own road: a stand-in synthesizer answers each line with half a second of
// tone, the real writer levels and encodes it.
class AISystemLinesTest : public AIVoiceoverToolsTest {
protected:
    class Synthesizer final : public AISystemSpeaker {
    public:
        std::vector<platform::speech::InstalledVoice> installedVoices() override {
            return {{"gmw/en-US", "English (America)", "en-US", {}, false}};
        }
        platform::speech::SpokenAudio speak(const std::string& line, const platform::speech::SpeechVoice&,
                                            const std::atomic<bool>&) override {
            if (onSpeak) onSpeak(line);
            platform::speech::SpokenAudio audio;
            audio.sampleRate = 22050;
            // Audio with a sample rate but no samples is how a voice that made no sound looks to
            // the tool.
            if (line == silentLine) return audio;
            // 11025 samples at 22050 a second last 0.5 seconds.
            audio.samples.resize(11025);
            for (std::size_t i = 0; i < audio.samples.size(); ++i)
                audio.samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / 22050));
            // One word that spans the whole text of the line.
            audio.words = {{0, static_cast<std::int64_t>(line.size()), 0}};
            return audio;
        }
        std::function<void(const std::string&)> onSpeak;  // on the voice queue
        // A test puts the text of the line here that is to come back without sound.
        std::string silentLine;
    };

    // Calls the router fixture's SetUp and passes over the one of AIVoiceoverToolsTest, so that
    // add_voiceover is answered by system and not by the inherited tools with their copying
    // speaker.
    void SetUp() override {
        testing::AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        workspace.open(folder.path(), AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt});
        system.install(router);
        system.setVoices([this] { return voices; });
        system.setSystemSpeaker(synthesizer);
        voices.systemVoices = {{"gmw/en-US", "English (America)", "en-US", AISystemVoice::Gender::male, 1, false}};
    }
    // Lets a held writer go also when an assertion ended the test before it could do so itself;
    // otherwise the queue would wait out its two seconds.
    void TearDown() override {
        release();
        testing::AIRouterToolTest::TearDown();
    }
    JSONValue call(JSONValue arguments) { return callTool("add_voiceover", std::move(arguments)); }

    // Holds the voice files' queue until released (or two seconds have passed).
    void holdTheWriter() {
        // The task occupies the queue, so a file queued after it has to wait.
        MediaRead::voiceFiles().add([this] {
            std::unique_lock wait(mutex);
            // The condition is checked before waiting and after each wake-up, so a release that
            // came first is not missed. The time limit keeps a tool that waits for the file before
            // speaking on from hanging the test: it runs on and fails the comparison instead.
            changed.wait_for(wait, std::chrono::seconds(2), [this] { return released; });
        });
    }
    void release() {
        std::lock_guard guard(mutex);
        // Set under the mutex the waiting task checks it with, so the change cannot slip in
        // between its check and its wait. The flag is not set back, so a test can hold the writer
        // only before its first release.
        released = true;
        changed.notify_all();
    }

    AIVoiceoverTools system{registry, session, workspace, jobs};
    std::shared_ptr<Synthesizer> synthesizer = std::make_shared<Synthesizer>();
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

// The next line is spoken while the file of the one before it is still being written; the files
// are still named and written in line order, each read back before the next is written.
TEST_F(AISystemLinesTest, TheNextLineIsSpokenWhileTheOneBeforeIsWritten) {
    const fs::path voiceovers = folder.path() / "Orvik" / "Voiceovers";
    std::vector<std::pair<std::string, bool>> spokenWithFileBefore;  // the line, and whether the line before had its file
    // Runs on the voice queue, not on the test's thread; the test reads the list once the call has
    // been answered.
    synthesizer->onSpeak = [&](const std::string& line) {
        const bool first = spokenWithFileBefore.empty();
        spokenWithFileBefore.emplace_back(line, !first && fs::exists(voiceovers / "One.m4a"));
        // The writer is let go only when the second line is being spoken. A tool that waited for
        // the first file would get there only after the hold had timed out, and would then find
        // One.m4a on disk.
        if (!first) release();
    };
    // Has to come before the call, so that the first line's file is queued behind the held task.
    holdTheWriter();
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "One."}}), JSONValue::object({{"text", "Two."}}),
                          JSONValue::object({{"text", "Three."}})})},
         {"voice", "English (America)"}})));
    // Checked before the second entry is read.
    ASSERT_GE(spokenWithFileBefore.size(), 2U);
    EXPECT_EQ(spokenWithFileBefore[1], (std::pair<std::string, bool>{"Two.", false}));
    std::vector<std::string> spoken;
    for (const auto& entry : spokenWithFileBefore) spoken.push_back(entry.first);
    EXPECT_EQ(spoken, (std::vector<std::string>{"One.", "Two.", "Three."}));
    const JSONValue* added = answer["added"];
    ASSERT_TRUE(added && added->arrayValue()) << answer.encodedString();
    std::vector<std::string> named;
    for (const JSONValue& line : *added->arrayValue()) named.push_back(*line["file"]->stringValue());
    EXPECT_EQ(named, (std::vector<std::string>{"Orvik/Voiceovers/One.m4a", "Orvik/Voiceovers/Two.m4a",
                                               "Orvik/Voiceovers/Three.m4a"}));
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty());
}

// The lines after the first are spoken and encoded while the first one's file waits for the
// writer; their files still come one at a time, in line order, each once the one before it
// was read back.
TEST_F(AISystemLinesTest, LaterLinesAreEncodedWhileTheFirstOneIsWritten) {
    const fs::path voiceovers = folder.path() / "Orvik" / "Voiceovers";
    std::vector<std::pair<std::string, bool>> spokenWithFirstFile;  // the line, and whether One.m4a was there
    synthesizer->onSpeak = [&](const std::string& line) {
        spokenWithFirstFile.emplace_back(line, fs::exists(voiceovers / "One.m4a"));
        // The hold ends at the third line, not the second, so two lines must get ahead of the
        // first file. A tool that speaks just one line ahead would reach "Three." only with
        // One.m4a already there, and the pair would hold true.
        if (line == "Three.") release();
    };
    holdTheWriter();
    const JSONValue answer = payload(call(JSONValue::object(
        {{"lines", lines({JSONValue::object({{"text", "One."}}), JSONValue::object({{"text", "Two."}}),
                          JSONValue::object({{"text", "Three."}}), JSONValue::object({{"text", "Four."}})})},
         {"voice", "English (America)"}})));
    ASSERT_GE(spokenWithFirstFile.size(), 3U);
    EXPECT_EQ(spokenWithFirstFile[2], (std::pair<std::string, bool>{"Three.", false}));
    const JSONValue* added = answer["added"];
    ASSERT_TRUE(added && added->arrayValue()) << answer.encodedString();
    std::vector<std::string> named;
    for (const JSONValue& line : *added->arrayValue()) named.push_back(*line["file"]->stringValue());
    EXPECT_EQ(named, (std::vector<std::string>{"Orvik/Voiceovers/One.m4a", "Orvik/Voiceovers/Two.m4a",
                                               "Orvik/Voiceovers/Three.m4a", "Orvik/Voiceovers/Four.m4a"}));
    // In alphabetical order, as files() sorts them; the order of the lines is judged by the answer
    // above.
    EXPECT_EQ(files(), (std::vector<std::string>{"Four.m4a", "One.m4a", "Three.m4a", "Two.m4a"}));
    EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty());
}

// A line that fails while it is spoken ahead is reported at its own turn, after the lines before
// it were written and read back; no later line's file is written, also when later lines were
// already encoded.
TEST_F(AISystemLinesTest, ALineThatFailsAheadIsReportedAtItsTurnAndLeavesNoLaterFile) {
    struct Case {
        const char* silent;
        std::vector<const char*> lines;
        std::vector<std::string> files;
    };
    // In the first case the failing line comes right after the first one. In the second, two lines
    // precede it and two follow, so work on later lines may be under way when the failure is
    // reported.
    const Case cases[] = {
        {"Two.", {"One.", "Two.", "Three."}, {"One.m4a"}},
        {"Three.", {"One.", "Two.", "Three.", "Four.", "Five."}, {"One.m4a", "Two.m4a"}},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        // Clears the files of the round before, so that the names start without numbers again and
        // the list holds this round's files alone. The error_code form does not throw.
        fs::remove_all(folder.path() / "Orvik" / "Voiceovers", ignored);
        synthesizer->silentLine = c.silent;
        const TimelineState before = project().state();
        JSONValue::Array given;
        for (const char* text : c.lines) given.push_back(JSONValue::object({{"text", text}}));
        const JSONValue result = call(JSONValue::object({{"lines", lines(given)}, {"voice", "English (America)"}}));
        EXPECT_TRUE(testing::isError(result)) << c.silent;
        EXPECT_EQ(testing::resultText(result), "The voice English (America) produced no sound for this line.") << c.silent;
        // The files of the lines before the silent one stay, and none follows it.
        EXPECT_EQ(files(), c.files) << c.silent;
        // The lines that did succeed are not placed either: a voice-over goes onto the timeline
        // whole or not at all.
        EXPECT_TRUE(project().state() == before) << c.silent;
        // Names must be given back on the failing road too, or the next round could not start with
        // "One.m4a" again.
        EXPECT_TRUE(AIVoiceoverTool::pathsInUse().empty()) << c.silent;
    }
}

}  // namespace
}  // namespace tavlen
