/*
 * Pins down the JSON that describes a timeline to the AI tools, plus the parsing of fader names
 * and decibels that goes the other way. Most tests walk a table: a lambda changes a fresh clip,
 * text or animation, one AITimelineSummary function describes it, and the exact keys or encoded
 * string are compared. Each test fills its TimelineState before it calls contextFor, because the
 * short ids in the context are built from that state. Numbers in the tables sit on rounding ties,
 * floors and caps, so a small change there decides whether a case passes.
 */
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIShapeChange.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/ai/timeline/AITimelineTools.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;
using mcpkit::JSONValue;

namespace {

// The value must be an object, since objectValue() is dereferenced unchecked. Keys come back in
// the object's own order, and the expected lists are sorted, so the comparisons rely on objects
// iterating in key order.
std::vector<std::string> keysOf(const JSONValue& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object.objectValue()) keys.push_back(key);
    return keys;
}

// The values are positional and must follow the member order of Context. PictureDescriptions
// compares a clip entry made with this context against pictureJSON at 1920 by 1080, so the two
// sizes have to stay equal.
AITimelineSummary::Context contextFor(const TimelineState& s) {
    return {AIShortIDs(s), std::nullopt, 0, {}, 1920, 1080, std::nullopt};
}

}  // namespace

TEST(AITimelineSummaryValues, DecibelsOfGains) {
    struct Case {
        double gain, db;
    };
    // A gain of 0.5 is 20 * log10(0.5) = -6.02 dB. A gain of 3 would be 9.54 dB but reads as 6.02,
    // the value for gain 2, so the result is capped there. Zero, NaN and 1e-9 (-180 dB by the
    // formula) all land on the -60 floor.
    const Case cases[] = {{0.5, -6.020599913279624}, {3, 6.020599913279624}, {0, -60}, {NAN, -60}, {1e-9, -60}, {1, 0}};
    for (const Case& c : cases) EXPECT_NEAR(AITimelineSummary::decibels(c.gain), c.db, 1e-12) << c.gain;
}

