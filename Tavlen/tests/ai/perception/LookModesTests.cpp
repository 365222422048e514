/*
 * Checks the decisions behind the look modes without drawing a picture: which moments are sampled,
 * how frames and shots are labelled, and which clips and texts a timeline moment shows. Arguments,
 * clips and timelines are built in memory and passed straight to the mode functions. The
 * OnScreenTimeline fixture holds one timeline that its tests read at different times.
 */
#include "Tavlen/ai/perception/LookFileMode.h"
#include "Tavlen/ai/perception/LookFilesMode.h"
#include "Tavlen/ai/perception/LookShotsMode.h"
#include "Tavlen/ai/perception/LookTimelineMode.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "model/timeline/TimelineState.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments args(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    return AIToolArguments{JSONValue::object(members)};
}

// Gives the message of the AIToolError that the body throws, or an empty string when it throws
// nothing. Other exceptions pass through and fail the test.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "";
}

// The sizes are asserted before the loop, since it indexes both vectors by the actual size.
void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST(LookFileMoments, SpreadOverTheStretch) {
    struct Case {
        AIToolArguments arguments;
        double duration;
        std::vector<double> expected;
    };
    // Moments lie in the middle of equal slices, six of them when no count is given: 60 / 6 = 10 s
    // a slice, so 5, 15 and so on. From 10 to 20 with a count of 4 a slice is 2.5 s, and the first
    // moment is 10 + 1.25 = 11.25.
    const Case cases[] = {
        {args({}), 60, {5, 15, 25, 35, 45, 55}},
        {args({{"source_in", 10}, {"source_out", 20}, {"count", 4}}), 60, {11.25, 13.75, 16.25, 18.75}},
        // An out before the in leaves an empty stretch: every moment falls on the in.
        {args({{"source_in", 20}, {"source_out", 10}, {"count", 2}}), 60, {20, 20}},
        // The stretch is kept within the file.
        {args({{"source_in", -5}, {"source_out", 500}, {"count", 1}}), 60, {30}},
        {args({{"source_in", 90}, {"count", 1}}), 60, {60}},
        // A duration that could not be loaded samples at 0.
        {args({{"count", 3}}), 0, {0, 0, 0}},
    };
    for (const Case& c : cases) expectTimes(LookFileMode::spreadMoments(c.arguments, c.duration), c.expected);
}

TEST(LookFileMoments, KeptWithinTheFile) {
    // The latest moment is 0.05 s before the end, so 500 becomes 59.95. In a file of 0.02 s that
    // limit would be negative, and 0 is used. The given order is kept.
    expectTimes(LookFileMode::clampedMoments({500, -3, 12}, 60), {59.95, 0, 12});
    expectTimes(LookFileMode::clampedMoments({1}, 0.02), {0});
}

TEST(LookFilesLabels, LongNamesAreCutInTheMiddle) {
    // A name of more than 28 characters keeps its first 16 and last 10 around the ellipsis.
    EXPECT_EQ(LookFilesMode::frameLabel("a_very_long_file_name_for_testing_labels.mov"), "a_very_long_file\u2026labels.mov");
    EXPECT_EQ(LookFilesMode::frameLabel("exactly_twenty_eight_chars.m"), "exactly_twenty_eight_chars.m");
    EXPECT_EQ(LookFilesMode::frameLabel("short.mov"), "short.mov");
    // Characters, not bytes: a name of 30 letters outside ASCII is cut the same way.
    EXPECT_EQ(LookFilesMode::frameLabel("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                        "abcd0123456789"),
              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u20260123456789");
    // Characters as a person sees them: an accent written as a combining mark, or a family
    // emoji of five code points, is one character and is never cut apart.
    auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string accent = "e\u0301", family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    // 28 accented letters are 56 code points but 28 visible characters, so the name is left whole.
    EXPECT_EQ(LookFilesMode::frameLabel(repeated(accent, 28)), repeated(accent, 28));
    EXPECT_EQ(LookFilesMode::frameLabel(repeated(accent, 30)), repeated(accent, 16) + "\u2026" + repeated(accent, 10));
    // 20 emoji and 14 letters make 34 visible characters: the first 16 emoji stay, and the last 10
    // characters are "efghij.mov".
    EXPECT_EQ(LookFilesMode::frameLabel(repeated(family, 20) + "abcdefghij.mov"),
              repeated(family, 16) + "\u2026" + "efghij.mov");
}

// The sheet's shot captions are printf's "%.1f" of the start: a start written 12.45 is the
// double just below it, so it reads 12.4, not 12.5.
TEST(LookShotsCaptions, StartAsPrintfWritesIt) {
    // 0.25 is exact in binary, and the tie goes to the even digit, 0.2. 0.35 is stored just below
    // its written value and gives 0.3, while 59.95 is stored just above and gives 60.0.
    const std::pair<double, const char*> cases[] = {
        {12.46, "#3 12.5s"}, {12.45, "#3 12.4s"}, {0.25, "#3 0.2s"}, {0.35, "#3 0.3s"}, {0, "#3 0.0s"}, {59.95, "#3 60.0s"},
    };
    for (const auto& [start, expected] : cases) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "#%d %.1fs", 3, start);
        EXPECT_EQ(LookShotsMode::caption(3, start), printed) << start;
        EXPECT_EQ(LookShotsMode::caption(3, start), expected) << start;
    }
}

