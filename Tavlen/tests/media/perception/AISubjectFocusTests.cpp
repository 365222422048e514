/*
 * Tests how the point to keep in view is picked from the boxes found in a picture. One frame's
 * findings give a kind and a centre, and a run of frames is then reduced to one kind, a median
 * point and its spread. Boxes are in fractions of the picture, and the last two arguments of the
 * calls are the width and height of the window that must hold the subject. The helpers build
 * frames with a single finding, so the expected medians can be worked out by hand.
 */
#include "Tavlen/media/perception/AISubjectFocus.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Kind = AISubjectFocus::Kind;
using FF = AISubjectFocus::FrameFindings;

TEST(AISubjectFocus, KindTextReadsBackExactly) {
    for (Kind k : {Kind::face, Kind::person, Kind::text, Kind::salient})
        EXPECT_EQ(AISubjectFocus::fromRaw(AISubjectFocus::rawValue(k)), k);
    EXPECT_FALSE(AISubjectFocus::fromRaw("Face"));
    EXPECT_FALSE(AISubjectFocus::fromRaw(""));
}

TEST(AISubjectFocus, BestCenterTakesTheGroupWhenItFitsElseTheLargestBox) {
    // Together the boxes span 0.1 to 0.5 across, so a full window centres on 0.3. That span of 0.4
    // does not fit a window 0.3 wide, and the second box wins with area 0.04 against 0.02, giving
    // its own centre, 0.4.
    const std::vector<TimelineRect> pair{{0.1, 0.4, 0.1, 0.2}, {0.3, 0.4, 0.2, 0.2}};
    const auto whole = AISubjectFocus::bestCenter(pair, 1, 1);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->x, 0.3);
    EXPECT_DOUBLE_EQ(whole->y, 0.5);
    const auto larger = AISubjectFocus::bestCenter(pair, 0.3, 1);
    ASSERT_TRUE(larger);
    EXPECT_DOUBLE_EQ(larger->x, 0.4);
    // Equal areas that do not fit together: the first one wins.
    const std::vector<TimelineRect> equal{{0.0, 0.0, 0.2, 0.2}, {0.7, 0.7, 0.2, 0.2}};
    EXPECT_DOUBLE_EQ(AISubjectFocus::bestCenter(equal, 0.3, 0.3)->x, 0.1);
    EXPECT_FALSE(AISubjectFocus::bestCenter({}, 1, 1));
}

TEST(AISubjectFocus, SubstantialTextNeedsThreeBoxesOrTwoPercentOfThePicture) {
    // Either condition is enough, and the area limit is inclusive: the areas are added up, so two
    // boxes of 0.01 reach 0.02. The three tiny boxes cover only 0.0003 and pass by their number.
    struct Case {
        std::vector<TimelineRect> boxes;
        bool substantial;
    } cases[] = {
        {{}, false},
        {{{0, 0, 0.1, 0.1}}, false},                                      // 0.01
        {{{0, 0, 0.2, 0.1}}, true},                                       // 0.02
        {{{0, 0, 0.1, 0.1}, {0.5, 0.5, 0.1, 0.1}}, true},                 // 0.01 + 0.01
        {{{0, 0, 0.01, 0.01}, {0, 0, 0.01, 0.01}, {0, 0, 0.01, 0.01}}, true},  // three tiny boxes
    };
    for (const Case& c : cases) EXPECT_EQ(AISubjectFocus::hasSubstantialText(c.boxes), c.substantial);
}

