#include "Tavlen/ai/AIToolResult.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/ai/timeline/AITimelineTools.h"
#include "Tavlen/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;
using mcpkit::JSONValue;

namespace {

std::vector<std::string> keysOf(const JSONValue& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object.objectValue()) keys.push_back(key);
    return keys;
}

AITimelineSummary::Context contextFor(const TimelineState& s) {
    return {AIShortIDs(s), std::nullopt, 0, {}, 1920, 1080, std::nullopt};
}

}  // namespace

TEST(AITimelineSummaryValues, DecibelsOfGains) {
    struct Case {
        double gain, db;
    };
    const Case cases[] = {{0.5, -6.020599913279624}, {3, 6.020599913279624}, {0, -60}, {NAN, -60}, {1e-9, -60}, {1, 0}};
    for (const Case& c : cases) EXPECT_NEAR(AITimelineSummary::decibels(c.gain), c.db, 1e-12) << c.gain;
}

TEST(AITimelineSummaryValues, ClipEntryKeys) {
    struct Case {
        const char* name;
        std::function<void(EditClip&)> change;
        bool withNext;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> base = {"end", "file", "has_audio", "id", "kind", "name", "source_in", "source_out", "start"};
    auto with = [&](std::vector<std::string> extra, std::vector<std::string> without = {}) {
        std::vector<std::string> keys = base;
        for (const std::string& k : without) std::erase(keys, k);
        keys.insert(keys.end(), extra.begin(), extra.end());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const Case cases[] = {
        {"an unprobed video", [](EditClip&) {}, false, with({})},
        {"a probed video with sound", [](EditClip& c) { c.info = videoInfo(); }, false, with({"source_size"}, {"has_audio"})},
        {"an audio clip", [](EditClip& c) { c.isAudioOnly = true; }, false, with({}, {"has_audio"})},
        {"volume 1.00005 and speed 1.00005 say nothing", [](EditClip& c) { c.volume = 1.00005; c.speed = 1.00005; }, false, with({})},
        {"speed, silence, mute, fades", [](EditClip& c) {
             c.speed = 2;
             c.volume = 0;
             c.isMuted = true;
             c.fadeInDuration = 0.5;
         }, false, with({"fade_in", "muted", "speed", "volume_db"})},
        {"a transition shows only with a next clip", [](EditClip& c) { c.transitionAfter = ClipTransition::crossFade; },
         false, with({})},
        {"a transition with a next clip", [](EditClip& c) { c.transitionAfter = ClipTransition::crossFade; }, true,
         with({"transition_after"})},
        {"a library item has no file", [](EditClip& c) { c.remoteKey = "calm-01"; c.isAudioOnly = true; }, false,
         with({"library_id"}, {"file", "has_audio"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip clip = makeClip(0.0625, 4), next = makeClip(4.0625, 2);
        c.change(clip);
        s.mainClips = {clip, next};
        const JSONValue entry = AITimelineSummary::clipJSON(clip, c.withNext ? &next : nullptr, contextFor(s), s.frameRate);
        EXPECT_EQ(keysOf(entry), c.keys);
        EXPECT_DOUBLE_EQ(*entry["start"]->doubleValue(), 0.063);
    }
    EditClip slow = makeClip(0, 1);
    slow.speed = 0.01;  // the length uses the 0.05 floor
    TimelineState s;
    s.mainClips = {slow};
    EXPECT_DOUBLE_EQ(*AITimelineSummary::clipJSON(slow, nullptr, contextFor(s), s.frameRate)["end"]->doubleValue(), 20);
}

TEST(AITimelineSummaryValues, TracksSubtitlesAndNames) {
    TimelineState s;
    s.overlayTracks = {laneOf({makeClip(0, 1)}), laneOf({makeClip(0, 1)})};
    s.overlayTracks.edit(0).isHidden = true;
    s.audioTracks = {laneOf({makeClip(0, 1)})};
    s.audioTracks.edit(0).volume = 0;
    s.masterVolume = 1.00005;
    const JSONValue timeline = AITimelineSummary::timelineJSON(s, contextFor(s));
    std::vector<std::string> names;
    for (const JSONValue& t : *timeline["tracks"]->arrayValue()) names.push_back(*t.stringMember("track"));
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "V2", "V3", "A1"}));
    const JSONValue::Array& tracks = *timeline["tracks"]->arrayValue();
    EXPECT_TRUE(tracks[0]["clips"]->arrayValue()->empty()) << "the empty main track is listed";
    EXPECT_EQ(tracks[1]["hidden"]->boolValue(), true);
    EXPECT_DOUBLE_EQ(*tracks[3]["volume_db"]->doubleValue(), -60);
    EXPECT_EQ(*timeline.stringMember("project_name"), "unsaved");
    EXPECT_FALSE(timeline["master_volume_db"]);
    EXPECT_FALSE(timeline["selected"]);
    EXPECT_TRUE(timeline["subtitles"]->objectValue()->empty());
    EXPECT_TRUE(timeline["texts"]->arrayValue()->empty());
    EXPECT_EQ(*timeline["canvas"]->stringMember("ratio"), "auto");
}

TEST(AITimelineFaders, TargetsAndGains) {
    TimelineState s;
    s.overlayTracks = {laneOf({makeClip(0, 1)}), laneOf({makeClip(0, 1)})};
    s.audioTracks = {laneOf({makeClip(0, 1)})};
    EXPECT_FALSE(AITimelineTools::faderTarget(" Master ", s));
    EXPECT_FALSE(AITimelineTools::faderTarget("MASTER", s));
    EXPECT_EQ(AITimelineTools::faderTarget("v1", s), TrackSlot::main());
    EXPECT_EQ(AITimelineTools::faderTarget("main", s), TrackSlot::main());
    EXPECT_EQ(AITimelineTools::faderTarget("A1", s), TrackSlot::audio(0));
    for (const char* lane : {"new_video", "V4"}) {
        try {
            AITimelineTools::faderTarget(lane, s);
            ADD_FAILURE() << lane;
        } catch (const AIToolError& error) {
            std::string shown = lane;
            for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(error.message(),
                      "There is no track " + shown + " yet; set_track changes existing tracks (or \"master\").");
        }
    }
    EXPECT_THROW(AITimelineTools::faderTarget("V5", s), AIToolError);
    struct Case {
        double db, gain;
    };
    const Case cases[] = {{-80, 0}, {-60, 0}, {12, 2}, {0, 1}, {-6, 0.5011872336272722}, {NAN, 1}};
    for (const Case& c : cases) EXPECT_NEAR(AITimelineTools::gain(c.db), c.gain, 1e-12) << c.db;
}