TEST(AITimelineSummaryValues, AGainSetInDecibelsReadsBackAsThoseDecibels) {
    // The edits store 10^(dB/20); its logarithm alone gives -6.000000000000001 for -6.
    struct Case {
        double db;
    };
    // Every value lies between the -60 floor and the 6.02 cap, with -59.9 just inside, so no clamp
    // can hide a rounding error.
    const Case cases[] = {{-6}, {-3.5}, {-12.25}, {-0.1}, {4}, {-59.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        const double gain = std::pow(10.0, c.db / 20);
        // Exact equality is intended: a tolerance would let the stray last digit of the logarithm
        // through.
        EXPECT_EQ(AITimelineSummary::decibels(gain), c.db);
        TimelineState s;
        EditClip clip = makeClip(0, 4);
        clip.volume = gain;
        s.mainClips = {clip};
        s.mainVolume = gain;
        // The same gain sits on clip, track and master, and each level reports its own value. With
        // -6 on all three, each reads -6; they are not summed to -18.
        s.masterVolume = gain;
        const JSONValue timeline = AITimelineSummary::timelineJSON(s, contextFor(s));
        const JSONValue& track = (*timeline["tracks"]->arrayValue())[0];
        EXPECT_EQ(*timeline["master_volume_db"]->doubleValue(), c.db);
        EXPECT_EQ(*track["volume_db"]->doubleValue(), c.db);
        EXPECT_EQ(*(*track["clips"]->arrayValue())[0]["volume_db"]->doubleValue(), c.db);
    }
}

TEST(AITimelineSummaryValues, ClipEntryKeys) {
    struct Case {
        const char* name;
        std::function<void(EditClip&)> change;
        // Decides whether clipJSON is handed the following clip, which is a separate matter from
        // whether the state contains one.
        bool withNext;
        std::vector<std::string> keys;
    };
    // The keys of a plain, unprobed video clip at default settings; the cases are written as
    // differences from this list.
    const std::vector<std::string> base = {"end", "file", "has_audio", "id", "kind", "name", "source_in", "source_out", "start"};
    // Sorting at the end is needed because keysOf returns keys in sorted order, while the extras
    // are appended behind the base list.
    auto with = [&](std::vector<std::string> extra, std::vector<std::string> without = {}) {
        std::vector<std::string> keys = base;
        for (const std::string& k : without) std::erase(keys, k);
        keys.insert(keys.end(), extra.begin(), extra.end());
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Keys appear when a value departs from its default: 1.00005 is close enough to 1 to count as
    // unchanged. Probing a video that has sound swaps has_audio for source_size, and a library
    // item carries library_id in place of file.
    const Case cases[] = {
        {"an unprobed video", [](EditClip&) {}, false, with({})},
        {"a probed video with sound", [](EditClip& c) { c.info = videoInfo(); }, false, with({"source_size"}, {"has_audio"})},
        {"an audio clip", [](EditClip& c) { c.isAudioOnly = true; }, false, with({}, {"has_audio"})},
        {"volume 1.00005 and speed 1.00005 say nothing", [](EditClip& c) { c.volume = 1.00005; c.speed = 1.00005; }, false, with({})},
        {"speed, silence, mute, fades", [](EditClip& c) {
             // Four independent departures from the defaults, each adding its own key; the fade
             // that stays unset adds none.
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
        // 0.0625 is exact in binary and falls midway between 0.062 and 0.063, so the start checked
        // below shows that ties round up. The next clip starts at 4.0625, right where this one
        // ends.
        EditClip clip = makeClip(0.0625, 4), next = makeClip(4.0625, 2);
        c.change(clip);
        s.mainClips = {clip, next};
        // The state holds the next clip in every case, yet the transition shows only when the
        // pointer is passed. The entry therefore goes by this argument and not by a lookup in the
        // state.
        const JSONValue entry = AITimelineSummary::clipJSON(clip, c.withNext ? &next : nullptr, contextFor(s), s.frameRate);
        EXPECT_EQ(keysOf(entry), c.keys);
        EXPECT_DOUBLE_EQ(*entry["start"]->doubleValue(), 0.063);
    }
    EditClip slow = makeClip(0, 1);
    slow.speed = 0.01;  // the length uses the 0.05 floor
    TimelineState s;
    s.mainClips = {slow};
    // One second of source at the floor speed lasts 1 / 0.05 = 20 s; using the stored 0.01 would
    // give 100 s.
    EXPECT_DOUBLE_EQ(*AITimelineSummary::clipJSON(slow, nullptr, contextFor(s), s.frameRate)["end"]->doubleValue(), 20);
}

TEST(AITimelineSummaryValues, TracksSubtitlesAndNames) {
    TimelineState s;
    s.overlayTracks = {laneOf({makeClip(0, 1)}), laneOf({makeClip(0, 1)})};
    // Hides the first overlay lane, which is listed as V2 because the main track takes V1. That is
    // why the hidden flag is expected at index 1.
    s.overlayTracks.edit(0).isHidden = true;
    s.audioTracks = {laneOf({makeClip(0, 1)})};
    s.audioTracks.edit(0).volume = 0;
    // Near enough to 1 to count as the default, so master_volume_db is expected to be missing.
    s.masterVolume = 1.00005;
    const JSONValue timeline = AITimelineSummary::timelineJSON(s, contextFor(s));
    std::vector<std::string> names;
    for (const JSONValue& t : *timeline["tracks"]->arrayValue()) names.push_back(*t.stringMember("track"));
    // Order matters: main track, then overlays, then audio, with overlays numbered on from the
    // main track and audio starting again at 1.
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "V2", "V3", "A1"}));
    const JSONValue::Array& tracks = *timeline["tracks"]->arrayValue();
    EXPECT_TRUE(tracks[0]["clips"]->arrayValue()->empty()) << "the empty main track is listed";
    EXPECT_EQ(tracks[1]["hidden"]->boolValue(), true);
    // Silence has no finite decibel value, so a volume of 0 shows as the -60 floor.
    EXPECT_DOUBLE_EQ(*tracks[3]["volume_db"]->doubleValue(), -60);
    EXPECT_EQ(*timeline.stringMember("project_name"), "unsaved");
    EXPECT_FALSE(timeline["master_volume_db"]);
    EXPECT_FALSE(timeline["selected"]);
    // Empty subtitles and texts stay in the answer as an empty object and an empty list, whereas
    // an empty shapes list is left out altogether, as LooksShapesAndProjectAnswer checks.
    EXPECT_TRUE(timeline["subtitles"]->objectValue()->empty());
    EXPECT_TRUE(timeline["texts"]->arrayValue()->empty());
    EXPECT_EQ(*timeline["canvas"]->stringMember("ratio"), "auto");
}

TEST(AITimelineFaders, TargetsAndGains) {
    TimelineState s;
    s.overlayTracks = {laneOf({makeClip(0, 1)}), laneOf({makeClip(0, 1)})};
    s.audioTracks = {laneOf({makeClip(0, 1)})};
    // An empty result stands for the master fader; a track gives its slot. Surrounding spaces and
    // letter case make no difference.
    EXPECT_FALSE(AITimelineTools::faderTarget(" Master ", s));
    EXPECT_FALSE(AITimelineTools::faderTarget("MASTER", s));
    EXPECT_EQ(AITimelineTools::faderTarget("v1", s), TrackSlot::main());
    EXPECT_EQ(AITimelineTools::faderTarget("main", s), TrackSlot::main());
    EXPECT_EQ(AITimelineTools::faderTarget("A1", s), TrackSlot::audio(0));
    // With two overlays the tracks run V1 to V3, so V4 is the next one that could be created. Like
    // new_video it names a track that does not exist yet, and a fader cannot act on it.
    for (const char* lane : {"new_video", "V4"}) {
        try {
            AITimelineTools::faderTarget(lane, s);
            // Reached only if faderTarget returns, which would mean a missing track was accepted.
            ADD_FAILURE() << lane;
        } catch (const AIToolError& error) {
            std::string shown = lane;
            // The message quotes the name in capitals, so new_video appears as NEW_VIDEO. The cast
            // to unsigned char is needed because toupper is undefined for negative char values.
            for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(error.message(),
                      "There is no track " + shown + " yet; set_track changes existing tracks (or \"master\").");
        }
    }
    EXPECT_THROW(AITimelineTools::faderTarget("V5", s), AIToolError);
    struct Case {
        double db, gain;
    };
    // At -60 and below the gain is exactly 0, not the 0.001 that 10^(-60/20) gives. 12 dB would be
    // 3.98 and is capped at 2. NaN gives 1, the unchanged level, unlike decibels(), which sends a
    // NaN gain to the floor.
    const Case cases[] = {{-80, 0}, {-60, 0}, {12, 2}, {0, 1}, {-6, 0.5011872336272722}, {NAN, 1}};
    for (const Case& c : cases) EXPECT_NEAR(AITimelineTools::gain(c.db), c.gain, 1e-12) << c.db;
}

TEST(AITimelineSummaryValues, TextEntries) {
    struct Case {
        const char* name;
        std::function<void(TextOverlay&)> change;
        std::map<std::string, JSONValue> shown;  // null: the key is absent
    };
    // A colour channel of 0.5 is 127.5 of 255 and becomes 80 in hex, so {1, 0.5, 0} reads #FF8000.
    // An opaque fill gets no alpha pair; at alpha 0.5 another 80 follows.
    const Case cases[] = {
        {"font size 47.5 rounds up, small spacing and rotation are left out",
         [](TextOverlay& t) {
             t.style.fontSize = 47.5;
             // 0.005 would survive rounding to three decimals, so it is a threshold that drops the
             // key. The 0.0625 of a later case is above it and shows as 0.063.
             t.style.letterSpacing = 0.005;
             t.rotationDegrees = -0.01;
         },
         {{"font_size", 48}, {"letter_spacing", JSONValue()}, {"rotation", JSONValue()}, {"kind", JSONValue()},
          {"animation_in", JSONValue()}, {"emphasis", JSONValue()}}},
        {"an opaque orange", [](TextOverlay& t) { t.style.fill = TextFill::solid({1, 0.5, 0, 1}); }, {{"color", "#FF8000"}}},
        {"a half-clear orange gains its alpha pair",
         [](TextOverlay& t) { t.style.fill = TextFill::solid({1, 0.5, 0, 0.5}); }, {{"color", "#FF800080"}}},
        {"a gradient is named by its first colour",
         [](TextOverlay& t) { t.style.fill = TextFill::gradient({0, 0, 1, 1}, {1, 1, 1, 1}, 90); }, {{"color", "#0000FF"}}},
        {"spacing, rotation and animation",
         [](TextOverlay& t) {
             t.style.letterSpacing = 0.0625;
             t.rotationDegrees = -12.5;
             t.animation.entrance = TextAnimationKind::strokeDraw;
             t.animation.exit = TextAnimationKind::fade;
             t.animation.emphasis = TextEmphasisKind::breathe;
         },
         {{"letter_spacing", 0.063}, {"rotation", -12.5}, {"animation_in", "strokeDraw"}, {"animation_out", "fade"},
          {"emphasis", "breathe"}}},
        {"a rolling number shows its widest text",
         [](TextOverlay& t) {
             // The overlay's own text, Hello, gives way to prefix, number and suffix: 1500 is
             // grouped as 1,500, giving "$1,500 raised". The duration 2.0625 is a tie and comes
             // out as 2.063 seconds.
             NumberRoll roll;
             roll.from = 0;
             roll.to = 1500;
             roll.prefix = "$";
             roll.suffix = " raised";
             roll.duration = 2.0625;
             t.number = roll;
         },
         {{"text", "$1,500 raised"},
          {"kind", "number"},
          {"number", JSONValue::object({{"from", 0.0}, {"to", 1500.0}, {"style", "count"}, {"seconds", 2.063},
                                        {"prefix", "$"}, {"suffix", " raised"}})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextOverlay text;
        text.text = "Hello";
        c.change(text);
        TimelineState s;
        s.textOverlays = {text};
        const JSONValue entry = AITimelineSummary::textJSON(text, contextFor(s));
        EXPECT_TRUE(entry["color"] && entry["color"]->stringValue());
        for (const auto& [key, value] : c.shown) {
            // A missing key gives a null pointer. Mapping both sides to "absent" lets one
            // comparison cover absent keys and values alike, and encoded strings also tell a
            // number from a text.
            const JSONValue* found = entry[key];
            EXPECT_EQ(found ? found->encodedString() : "absent", value.isNull() ? "absent" : value.encodedString()) << key;
        }
    }
}

TEST(AITimelineSummaryValues, PictureDescriptions) {
    struct Case {
        const char* name;
        std::function<void(EditClip&)> change;
        bool includePosition;
        double canvasWidth;
        std::vector<std::string> keys;  // empty: no description
        bool fills = false;
    };
    // Keys that every description carries, whatever was done to the clip.
    const std::vector<std::string> region = {"region", "source_display_size", "transform", "visible_region"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), region.begin(), region.end());
        std::sort(extra.begin(), extra.end());
        return extra;
    };
    // A 1440 by 1080 picture on a 1920 by 1080 canvas fits by height and leaves 240 at each side,
    // so it is described even when untouched. Scale, x and y come with a changed placement or
    // crop, or when the position is asked for. Without a canvas width or a probed size there is
    // nothing to measure against, and the result is null.
    const Case cases[] = {
        {"an untouched clip that fills the frame", [](EditClip&) {}, false, 1920, {}},
        {"with the position an untouched full-frame clip is described", [](EditClip&) {}, true, 1920,
         with({"fills_frame", "scale", "x", "y"}), true},
        {"an untouched letterboxed clip", [](EditClip& c) { c.info = videoInfo(1440, 1080); }, false, 1920,
         with({"fills_frame"})},
        {"a moved clip", [](EditClip& c) { c.placement = ClipPlacement{0.25, 0.5, 0.5, 0.5}; }, false, 1920,
         with({"fills_frame", "scale", "x", "y"})},
        {"a stretched clip", [](EditClip& c) { c.placement = ClipPlacement{0.5, 0.5, 1, 0.5}; }, false, 1920,
         with({"fills_frame", "scale", "stretched", "x", "y"})},
        {"a cropped clip", [](EditClip& c) { c.crop = ClipCrop{0.1, 0.1, 0.1, 0.1}; }, false, 1920,
         with({"crop", "fills_frame", "scale", "x", "y"}), true},
        {"a canvas of width 0", [](EditClip& c) { c.placement = ClipPlacement{0.25, 0.5, 0.5, 0.5}; }, true, 0, {}},
        {"an unprobed clip", [](EditClip& c) { c.info.reset(); }, true, 1920, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditClip clip = makeClip(0, 4);
        clip.info = videoInfo();
        c.change(clip);
        const JSONValue picture = AITimelineSummary::pictureJSON(clip, c.includePosition, c.canvasWidth, 1080);
        if (c.keys.empty()) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        // Stops this test here if no object came back, since the checks below read its members
        // unconditionally.
        ASSERT_TRUE(picture.isObject());
        EXPECT_EQ(keysOf(picture), c.keys);
        EXPECT_EQ(picture["fills_frame"]->boolValue(), c.fills);
    }
    EditClip moved = makeClip(0, 4);
    moved.info = videoInfo();
    // The centre x of 0.0625 is a rounding tie, expected as 0.063. Scale is 0.5 because the box
    // takes half the canvas width.
    moved.placement = ClipPlacement{0.0625, 0.5, 0.5, 0.5};
    const JSONValue picture = AITimelineSummary::pictureJSON(moved, false, 1920, 1080);
    EXPECT_DOUBLE_EQ(*picture["x"]->doubleValue(), 0.063);
    EXPECT_DOUBLE_EQ(*picture["scale"]->doubleValue(), 0.5);

    // The clip entry carries the same description; an audio clip never has one.
    TimelineState s;
    s.mainClips = {moved};
    EXPECT_EQ(AITimelineSummary::clipJSON(moved, nullptr, contextFor(s), s.frameRate)["picture"]->encodedString(), picture.encodedString());
    moved.isAudioOnly = true;
    EXPECT_FALSE(AITimelineSummary::clipJSON(moved, nullptr, contextFor(s), s.frameRate)["picture"]);
}

TEST(AITimelineSummaryValues, LooksShapesAndProjectAnswer) {
    TimelineState s;
    FilterClip ground, raised;
    // Layer 2 is reported, while the filter left on its default layer gets no layer key.
    raised.layer = 2;
    s.filters = {ground, raised};
    JSONValue timeline = AITimelineSummary::timelineJSON(s, contextFor(s));
    EXPECT_FALSE(timeline["shapes"]) << "no shapes, no list";
    const JSONValue::Array& looks = *timeline["filters"]->arrayValue();
    EXPECT_FALSE(looks[0]["layer"]);
    EXPECT_DOUBLE_EQ(*looks[1]["layer"]->doubleValue(), 2);

    ShapeAnnotation circle;
    circle.kind = ShapeKind::circle;
    s.shapes = {circle, ShapeAnnotation{}};
    const AITimelineSummary::Context context = contextFor(s);
    // Replaces the JSON that looks refers into, so looks must not be read from here on.
    timeline = AITimelineSummary::timelineJSON(s, context);
    ASSERT_TRUE(timeline["shapes"]);
    const JSONValue::Array& shapes = *timeline["shapes"]->arrayValue();
    ASSERT_EQ(shapes.size(), 2u);
    // Both sides must use the same id length, hence the context kept above instead of a fresh one.
    EXPECT_EQ(shapes[0].encodedString(), shapeToolJSON(circle, context.ids.length()).encodedString());
    EXPECT_EQ(*shapes[1].stringMember("kind"), "rectangle");

    tavlen::testing::eventLoop();
    VideoEditProject project;
    project.mutate([&](TimelineState& state) { state = s; });
    const JSONValue answer = AITimelineSummary::projectJSON(project, std::nullopt).payload;
    ASSERT_TRUE(answer["edit_limits"]);
    EXPECT_EQ(answer["edit_limits"]->encodedString(), editLimitsJSON().encodedString());
    EXPECT_EQ(answer["linkage"]->boolValue(), project.linkageEnabled());
    EXPECT_EQ(answer["magnet"]->boolValue(), project.magnetEnabled());
    EXPECT_FALSE(answer["music_credits"]);
    // The project answer holds the timeline's lists at its top level, next to edit_limits, linkage
    // and magnet.
    EXPECT_EQ(answer["shapes"]->arrayValue()->size(), 2u);
}

TEST(AITimelineSummaryValues, KeyframeSummaries) {
    struct Case {
        const char* name;
        std::function<void(ClipAnimation&)> keys;
        const char* shown;  // nullptr: no summary
    };
    using E = KeyframeEasing;
    // Times follow 10 + (source - 4) / 2. An entry is written per x key, with y sampled there:
    // between 0 at 4 s and 0.8 at 8 s, y at 6 s is 0.4. Opacity keys at 1 s and 9 s lie outside
    // the window 4 to 8, so the edges take the interpolated values 3/8 = 0.375 and 7/8 = 0.875.
    const Case cases[] = {
        {"position pairs x with y at the key's time, 0.5 without y keys",
         [](ClipAnimation& a) { a.centerX = KeyframeTrack({{6, 0.25, E::easeIn}, {8, 0.75, E::linear}}); },
         R"({"position":[[11,0.25,0.5,"easeIn"],[12,0.75,0.5,"linear"]]})"},
        {"y follows its own track",
         [](ClipAnimation& a) {
             a.centerX = KeyframeTrack({{6, 0.25, E::linear}});
             a.centerY = KeyframeTrack({{4, 0, E::linear}, {8, 0.8, E::linear}});
         },
         R"({"position":[[11,0.25,0.4,"linear"]]})"},
        {"scale against the fitted width, rotation and opacity as stored",
         [](ClipAnimation& a) {
             a.width = KeyframeTrack({{5, 8, E::spring}});
             a.rotation = KeyframeTrack({{5, -12.0625, E::snap}});
             a.opacity = KeyframeTrack({{7, 0.5, E::easeInOut}});
         },
         R"({"opacity":[[11.5,0.5,"easeInOut"]],"rotation":[[10.5,-12.063,"snap"]],"scale":[[10.5,8,"spring"]]})"},
        {"only y and height keys give an empty object",
         [](ClipAnimation& a) {
             // Position entries come from x keys and scale entries from width keys, so these two
             // tracks yield none. The clip still has keys, which is why the result is an empty
             // object and not null.
             a.centerY = KeyframeTrack({{5, 0.2, E::linear}});
             a.height = KeyframeTrack({{5, 0.5, E::linear}});
         },
         "{}"},
        {"keys beyond the source window are held at its edges",
         [](ClipAnimation& a) { a.opacity = KeyframeTrack({{1, 0, E::linear}, {9, 1, E::linear}}); },
         R"({"opacity":[[10,0.375,"linear"],[12,0.875,"linear"]]})"},
        {"no keys, no summary", [](ClipAnimation&) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Timeline 10 s, source 4...8 s at speed 2: source 6 s plays at timeline 11 s.
        EditClip clip = makeClip(10, 4, 2, 4);
        clip.info = videoInfo();
        ClipAnimation animation;
        c.keys(animation);
        // Set in every case, so the last one shows that an animation without any keys counts as no
        // animation.
        clip.animation = animation;
        const JSONValue summary = AITimelineSummary::keyframeSummary(clip, ProjectFrameRate::fps30, 1920, 1080);
        EXPECT_EQ(summary.isNull() ? "absent" : summary.encodedString(), c.shown ? c.shown : "absent");
    }
}

TEST(AITimelineSummaryValues, SubtitleTracksWithoutCues) {
    TimelineState s;
    // A document that exists but has no cues is still listed, with 0 lines. Without any document
    // the subtitles object is empty, as TracksSubtitlesAndNames expects.
    s.subtitle = SubtitleDocumentModel{};
    SubtitleCompanion companion;
    companion.sourceLanguage = "en";
    companion.targetLanguage = "de";
    companion.translation = SubtitleDocumentModel{};
    s.subtitleCompanion = companion;
    EXPECT_EQ(AITimelineSummary::subtitlesJSON(s).encodedString(), R"({"original":{"language":"en","lines":0}})")
        << "an empty translation is not listed";
}
