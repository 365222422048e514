// Keyframes as the AI writes and reads them: the request's refusals, times in and out of the
// clip, merging at half a frame, value clamps, the summary, the report and the policy note.
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/clip/AIKeyframeTools.h"
#include "Tavlen/ai/timeline/AITimelineSummary.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::refusal;

// The duration is counted in source seconds, so the clip lasts duration / speed on the timeline: 4
// s at speed 2 takes up 2 s. The file name matters too, as refusals call the clip "Shot".
EditClip pictureClip(double start = 10, double sourceStart = 0, double duration = 4, double speed = 1) {
    EditClip c;
    c.sourceURL = "file:///media/Shot.mov";
    c.timelineStart = start;
    c.sourceStart = sourceStart;
    c.sourceDuration = duration;
    c.speed = speed;
    MediaInfo info;
    info.duration = 60;
    info.displaySize = {1920, 1080};
    c.info = info;
    return c;
}

KeyframeRequest request(const char* json) { return KeyframeRequest::read(AIToolArguments{JSONValue::decode(json)}); }

TEST(AIKeyframeTools, RequestRefusals) {
    // Names are matched with their exact case, so "EaseIn" is refused. Messages about a list entry
    // give its index, and the first faulty entry is the one reported: both positions lack y, but
    // position[0] is named. Passing only "relative" is not enough, because no property is given to
    // animate.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"easing": "EaseIn", "opacity": []})",
         "easing must be one of linear, easeIn, easeOut, easeInOut, snap, overshoot, spring; got EaseIn."},
        {R"({"opacity": 1})", "opacity must be a list."},
        {R"({"scale": [2]})", "scale[0] must be an object with time and a value."},
        {R"({"rotation": [{"degrees": 3}]})", "time is required."},
        {R"({"position": [{"time": 1, "x": 0.5}, {"time": 2, "x": 0.5}]})", "position[0].y is required."},
        {R"({"relative": true})", "Pass at least one of position, scale, rotation, opacity."},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { request(c.json); }), c.message) << c.json;
    // An empty list counts as a property that was passed, since it asks for removal. Easing falls
    // back to easeInOut.
    EXPECT_EQ(request(R"({"opacity": []})").easing, KeyframeEasing::easeInOut);
}

TEST(AIKeyframeTools, TimesInsideTheClip) {
    // The source window runs from 2 to 6 s, played at double speed.
    const EditClip clip = pictureClip(10, 2, 4, 2);  // 10 to 12 s on the timeline
    // A slight overshoot is pulled back to 1, giving 2 + 1 × 4 = 6. At 1.01 the excess is too
    // large and the request is refused.
    EXPECT_DOUBLE_EQ(keyframeSourceTime(1.0005, true, clip), 6);
    EXPECT_EQ(refusal([&] { keyframeSourceTime(1.01, true, clip); }),
              "With relative=true, keyframe times are fractions of the clip from 0 to 1; got 1.01.");
    // Absolute times have a small tolerance as well: 0.9 ms past the end becomes the end, source
    // time 6, while 2 ms past it is refused.
    EXPECT_DOUBLE_EQ(keyframeSourceTime(12.0009, false, clip), 6);
    EXPECT_EQ(refusal([&] { keyframeSourceTime(12.002, false, clip); }), "Keyframe time 12.002 s is outside the clip (10.00–12.00 s).");
    // One second into the clip at speed 2 is 2 + 1 × 2 = 4 in the source.
    EXPECT_DOUBLE_EQ(keyframeSourceTime(11, false, clip), 4);
}

