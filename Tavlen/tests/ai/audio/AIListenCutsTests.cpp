// listen's cut hearing on a tone with a pause (0.98 … 2.01 s), read through the waveform store.
#include "Tavlen/ai/audio/AIListenCuts.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// The expression gives 0 between frames 47104 and 96256 at 48 kHz, which is 0.98133 to 2.00533 s,
// and a 440 Hz sine at half amplitude elsewhere. A clip's source position therefore decides
// whether its edge falls in tone or in the pause.
fs::path gapTone() {
    return mediatest::cachedMedia(
        "listen-cuts-gap.wav",
        {"-f", "lavfi", "-i", "aevalsrc=exprs='if(between(t,47104/48000,96256/48000),0,0.5*sin(2*PI*440*t))':s=48000:d=3"});
}

// The asset duration of 3 matches the `d=3` of `gapTone`, so a source range must stay within 3 s.
EditClip sounding(const fs::path& file, double start, double sourceStart, double length) {
    EditClip c;
    c.sourceURL = file.string();
    c.isAudioOnly = true;
    c.timelineStart = start;
    c.sourceStart = sourceStart;
    c.sourceDuration = length;
    c.audioAssetDuration = 3;
    return c;
}

// Turns the callback answer of `hear` into a plain return value by running the event loop until it
// arrives.
JSONValue::Object heard(const TimelineState& timeline, std::optional<double> silenceDB = std::nullopt) {
    std::optional<JSONValue::Object> answer;
    AIListenCuts::hear(timeline, 8, std::nullopt, std::nullopt, silenceDB,
                       std::chrono::steady_clock::now() + std::chrono::seconds(40),
                       [&](JSONValue::Object a) { answer = std::move(a); });
    // The wait of 60 s outlasts the 40 s deadline given to `hear`, so an answer about a missed
    // deadline can still come in before the loop gives up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answer && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    EXPECT_TRUE(answer);
    return answer.value_or(JSONValue::Object{});
}

std::string status(const JSONValue& side) { return *side["status"]->stringValue(); }
std::string note(const JSONValue& cut, const char* side) { return *(*cut[side])["note"]->stringValue(); }

// Three clips lie end to end on V1, at 0 to 1.5, 1.5 to 2.5 and 2.5 to 3.5 s. That makes four
// cuts: the start, two joins and the end. At a join, "out" is the clip that ends there and "in"
// the one that begins.
TEST(AIListenCuts, MutedSilentAndLinkedSidesAndTheirNotes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    testing::eventLoop();
    const fs::path file = gapTone();
    TimelineState s;
    EditClip first = sounding(file, 0, 0, 1.5);  // ends inside the pause
    EditClip quiet = sounding(file, 1.5, 0, 1);
    quiet.volume = 0;
    // A picture without sound, heard through the linked sound that overlaps it.
    EditClip picture = sounding(file, 2.5, 0.5, 1);
    // The picture's own source start of 0.5 s would fall in the tone, while the linked clip starts
    // at 1.5 s, in the pause. The status expected for this side can therefore come only from the
    // linked sound.
    picture.isAudioOnly = false;
    MediaInfo info;
    info.duration = 3;
    info.hasAudio = false;
    picture.info = info;
    const platform::Uuid group = platform::Uuid::random();
    picture.linkGroup = group;
    EditClip linked = sounding(file, 2.5, 1.5, 1);
    linked.linkGroup = group;
    s.mainClips = {first, quiet, picture};
    EditLane lane;
    lane.clips = {linked};
    s.audioTracks = {lane};

    const JSONValue::Object answer = heard(s);
    const JSONValue::Array& cuts = *answer.at("cuts").arrayValue();
    ASSERT_EQ(cuts.size(), 4u);
    EXPECT_EQ(status(*cuts[1]["out"]), "in_pause");
    EXPECT_EQ(note(cuts[1], "in"), "muted: nothing to hear at this cut");
    EXPECT_EQ(note(cuts[2], "out"), "muted: nothing to hear at this cut");
    // The picture starts where its sound plays source 1.5: inside the pause.
    EXPECT_EQ(status(*cuts[2]["in"]), "in_pause") << JSONValue(cuts[2]).encodedString();
    // Without a given threshold `silence_db` is a descriptive text; with one it is the number
    // itself, as the second call checks.
    EXPECT_EQ(*answer.at("silence_db").stringValue(), "measured over each media file (at least -45)");
    EXPECT_EQ(*answer.at("transcript").stringValue(),
              "none: judged by sound alone; call transcribe on the V1 clips to see which word a cut lands on");
    EXPECT_FALSE(answer.count("more_cuts"));

    // A threshold given is used as it is, below -45 too.
    EXPECT_EQ(*heard(s, -70).at("silence_db").doubleValue(), -70);

    // Hiding the track outranks the other notes: the silent clip, noted as muted above, must now
    // read as hidden too. Sides that a cut lacks are skipped.
    s.mainHidden = true;
    const JSONValue::Object hidden = heard(s);
    for (const JSONValue& cut : *hidden.at("cuts").arrayValue())
        for (const char* key : {"out", "in"})
            if (cut[key]) {
                EXPECT_EQ(note(cut, key), "hidden: not in the video");
            }
}

TEST(AIListenCuts, AtMostEightyCutsAreJudgedAndTheRestCounted) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    testing::eventLoop();
    const fs::path file = gapTone();
    TimelineState s;
    std::vector<EditClip> clips;
    // Clips of 1 s start every 2 s, so no two touch and each start and end is its own cut. Fifty
    // clips give 100 cuts, of which 80 are judged and 20 only counted.
    for (int i = 0; i < 50; ++i) clips.push_back(sounding(file, i * 2.0, 0, 1));  // gaps: two cuts each
    s.mainClips = clips;
    const JSONValue::Object answer = heard(s);
    EXPECT_EQ(*answer.at("checked").doubleValue(), 80);
    EXPECT_EQ(*answer.at("more_cuts").doubleValue(), 20);
    EXPECT_EQ(answer.at("cuts").arrayValue()->size(), 80u);
}

// Both refusals are thrown straight out of `hear`, before its callback is used, so this test needs
// neither ffmpeg nor an event loop.
TEST(AIListenCuts, NothingToCheckIsRefused) {
    TimelineState s;
    auto message = [&](std::optional<double> from) {
        try {
            AIListenCuts::hear(s, 8, from, std::nullopt, std::nullopt, std::chrono::steady_clock::now(),
                               [](JSONValue::Object) {});
        } catch (const AIToolError& error) {
            return error.message();
        }
        return std::string("no refusal");
    };
    EXPECT_EQ(message(std::nullopt), "Nothing on V1 to check: cuts=true looks at the V1 clips.");
    // The clip's cuts lie at 0 and 1 s, both before a `from` of 5.
    s.mainClips = {sounding("/media/none.wav", 0, 0, 1)};
    EXPECT_EQ(message(5), "No V1 cut between from and to.");
}

}  // namespace
}  // namespace tavlen