TEST(AISubjectFocus, OneFrameRuleOrder) {
    // Findings are added and not removed until the text is cleared, so each new kind has to win
    // against the weaker ones still present. The first text covers 0.01, too little to count,
    // which leaves the salient box as the subject.
    FF f;
    f.salient = {{0.6, 0.6, 0.2, 0.2}};
    f.texts = {{0.1, 0.1, 0.1, 0.1}};
    auto s = AISubjectFocus::subject(f, false, 1, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->second, Kind::salient);
    EXPECT_DOUBLE_EQ(s->first.x, 0.7);
    f.texts = {{0.1, 0.1, 0.2, 0.1}};
    EXPECT_EQ(AISubjectFocus::subject(f, false, 1, 1)->second, Kind::text);
    f.people = {{0.4, 0.2, 0.2, 0.6}};
    EXPECT_EQ(AISubjectFocus::subject(f, false, 1, 1)->second, Kind::person);
    f.faces = {{0.45, 0.25, 0.1, 0.1}};
    EXPECT_EQ(AISubjectFocus::subject(f, false, 1, 1)->second, Kind::face);
    // Preferring text ignores everything else, and a frame without text has no subject.
    f.texts.clear();
    EXPECT_FALSE(AISubjectFocus::subject(f, true, 1, 1));
    EXPECT_FALSE(AISubjectFocus::subject(FF{}, false, 1, 1));
}

// These boxes are 0.1 wide, so the centre lies at x + 0.05. The text box below covers 0.03 and
// therefore counts as substantial.
FF faceAt(double x) { return FF{{{x, 0.4, 0.1, 0.1}}, {}, {}, {}}; }
FF personAt(double x) { return FF{{}, {{x, 0.2, 0.1, 0.5}}, {}, {}}; }
FF textAt(double x) { return FF{{}, {}, {{x, 0.1, 0.3, 0.1}}, {}}; }

TEST(AISubjectFocus, DominantKindNeedsAStrictMajorityInPreferenceOrder) {
    // Faces and people tie at 4 frames each, and the tie goes to faces. With one face fewer,
    // people lead by 4 to 3 and win with 4 of 9 frames, so the largest count decides and half of
    // the frames is not required.
    std::vector<FF> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(faceAt(0.1));
    for (int i = 0; i < 4; ++i) frames.push_back(personAt(0.5));
    for (int i = 0; i < 2; ++i) frames.push_back(textAt(0.3));
    EXPECT_EQ(AISubjectFocus::choose(frames, false, 1, 1).kind, Kind::face);
    frames.erase(frames.begin());
    EXPECT_EQ(AISubjectFocus::choose(frames, false, 1, 1).kind, Kind::person);
}

TEST(AISubjectFocus, ChoiceTakesMediansAndSpreads) {
    // The centres are 0.15, 0.35, 0.55 and 0.95, so the spread is 0.95 - 0.15 = 0.8. The empty
    // frame has no subject and is left out of the count and the median.
    const std::vector<FF> frames{faceAt(0.1), faceAt(0.3), faceAt(0.5), faceAt(0.9), FF{}};
    const auto c = AISubjectFocus::choose(frames, false, 1, 1);
    EXPECT_EQ(c.frames, 4);
    EXPECT_DOUBLE_EQ(c.point.x, (0.35 + 0.55) / 2);  // even count: mean of the middle two
    EXPECT_DOUBLE_EQ(c.point.y, 0.45);
    EXPECT_NEAR(c.spreadX, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(c.spreadY, 0);
    EXPECT_DOUBLE_EQ(c.textOverflow, 0);
}

TEST(AISubjectFocus, NoSubjectAnywhereGivesNoKindAndTheOrigin) {
    const auto c = AISubjectFocus::choose({FF{}, FF{}}, false, 1, 1);
    EXPECT_EQ(c, AISubjectFocus::Choice{});
    EXPECT_FALSE(c.kind);
}

TEST(AISubjectFocus, TextTwiceAsWideAsTheWindowOverflowsByHalf) {
    // The text is 0.6 wide and the window 0.3, so 0.3 of 0.6, or half of the text, stays outside.
    const FF wide{{}, {}, {{0.2, 0.4, 0.6, 0.1}}, {}};
    const auto c = AISubjectFocus::choose({wide}, true, 0.3, 1);
    EXPECT_EQ(c.kind, Kind::text);
    EXPECT_DOUBLE_EQ(c.textOverflow, 0.5);
}

}  // namespace
}  // namespace tavlen