TEST(AIKeyframeTools, WritingMergesAtHalfAFrameAndClamps) {
    EditClip clip = pictureClip(0);
    // Half a frame at 30 fps is about 0.0167 s, so the keys at 1 and 1.01 become one, and the
    // later entry's 0.8 wins. The opacity of 3 is cut to 1.
    request(R"({"opacity": [{"time": 1, "value": 0.2}, {"time": 1.01, "value": 0.8}, {"time": 2, "value": 3}]})")
        .apply(clip, ProjectFrameRate::fps30, 1920, 1080);
    ASSERT_EQ(clip.animation->opacity.keys.size(), 2u);  // 1/60 s merges 0.01 s apart
    EXPECT_EQ(clip.animation->opacity.keys[0].value, 0.8);
    EXPECT_EQ(clip.animation->opacity.keys[1].value, 1);
    // At 0.02 s apart both keys are kept. The count of 2 also shows that a new list replaces the
    // old one: the earlier key at 2 s would otherwise make three.
    request(R"({"opacity": [{"time": 1, "value": 0.2}, {"time": 1.02, "value": 0.8}]})").apply(clip, ProjectFrameRate::fps30, 1920, 1080);
    EXPECT_EQ(clip.animation->opacity.keys.size(), 2u);
    // Both values are beyond their limits: the scale of 10 ends up as 8, seen in the summary
    // below, and the rotation of 400 as 360.
    request(R"({"scale": [{"time": 1, "value": 10}], "rotation": [{"time": 1, "degrees": 400}]})")
        .apply(clip, ProjectFrameRate::fps30, 1920, 1080);
    EXPECT_EQ(clip.animation->rotation.keys[0].value, 360);
    EXPECT_EQ(clip.animation->opacity.keys.size(), 2u);  // untouched
    // Each row holds time, value and easing. Properties without keys are left out of the summary.
    const JSONValue summary = AITimelineSummary::keyframeSummary(clip, ProjectFrameRate::fps30, 1920, 1080);
    EXPECT_EQ(*summary["scale"], JSONValue::decode(R"([[1, 8, "easeInOut"]])"));
    EXPECT_FALSE(summary["position"]);
    // Empty lists remove their tracks; with nothing left there is no animation.
    request(R"({"scale": [], "rotation": [], "opacity": []})").apply(clip, ProjectFrameRate::fps30, 1920, 1080);
    EXPECT_FALSE(clip.animation);
    EXPECT_TRUE(AITimelineSummary::keyframeSummary(clip, ProjectFrameRate::fps30, 1920, 1080).isNull());
    // Sound clips are refused even for an empty list, which would only remove keys.
    EditClip sound = clip;
    sound.isAudioOnly = true;
    EXPECT_EQ(refusal([&] { request(R"({"opacity": []})").apply(sound, ProjectFrameRate::fps30, 1920, 1080); }),
              "Shot is audio; it has no picture to animate.");
}

TEST(AIKeyframeTools, SummaryAndReport) {
    // Source 4–8 s at double speed fills 10–12 s on the timeline.
    EditClip clip = pictureClip(10, 4, 4, 2);
    ClipAnimation a;
    // Key times are stored in source seconds. For the summary, 6 becomes 10 + (6 - 4) / 2 = 11 and
    // 8 becomes 12. Only x is animated here, so y is filled in with 0.5 in both rows.
    a.centerX = KeyframeTrack({{6, 0.25, KeyframeEasing::linear}, {8, 0.75, KeyframeEasing::linear}});
    clip.animation = a;
    EXPECT_EQ(*AITimelineSummary::keyframeSummary(clip, ProjectFrameRate::fps24, 1920, 1080)["position"],
              JSONValue::decode(R"([[11, 0.25, 0.5, "linear"], [12, 0.75, 0.5, "linear"]])"));
    // The request names one key but the clip holds two. The report lists what the clip holds, and
    // the difference shows up as an adjustment.
    const auto report = AIEditReport::keyframes(JSONValue::decode(R"({"position": [{"time": 0, "x": 0.25, "y": 0.5}], "relative": true})"),
                                                clip, true, ProjectFrameRate::fps24, 1920, 1080);
    EXPECT_EQ(report.at("applied")["position"]->arrayValue()->size(), 2u);
    // Relative times: the key halfway through the source window reads 0.5, the one at its end 1.
    EXPECT_EQ(*(*report.at("applied")["position"]->arrayValue())[0]["time"], JSONValue(0.5));
    // Within the 4 s source window, (6 - 4) / 4 = 0.5 and (8 - 4) / 4 = 1.
    EXPECT_EQ(*(*report.at("applied")["position"]->arrayValue())[1]["time"], JSONValue(1.0));
    const JSONValue& adjustment = (*report.at("adjustments").arrayValue())[0];
    EXPECT_EQ(*adjustment["reason"], JSONValue("native_keyframe_limits, frame_boundary_holds_or_point_tolerance"));
    EXPECT_EQ(*report.at("limits")["position"], JSONValue::decode(R"({"minimum": -2, "maximum": 3, "policy": "clamp"})"));
    // Limits are given for the requested property only.
    EXPECT_FALSE(report.at("limits")["scale"]);
    // With no animated property in the request, the report shrinks to an empty set of limits.
    const auto nothing = AIEditReport::keyframes(JSONValue::decode(R"({"clip_id": "x"})"), clip, false, ProjectFrameRate::fps24, 1920, 1080);
    ASSERT_EQ(nothing.size(), 1u);
    EXPECT_EQ(nothing.at("limits"), JSONValue(JSONValue::Object{}));
}