EditClip clipOf(const std::string& file, double start, double duration, double speed = 1) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath("/media/" + file);
    clip.timelineStart = start;
    clip.sourceDuration = duration;
    clip.speed = speed;
    return clip;
}

// The main track holds First from 0 to 10 s and Second from 10 to 20 s. Logo lies over them from 2
// to 6 s, and a hidden lane spans all 20 s. The title shows from 1 to 4 s, the counter from 0 to
// 20 s.
struct OnScreenTimeline : ::testing::Test {
    void SetUp() override {
        first = clipOf("First.mov", 0, 10);
        second = clipOf("Second.mov", 10, 10);
        overlay = clipOf("Logo.mov", 2, 4);
        hiddenLaneClip = clipOf("Hidden.mov", 0, 20);
        state.mainClips = std::vector<EditClip>{first, second};
        EditLane lane;
        lane.clips = std::vector<EditClip>{overlay};
        EditLane hidden;
        hidden.isHidden = true;
        hidden.clips = std::vector<EditClip>{hiddenLaneClip};
        state.overlayTracks = std::vector<EditLane>{lane, hidden};
        TextOverlay title;
        title.text = "Title";
        title.timelineStart = 1;
        title.duration = 3;
        TextOverlay counter;
        counter.text = "ignored";
        counter.timelineStart = 0;
        counter.duration = 20;
        // With a number set, the overlay shows the rolling number between prefix and suffix, and
        // its own text is not listed.
        NumberRoll roll;
        roll.from = 0;
        roll.to = -1500;
        roll.prefix = "$";
        roll.suffix = " total";
        counter.number = roll;
        state.textOverlays = {title, counter};
        // The short ID length is computed from the finished state, so the clips have to be in
        // place first.
        ids = AIShortIDs(state).length();
    }
    // The expected entry: the start of the clip's ID in lower case, the file name without its
    // extension, and the track.
    std::string label(const EditClip& clip, const std::string& stem, const std::string& track) const {
        return lower(clip.id.toString()).substr(0, ids) + " " + stem + " (" + track + ")";
    }
    TimelineState state;
    EditClip first, second, overlay, hiddenLaneClip;
    std::size_t ids = 8;
};

TEST_F(OnScreenTimeline, ListsClipsByTrackAndOnlyTheLaterClipAtACut) {
    // A clip's end is exclusive: at 10 s First is over and Second has begun.
    const JSONValue atCut = LookTimelineMode::onScreenItems(state, ids, 10);
    EXPECT_EQ(*atCut["clips"], JSONValue::array({label(second, "Second", "V1")}));
    // The hidden lane's clip also spans 3 s, but it is left out.
    const JSONValue inside = LookTimelineMode::onScreenItems(state, ids, 3);
    EXPECT_EQ(*inside["clips"], JSONValue::array({label(first, "First", "V1"), label(overlay, "Logo", "V2")}));
    // Past the last clip the member is still there, as an empty array.
    const JSONValue past = LookTimelineMode::onScreenItems(state, ids, 25);
    EXPECT_EQ(*past["clips"], JSONValue::array({}));
}

TEST_F(OnScreenTimeline, TextsAndRollingNumbers) {
    const JSONValue inside = LookTimelineMode::onScreenItems(state, ids, 3);
    ASSERT_NE(inside["texts"], nullptr);
    const auto& texts = *inside["texts"]->arrayValue();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(*texts[0].stringValue(), "Title");
    // The number is listed as the widest text it reaches, not as its value at 3 s.
    EXPECT_EQ(*texts[1].stringValue(), "$" + state.textOverlays[1].number->widestText() + " total");
    // The title's span ends at 4 s: not shown then.
    EXPECT_EQ(LookTimelineMode::onScreenItems(state, ids, 4)["texts"]->arrayValue()->size(), 1u);
    EXPECT_EQ(inside["subtitles"], nullptr);
}

TEST(LookTimelineMoments, PastTheEndAndLastFrame) {
    TimelineState state;
    state.frameRate = ProjectFrameRate::fps30;
    state.mainClips = std::vector<EditClip>{clipOf("a.mov", 0, 20)};
    // The end itself is moved back one frame, 20 - 1/30, and so is 20.0005, which is still within
    // the tolerance. A negative moment becomes 0.
    expectTimes(LookTimelineMode::checkedMoments({20, 20.0005, -1, 5}, state), {20 - 1.0 / 30, 20 - 1.0 / 30, 0, 5});
    // One moment past the end refuses the whole list, although 5 s alone would be fine.
    EXPECT_EQ(refusal([&] { LookTimelineMode::checkedMoments({5, 25}, state); }),
              "The timeline is 20.00 s long; 25.0 s is past the end.");
    // The message writes more decimals here, since one decimal would read 20.0 and seem to lie
    // inside the timeline.
    EXPECT_EQ(refusal([&] { LookTimelineMode::checkedMoments({20.002}, state); }),
              "The timeline is 20.00 s long; 20.002 s is past the end.");
}

}  // namespace
}  // namespace tavlen
