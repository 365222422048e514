// The listen tool's checks and its timeline and clip modes, through the router, on a project
// whose clips play a tone with a silence in it.
#include "Tavlen/tests/ai/AIRouterToolTest.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/audio/AIListenTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// A 3 s tone of 440 Hz at half scale, silent from sample 47104 to 96256. At 48000 samples a second
// that is 0.9813 to 2.0053 s, the two times the clip-mode test expects. Changing the expression
// means changing those numbers too.
fs::path listenToolGap() {
    return mediatest::cachedMedia(
        "listen-tool-gap.wav",
        {"-f", "lavfi", "-i",
         "aevalsrc=exprs='if(between(t,47104/48000,96256/48000),0,0.5*sin(2*PI*440*t))':s=48000:d=3"});
}

// Puts the tool behind the router, so that each call takes the route a client's would. The base's
// SetUp runs first, since the two steps after it use what the base provides. The timeline stays
// empty until a test calls makeTimeline.
class AIListenToolTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        answerProjectsFromRegistry();
        tool.install(router);
    }

    JSONValue call(JSONValue arguments) { return callTool("listen", std::move(arguments)); }
    // Two clips of the file on V1 (the second muted) and one on A1 at volume 2.
    void makeTimeline() {
        const fs::path file = listenToolGap();
        registry.primary().mutate([&](TimelineState& s) {
            EditClip a;
            a.sourceURL = file.string();
            a.isAudioOnly = true;
            a.sourceDuration = 3;
            // b and c are copies of a, so each takes a fresh id; without it the three clips would
            // share one, and a lookup by id could not tell them apart.
            EditClip b = a;
            b.id = platform::Uuid::random();
            b.timelineStart = 3;
            b.isMuted = true;
            s.mainClips = SharedList<EditClip>(std::vector<EditClip>{a, b});
            // Copied from a and not from b, so this clip is unmuted and starts where a does, over
            // the same three seconds.
            EditClip c = a;
            c.id = platform::Uuid::random();
            c.volume = 2;
            EditLane lane;
            lane.clips = SharedList<EditClip>(std::vector<EditClip>{c});
            s.audioTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
            first = a.id;
            loud = c.id;
        });
    }

    AIListenTool tool{registry, workspace};
    platform::Uuid first, loud;
};

TEST_F(AIListenToolTest, ArgumentsAreCheckedInOrder) {
    struct Case {
        JSONValue arguments;
        std::string refusal;
    };
    // No case builds a timeline, so bad arguments must be refused before the empty timeline is
    // noticed: otherwise they would get the last row's answer. Equal from and to (3 and 3) are
    // refused as well, so a range needs some length.
    const std::vector<Case> cases{
        {JSONValue::object({{"silence_db", "loud"}}), "silence_db must be a number."},
        {JSONValue::object({{"from", 4}, {"to", 2}}), "to must be after from."},
        {JSONValue::object({{"from", 3}, {"to", 3}}), "to must be after from."},
        {JSONValue::object({{"cuts", true}, {"clip_id", "abcd"}}),
         "cuts=true checks every cut on V1: leave clip_id and file out (from/to narrow it)."},
        {JSONValue::object({{"cuts", true}, {"file", "a.wav"}}),
         "cuts=true checks every cut on V1: leave clip_id and file out (from/to narrow it)."},
        {JSONValue::object({{"cuts", true}, {"beats", true}}), "beats and cuts are separate: call listen twice."},
        {JSONValue::object({{"file", "a.wav"}, {"to", 2}}),
         "from/to are timeline seconds; for part of a file use source_in/source_out."},
        {JSONValue::object({{"beats", true}}), "beats needs a clip_id (a music clip) or a file."},
        {JSONValue::object({}), "Nothing on the timeline has sound."},
    };
    for (const Case& c : cases) {
        const JSONValue result = call(c.arguments);
        EXPECT_TRUE(testing::isError(result)) << c.refusal;
        EXPECT_EQ(testing::resultText(result), c.refusal);
    }
}

TEST_F(AIListenToolTest, TimelineModeGivesOneShortRowPerAudibleClip) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    makeTimeline();
    const JSONValue answer = payload(call(JSONValue::object({})));
    const auto* rows = answer["clips"]->arrayValue();
    // The muted clip gets a row too, marked as muted, which is why three rows are expected. The
    // size is asserted because the lines below index into the array.
    ASSERT_EQ(rows->size(), 3U);
    EXPECT_EQ(*(*rows)[0].stringMember("track"), "V1");
    // In this mode silences is a plain count and the curve is left out; with a clip_id the same
    // key holds a list of start and end pairs, and the curve is there.
    EXPECT_EQ((*rows)[0]["silences"]->doubleValue(), 1);
    EXPECT_FALSE((*rows)[0]["curve"]);
    EXPECT_EQ(*(*rows)[1].stringMember("sound"), "muted");
    EXPECT_EQ(*(*rows)[2].stringMember("track"), "A1");
    // Volume 2 on a half-scale tone: about full scale.
    EXPECT_NEAR(*(*rows)[2]["peak_db"]->doubleValue(), 0, 0.5);
    // Doubling the amplitude adds 20·log10(2) = 6.02 dB, so the same tone at volume 2 must read
    // about 6 dB above the clip on V1.
    EXPECT_NEAR(*(*rows)[2]["peak_db"]->doubleValue() - *(*rows)[0]["peak_db"]->doubleValue(), 6.0, 0.1);
    EXPECT_TRUE(answer.stringMember("note"));
    // The last clip ends at 6 s, so a start of 10 leaves nothing. The wording differs from the
    // refusal for a timeline that has no sound at all.
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"from", 10}}))), "Nothing with sound plays between from and to.");
}

TEST_F(AIListenToolTest, ClipModeListsSilencesAndTheCurveInTimelineSeconds) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    makeTimeline();
    // The tool is given the short form of the id, worked out from the project's present state, so
    // this has to come after makeTimeline.
    const std::string id = AIShortIDs(registry.primary().state()).shortID(first);
    // Only from is given: the row must start at 0.5 and run to the clip's own end at 3.
    const JSONValue row = payload(call(JSONValue::object({{"clip_id", id}, {"from", 0.5}})));
    EXPECT_EQ(*row.stringMember("id"), id);
    EXPECT_EQ(row["from"]->doubleValue(), 0.5);
    EXPECT_EQ(row["to"]->doubleValue(), 3);
    const auto* silences = row["silences"]->arrayValue();
    ASSERT_EQ(silences->size(), 1U);
    // The clip starts at 0 and plays at normal speed, so timeline seconds equal the file's:
    // 47104/48000 = 0.9813 and 96256/48000 = 2.0053, both within the 0.001 allowed.
    EXPECT_NEAR(*(*(*silences)[0].arrayValue())[0].doubleValue(), 0.981, 0.001);
    EXPECT_NEAR(*(*(*silences)[0].arrayValue())[1].doubleValue(), 2.005, 0.001);
    EXPECT_TRUE(row["curve"]);
    // 5 s lies inside the second clip on V1 (3 to 6 s) but past the end of the one asked for, so
    // the refusal is about that clip's range and not the timeline's.
    const std::string outside = testing::resultText(call(JSONValue::object({{"clip_id", id}, {"from", 5}})));
    EXPECT_EQ(outside, id + " plays from 0.00 to 3.00 s, outside from/to.");
    const std::string nothing = testing::resultText(call(JSONValue::object({{"clip_id", "zzzzzzzz"}})));
    EXPECT_TRUE(nothing.starts_with("Nothing in the project has id")) << nothing;
}

}  // namespace
}  // namespace tavlen