TEST(AIKeyframeTools, PolicyNote) {
    EditClip before = pictureClip(0, 0, 10);
    ClipAnimation a;
    a.opacity = KeyframeTrack({{1, 0, KeyframeEasing::linear}, {6, 1, KeyframeEasing::linear}, {8, 0, KeyframeEasing::linear}});
    before.animation = a;
    EditClip trimmed = before;
    // Half a frame at 24 fps is about 0.021 s, and the key at 6 is 0.99 s past the new end, so it
    // counts as outside.
    trimmed.sourceDuration = 5.01;  // the keys at 6 and 8 lie beyond
    EXPECT_EQ(*keyframePolicyNote(AIKeyframePolicy::keepFrames, before, trimmed, ProjectFrameRate::fps24),
              "2 keyframe(s) sat outside the new source window (keyframes stay on their source frames) and now only hold "
              "their edge values; keyframes=stretch keeps the motion, or call set_keyframes again.");
    // Now the key at 6 is just 0.01 s past the end, which leaves the one at 8 as the only key
    // outside. The note begins with the count, so its first character is enough to check.
    trimmed.sourceDuration = 5.99;  // the key at 6 lies within half a frame: inside
    EXPECT_EQ(keyframePolicyNote(AIKeyframePolicy::keepFrames, before, trimmed, ProjectFrameRate::fps24)->substr(0, 1), "1");
    // Under stretch, a window moved or resized by up to half a millisecond has not changed.
    struct Window {
        double start, duration;
        bool noted;
    };
    // Start and length are each compared with the original 0 and 10. In the second row both differ
    // by 0.4 ms, which is still no change; a start moved by 0.6 ms or a length cut by 1 ms is
    // noted.
    for (const Window& w : std::vector<Window>{{0.0004, 10, false},
                                               {0.0004, 9.9996, false},
                                               {0, 10.0004, false},
                                               {0.0006, 10, true},
                                               {0, 9.999, true}}) {
        EditClip nudged = before;
        nudged.sourceStart = w.start;
        nudged.sourceDuration = w.duration;
        EXPECT_EQ(keyframePolicyNote(AIKeyframePolicy::stretch, before, nudged, ProjectFrameRate::fps24).has_value(), w.noted)
            << w.start << " " << w.duration;
    }
    // Clearing is noted even though the window is the same, because the clip had keys to lose.
    // Without any keys before, there is nothing to report.
    EXPECT_EQ(*keyframePolicyNote(AIKeyframePolicy::clear, before, before, ProjectFrameRate::fps24), "Keyframes removed (keyframes=clear).");
    EXPECT_FALSE(keyframePolicyNote(AIKeyframePolicy::clear, pictureClip(), pictureClip(), ProjectFrameRate::fps24));
}

}  // namespace
}  // namespace tavlen
