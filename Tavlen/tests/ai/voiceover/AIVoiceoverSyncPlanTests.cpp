// The narration sync plan: spans end to end, the narration moved onto its span, pictures,
// titles and shapes scaled into it, freeze tails, and the overlap checks of the result.
#include "Tavlen/ai/voiceover/AIVoiceoverSyncPlan.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tavlen {
namespace {

using testing::refusal;
using Fit = AIVoiceoverSyncInput::Fit;
using Plan = AIVoiceoverSyncPlan;

// Wraps the clips in a lane whose other settings keep their defaults, so a test states just the
// clips it cares about.
EditLane lane(std::vector<EditClip> clips) {
    EditLane l;
    l.clips = SharedList<EditClip>(clips);
    return l;
}

// Builds the full wording expected when a single paragraph fails: its zero-based index in front
// and the batch note behind. Refusals about unreadable narration, from validate() and from
// insertFreeze() carry neither part, so the tests compare those texts directly.
std::string inParagraph(int index, const std::string& message) {
    return "paragraphs[" + std::to_string(index) + "]: " + message + " Nothing in this batch was applied.";
}

// Uses the file from its beginning at normal speed, so duration is both the source window and the
// length on the timeline. There is no MediaInfo; the file length of a take reaches the plan
// through the audio table instead.
EditClip audioClip(const std::string& name, double start, double duration) {
    EditClip c;
    c.sourceURL = "/media/" + name + ".m4a";
    c.isAudioOnly = true;
    c.sourceDuration = duration;
    c.timelineStart = start;
    return c;
}

// The duration is the part of the file in use, while fileLength is how much the file holds and so
// how far a trim may grow. The default of 100 s keeps that limit out of the way. The frame rate of
// 25 makes half a frame 0.02 s, which the freeze tests rely on.
EditClip videoClip(const std::string& name, double start, double duration, double fileLength = 100) {
    EditClip c;
    c.sourceURL = "/media/" + name + ".mp4";
    c.sourceDuration = duration;
    c.timelineStart = start;
    MediaInfo info;
    info.duration = fileLength;
    info.frameRate = 25;
    c.info = info;
    return c;
}

// The media length of 300 s is deliberately far above the 60 s a still may fill in the picture
// cases. The refusal at 61 s therefore cannot come from the file length.
EditClip stillClip(const std::string& name, double start, double duration) {
    EditClip c = videoClip(name, start, duration, 300);
    c.stillImageURL = "/media/" + name + ".png";
    return c;
}

// A timeline whose new narration takes sit on audio lane 0 far behind the old edit, with the old
// narration on a lane of its own; pictures go where each test puts them.
class AIVoiceoverSyncPlanTest : public ::testing::Test {
protected:
    // Both takes start at 100 s or later, so the pictures, titles and cues near the beginning
    // never touch them before the sync. The old narration has its own lane, which lets a test see
    // whether an emptied lane is removed.
    void SetUp() override {
        voiceA = audioClip("take-one", 100, 30);
        voiceB = audioClip("take-two", 140, 30);
        oldVoice = audioClip("old-narration", 0, 14);
        timeline.audioTracks = SharedList<EditLane>(
            std::vector<EditLane>{lane({voiceA, voiceB}), lane({oldVoice})});
    }

    // The range from–to is in seconds of the old edit. The voice is named by id, and the audio
    // table handed to the plan must use that same id as its key.
    AIVoiceoverSyncInput::Paragraph paragraph(double from, double to, const EditClip& voice) const {
        AIVoiceoverSyncInput::Paragraph p;
        p.from = from;
        p.to = to;
        p.voice = voice.id;
        return p;
    }

    // One paragraph 0–10 s, re-timed onto a window of `window` seconds starting at 0.
    Plan onePicture(const EditClip& picture, Fit fit, double window) {
        // Replaces the whole main track on each call, so a loop over cases never sees the picture
        // of the case before.
        timeline.mainClips = SharedList<EditClip>{picture};
        AIVoiceoverSyncInput input;
        input.paragraphs.push_back(paragraph(0, 10, voiceA));
        input.paragraphs[0].pictures.push_back({picture.id, fit});
        // The paragraph is 10 s long, so the scale is window / 10: a window of 25 turns a 2 s
        // picture into 5 s. The second number is the length of the audio file, kept at least as
        // long as the window because some cases use windows above 30 s.
        return Plan(input, timeline, {{voiceA.id, {window, std::max(window, 30.0), {}}}});
    }

    TimelineState timeline;
    EditClip voiceA, voiceB, oldVoice;
};

// Two paragraphs with different scales: 10 s become 6 s (0.6) and 4 s become 5 s (1.25). A wrong
// scale or a span that does not begin where the last one ended shows up in the numbers.
TEST_F(AIVoiceoverSyncPlanTest, ParagraphsLieEndToEndAndPicturesMapInProportion) {
    const EditClip picture = videoClip("picture", 4, 2);
    timeline.mainClips = SharedList<EditClip>{picture};
    AIVoiceoverSyncInput input;
    // The new narration begins at 2 s, not at the paragraph's old start of 0, so each expected
    // position contains this offset.
    input.start = 2;
    input.paragraphs = {paragraph(0, 10, voiceA), paragraph(10, 14, voiceB)};
    input.paragraphs[0].replaces = oldVoice.id;
    input.paragraphs[0].pictures.push_back({picture.id, Fit::speed});

    const Plan plan(input, timeline, {{voiceA.id, {6, 40, {}}}, {voiceB.id, {5, 50, {}}}});
    ASSERT_EQ(plan.spans.size(), 2u);
    EXPECT_DOUBLE_EQ(plan.spans[0].start, 2);
    EXPECT_DOUBLE_EQ(plan.spans[0].end, 8);
    EXPECT_DOUBLE_EQ(plan.spans[1].start, 8);
    EXPECT_DOUBLE_EQ(plan.spans[1].end, 13);
    // The plan works on a copy: the state before the edit must still equal the timeline it was
    // given.
    EXPECT_EQ(plan.edit.before, timeline);

    // Scale 0.6: 4–6 becomes 4.4–5.6, played faster.
    const EditClip* moved = plan.edit.next.clip(picture.id);
    ASSERT_TRUE(moved);
    // The distance from the paragraph's start is scaled, then added to the span's start: 2 + 4 ×
    // 0.6 = 4.4. The length is scaled alike, 2 × 0.6 = 1.2.
    EXPECT_NEAR(moved->timelineStart, 4.4, 1e-9);
    EXPECT_NEAR(moved->timelineDuration(), 1.2, 1e-9);
    EXPECT_NEAR(moved->speed, 2 / 1.2, 1e-9);
    // Fit by speed leaves the source window whole; the same 2 s of source are played in 1.2 s.
    EXPECT_DOUBLE_EQ(moved->sourceDuration, 2);

    // Each take plays its window from the start of its span and knows its file's length.
    for (const auto& [voice, start, length, asset] :
         std::vector<std::tuple<EditClip, double, double, double>>{{voiceA, 2, 6, 40}, {voiceB, 8, 5, 50}}) {
        const EditClip* take = plan.edit.next.clip(voice.id);
        ASSERT_TRUE(take);
        // The takes lay at 100 s and 140 s, so this proves that they were moved and not just
        // measured.
        EXPECT_DOUBLE_EQ(take->timelineStart, start);
        EXPECT_DOUBLE_EQ(take->sourceDuration, length);
        EXPECT_DOUBLE_EQ(take->speed, 1);
        EXPECT_EQ(take->audioAssetDuration, std::optional<double>(asset));
    }
    // The old narration is gone with the lane it left empty.
    EXPECT_FALSE(plan.edit.next.clip(oldVoice.id));
    // There were two audio lanes before. The one with the new takes stays although both of its
    // clips moved.
    EXPECT_EQ(plan.edit.next.audioTracks.size(), 1u);
    EXPECT_TRUE(plan.freezes.empty());
    EXPECT_NO_THROW(plan.validate());
}

// The fault sits in the second paragraph, yet the message has no index: the audio of the
// narrations is judged apart from the mapping of the paragraphs. Too short, missing from the table
// and not a number get the same answer.
TEST_F(AIVoiceoverSyncPlanTest, ANarrationWithoutReadableAudioStopsTheBuildingWithoutAPrefix) {
    AIVoiceoverSyncInput input;
    input.paragraphs = {paragraph(0, 10, voiceA), paragraph(10, 14, voiceB)};
    const std::string message = "The new voiceover must contain readable audio of at least 0.1 s.";
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voiceA.id, {6, 40, {}}}, {voiceB.id, {0.05, 40, {}}}}); }), message);
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voiceA.id, {6, 40, {}}}}); }), message);
    // Comparisons with NAN are false, so a plain "shorter than 0.1" test would let this length
    // through and spoil the later positions.
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voiceA.id, {6, 40, {}}}, {voiceB.id, {NAN, 40, {}}}}); }),
              message);
    // The limit itself is allowed: exactly 0.1 s of audio is enough.
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voiceA.id, {6, 40, {}}}, {voiceB.id, {0.1, 40, {}}}}); }),
              "no refusal");
}

// One picture of 0–L s inside the paragraph 0–10 s, re-timed onto a window of `window` s.
struct PictureCase {
    // Shown by SCOPED_TRACE when a case fails, since the cases share one loop body.
    const char* name;
    EditClip clip;
    Fit fit;
    double window;
    std::string refusal;          // empty: accepted
    double speed = 1;             // then: the picture's speed and source window
    double sourceDuration = 0;
    std::optional<double> tail = std::nullopt;  // and the freeze tail planned
};

const std::string kSpeedRefusal = "The required picture speed 10.0 is outside 0.1...8.0. Choose trim / freeze or revise the mapping.";
// Expected both for a trim that runs past the end of its file and for a still that would have to
// last longer than 60 s.
const std::string kSourceRefusal =
    "The mapped duration exceeds the available source / still duration. Choose speed or freeze explicitly.";
const std::string kTailRefusal = "The freeze tail must be between the clip minimum and 60.0 s.";
const std::string kShortRefusal = "A mapped picture would be shorter than the clip minimum.";

// Works on a copy that keeps the clip's id. A later start leaves less of the file to grow into:
// from 1 s in a 3 s file, 2 s remain.
EditClip sourceFrom(EditClip c, double sourceStart) {
    c.sourceStart = sourceStart;
    return c;
}

// The cases sit on both sides of each limit. For speed, 2 s in a window of 1.25 last 0.25 s, which
// is exactly speed 8, and 1 s in a window of 100 lasts 10 s, which is speed 0.1. For trim, a file
// with 2 s left accepts 1 × 2.0 = 2 s but refuses 1 × 2.5 = 2.5 s.
TEST_F(AIVoiceoverSyncPlanTest, PicturesKeepUpBySpeedTrimOrFreezeWithinTheirLimits) {
    // A freeze plays the source to its end and holds the rest: a 2 s clip in a window of 25 needs
    // 5 s, so the tail is 3 s. A window of 10.2 needs 2.04 s and leaves a tail of 0.04 s, which is
    // refused; 310 needs 62 s and gives the longest tail of 60 s. When the target is shorter than
    // the clip, freeze trims and plans no tail. A still ignores the speed choice and simply lasts
    // longer.
    const std::vector<PictureCase> cases = {
        {"speed 10 is refused", videoClip("v", 0, 2), Fit::speed, 1, kSpeedRefusal},
        {"speed 8 is accepted", videoClip("v", 0, 2), Fit::speed, 1.25, "", 8, 2},
        {"speed 0.1 is accepted", videoClip("v", 0, 1), Fit::speed, 100, "", 0.1, 1},
        {"trim keeps speed and cuts the source", videoClip("v", 0, 2), Fit::trim, 1, "", 1, 0.2},
        {"trim may grow to the file's end", sourceFrom(videoClip("v", 0, 1, 3), 1), Fit::trim, 20, "", 1, 2},
        {"trim may not grow past it", sourceFrom(videoClip("v", 0, 1, 3), 1), Fit::trim, 25, kSourceRefusal},
        {"freeze that shrinks trims", videoClip("v", 0, 2), Fit::freeze, 5, "", 1, 1},
        {"freeze that grows by 3 s", videoClip("v", 0, 2), Fit::freeze, 25, "", 1, 2, 3},
        {"freeze tail of 0.1 s", videoClip("v", 0, 1), Fit::freeze, 11, "", 1, 1, 0.1},
        {"freeze tail below 0.1 s", videoClip("v", 0, 2), Fit::freeze, 10.2, kTailRefusal},
        {"freeze tail of 60 s", videoClip("v", 0, 2), Fit::freeze, 310, "", 1, 2, 60},
        {"freeze tail above 60 s", videoClip("v", 0, 2), Fit::freeze, 315, kTailRefusal},
        {"a still with fit speed is trimmed", stillClip("s", 0, 2), Fit::speed, 50, "", 1, 10},
        {"a still may need 60 s", stillClip("s", 0, 2), Fit::freeze, 300, "", 1, 60},
        {"a still may not need more", stillClip("s", 0, 2), Fit::trim, 305, kSourceRefusal},
        {"shorter than the clip minimum", videoClip("v", 0, 1), Fit::trim, 0.5, kShortRefusal},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Plan> plan;
        // The plan is built inside the optional so that it outlives the lambda. If the constructor
        // throws, the optional stays empty, and the refusal branch must not look into it.
        const std::string answer = refusal([&] { plan.emplace(onePicture(c.clip, c.fit, c.window)); });
        if (!c.refusal.empty()) {
            EXPECT_EQ(answer, inParagraph(0, c.refusal));
            continue;
        }
        ASSERT_EQ(answer, "no refusal");
        const EditClip* moved = plan->edit.next.clip(c.clip.id);
        ASSERT_TRUE(moved);
        EXPECT_NEAR(moved->speed, c.speed, 1e-9);
        EXPECT_NEAR(moved->sourceDuration, c.sourceDuration, 1e-9);
        // Trimming moves the end of the source window and never its start, so the picture still
        // opens on the same frame.
        EXPECT_DOUBLE_EQ(moved->sourceStart, c.clip.sourceStart);
        if (c.tail) {
            ASSERT_EQ(plan->freezes.size(), 1u);
            EXPECT_EQ(plan->freezes[0].id, c.clip.id);
            EXPECT_NEAR(plan->freezes[0].duration, *c.tail, 1e-9);
            // The tail begins where the moving picture stops. Picture, paragraph and span all
            // start at 0 here, so that is simply the clip's own length.
            EXPECT_NEAR(plan->freezes[0].start, c.clip.timelineDuration(), 1e-9);
        } else {
            EXPECT_TRUE(plan->freezes.empty());
        }
    }
}

// A window of 0.8 gives 2 × 0.08 = 0.16 s and so speed 12.5, a number whose decimal mark depends
// on the locale when it is printed with the C functions.
TEST_F(AIVoiceoverSyncPlanTest, TheRefusedSpeedIsWrittenTheSameUnderAnyLocale) {
    const EditClip picture = videoClip("v", 0, 2);
    const std::string expected = inParagraph(
        0, "The required picture speed 12.5 is outside 0.1...8.0. Choose trim / freeze or revise the mapping.");
    EXPECT_EQ(refusal([&] { onePicture(picture, Fit::speed, 0.8); }), expected);
    // A locale that writes "12,5" must not reach the message.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const std::string german = refusal([&] { onePicture(picture, Fit::speed, 0.8); });
    // The locale belongs to the whole process, so it is put back before the comparison and later
    // tests do not inherit it. The name was copied into a string because another setlocale call
    // may overwrite the buffer the first one returned.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(german, expected);
}

// Half a frame at 25 per second is 0.02 s of source, which is 0.01 s on the timeline at speed 2.
// Without media facts the project rate steps in, 1/60 s at 30 per second. A clip rate of 0 does
// not fall back to the project rate; the hold point lands in the middle, 0.25 s before the end of
// a 0.5 s clip.
TEST_F(AIVoiceoverSyncPlanTest, TheHeldFrameLiesHalfAFrameBeforeTheEndButNotBeforeTheMiddle) {
    struct Case {
        const char* name;
        std::optional<double> clipRate;
        ProjectFrameRate projectRate;
        double speed;
        double length;
        double expectedBeforeEnd;
    };
    const std::vector<Case> cases = {
        {"the clip's own rate", 25, ProjectFrameRate::fps60, 1, 2, 0.02},
        {"in timeline seconds at speed 2", 25, ProjectFrameRate::fps60, 2, 2, 0.01},
        {"the project rate without media facts", std::nullopt, ProjectFrameRate::fps30, 1, 2, 1.0 / 60},
        {"never before the middle", 0, ProjectFrameRate::fps24, 1, 0.5, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source window is multiplied by the speed so that the clip lasts c.length on the
        // timeline: at speed 2, 4 s of source fill 2 s.
        EditClip picture = videoClip("v", 1, c.length * c.speed);
        picture.speed = c.speed;
        if (c.clipRate) {
            MediaInfo info = *picture.info;
            info.frameRate = *c.clipRate;
            picture.info = info;
        } else {
            picture.info = std::nullopt;
        }
        timeline.frameRate = c.projectRate;
        // A window of 30 triples the picture, so each case needs more than its source and a tail
        // is planned: 2 s become 6 s with 4 s held.
        const Plan plan = onePicture(picture, Fit::freeze, 30);
        ASSERT_EQ(plan.freezes.size(), 1u);
        // The hold point is counted on the old timeline, where the picture starts at 1 s, and not
        // at 3 s where the sync puts it. For the first case it is 1 + 2 - 0.02 = 2.98.
        EXPECT_NEAR(plan.freezes[0].at, 1 + c.length - c.expectedBeforeEnd, 1e-9);
    }
}

// Once a still follows, the picture no longer ends the shot. Its transition must move to the
// still, and its fade-out and exit animation must go, or the picture would vanish just before its
// own held frame.
TEST_F(AIVoiceoverSyncPlanTest, AFreezeTailTakesOverThePicturesEnding) {
    EditClip picture = videoClip("v", 0, 2);
    picture.transitionAfter = ClipTransition::crossFade;
    picture.transitionDuration = 0.4;
    picture.videoFadeOutDuration = 0.3;
    picture.presetAnimation.exit = ClipPresetKind::fade;
    const EditClip later = videoClip("later", 6, 2);
    timeline.mainClips = SharedList<EditClip>{picture, later};
    AIVoiceoverSyncInput input;
    input.paragraphs.push_back(paragraph(0, 10, voiceA));
    input.paragraphs[0].pictures.push_back({picture.id, Fit::freeze});
    input.paragraphs[0].pictures.push_back({later.id, Fit::trim});
    // The scale is 2.5. The first picture needs 5 s and gets a 3 s tail from 2 s on; the later one
    // moves from 6 s to 15 s and grows to 5 s from its own file.
    Plan plan(input, timeline, {{voiceA.id, {25, 30, {}}}});
    ASSERT_EQ(plan.freezes.size(), 1u);
    // Taken as a copy, so the entry can be used again whatever insertFreeze does with the plan.
    const Plan::Freeze entry = plan.freezes[0];
    EXPECT_DOUBLE_EQ(entry.start, 2);
    EXPECT_DOUBLE_EQ(entry.duration, 3);

    // The still is first placed at the hold point, 1.98 s, and must end up at entry.start, 2 s.
    // This shows that insertFreeze sets the position itself.
    EditClip still = videoClip("v-freeze", entry.at, entry.duration);
    still.stillImageURL = "/media/v-freeze.png";
    // An entrance is given on purpose. The still continues the picture, so a fade-in or a pop at
    // the join would show as a jump, and both must be cleared.
    still.videoFadeInDuration = 0.3;
    still.presetAnimation.entrance = ClipPresetKind::pop;
    plan.insertFreeze(still, entry);
    // Inserting does not use up the list of planned freezes.
    EXPECT_EQ(plan.freezes.size(), 1u);

    const std::vector<EditClip> main = plan.edit.next.clips(TrackSlot::main());
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[0].id, picture.id);
    EXPECT_EQ(main[1].id, still.id);
    EXPECT_EQ(main[2].id, later.id);
    EXPECT_EQ(main[0].transitionAfter, ClipTransition::none);
    EXPECT_EQ(main[0].videoFadeOutDuration, 0);
    EXPECT_EQ(main[0].presetAnimation.exit, ClipPresetKind::none);
    EXPECT_DOUBLE_EQ(main[1].timelineStart, 2);
    // The join to the next clip now belongs to the still, with the same kind and the same length.
    EXPECT_EQ(main[1].transitionAfter, ClipTransition::crossFade);
    EXPECT_DOUBLE_EQ(main[1].transitionDuration, 0.4);
    EXPECT_EQ(main[1].videoFadeInDuration, 0);
    EXPECT_EQ(main[1].presetAnimation.entrance, ClipPresetKind::none);
    EXPECT_NO_THROW(plan.validate());

    // Takes the picture off the main track while the entry still names its id, so insertFreeze has
    // nothing to attach the still to.
    plan.edit.next.setClips({later}, TrackSlot::main());
    EXPECT_EQ(refusal([&] { plan.insertFreeze(still, entry); }), "The freeze target disappeared.");
}

// The scale is 0.5. A duration of 0.4 s lands exactly on the limit of 0.2 s and is accepted, while
// 0.3 s would become 0.15 s and is refused.
TEST_F(AIVoiceoverSyncPlanTest, TitlesAndShapesScaleWithAMinimumOfAFifthOfASecond) {
    struct Case {
        const char* name;
        double duration;
        std::string textRefusal, shapeRefusal;
    };
    const std::vector<Case> cases = {
        {"0.3 s squeezed to 0.15 s", 0.3, "A title would be shorter than 0.2 s.", "A shape would be shorter than 0.2 s."},
        {"0.4 s squeezed to 0.2 s", 0.4, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextOverlay title;
        title.text = "Title";
        title.timelineStart = 2;
        title.duration = c.duration;
        title.row = 0;
        ShapeAnnotation shape;
        shape.timelineStart = 4;
        shape.duration = c.duration;
        timeline.textOverlays = {title};
        timeline.shapes = {shape};
        // Each pass maps one kind and leaves the other on the timeline unmapped, so a refusal can
        // come only from the kind being tested.
        for (const bool shapes : {false, true}) {
            AIVoiceoverSyncInput input;
            input.paragraphs.push_back(paragraph(0, 10, voiceA));
            if (shapes) input.paragraphs[0].shapes = {shape.id};
            else input.paragraphs[0].texts = {title.id};
            std::optional<Plan> plan;
            // The table's type is written out because emplace forwards its arguments through a
            // template, which cannot deduce a type from a braced list.
            const std::string answer = refusal([&] { plan.emplace(input, timeline, Plan::AudioTable{{voiceA.id, {5, 30, {}}}}); });
            const std::string& expected = shapes ? c.shapeRefusal : c.textRefusal;
            if (!expected.empty()) {
                EXPECT_EQ(answer, inParagraph(0, expected));
                continue;
            }
            ASSERT_EQ(answer, "no refusal");
            if (shapes) {
                ASSERT_EQ(plan->edit.next.shapes.size(), 1u);
                // Shape at 4 s and title at 2 s start at different times, so a mix-up would be
                // noticed: 4 × 0.5 = 2 here, 2 × 0.5 = 1 for the title.
                EXPECT_NEAR(plan->edit.next.shapes[0].timelineStart, 2, 1e-9);
                EXPECT_NEAR(plan->edit.next.shapes[0].duration, c.duration / 2, 1e-9);
            } else {
                ASSERT_EQ(plan->edit.next.textOverlays.size(), 1u);
                const TextOverlay& moved = plan->edit.next.textOverlays[0];
                EXPECT_NEAR(moved.timelineStart, 1, 1e-9);
                EXPECT_NEAR(moved.duration, c.duration / 2, 1e-9);
                EXPECT_EQ(moved.text, "Title");
                EXPECT_EQ(moved.row, 0);
            }
        }
    }
}

TEST_F(AIVoiceoverSyncPlanTest, SynchronizedClipsMayNotLandOnAnotherClipOfTheirTrack) {
    // A picture of 0–2 s on an overlay lane doubles in length onto an unmapped clip at 3 s.
    const EditClip picture = videoClip("picture", 0, 2);
    const EditClip blocker = videoClip("blocker", 3, 2);
    timeline.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{lane({picture, blocker})});
    AIVoiceoverSyncInput input;
    input.paragraphs.push_back(paragraph(0, 10, voiceA));
    input.paragraphs[0].pictures.push_back({picture.id, Fit::speed});
    // Building the plan succeeds although the picture now covers 0–4 s and the blocker starts at 3
    // s. Overlaps are found by validate(), so a caller has to run it before using the edit.
    const Plan plan(input, timeline, {{voiceA.id, {20, 30, {}}}});
    EXPECT_EQ(refusal([&] { plan.validate(); }),
              "The synchronized clips overlap blocker on the same track. Map the obstruction or move it first; "
              "nothing was applied.");
}

// The scale is 1 and the start is 0.3 s, so the picture covers 0.3–2.3 s and overlaps its
// neighbour by 0.3 s. That fits inside a cross-fade of 0.5 s; without a transition the same
// overlap is refused.
TEST_F(AIVoiceoverSyncPlanTest, MainTrackNeighboursMayOverlapWithinTheirTransition) {
    struct Case {
        const char* name;
        ClipTransition transition;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"joined by a cross-fade", ClipTransition::crossFade, "no refusal"},
        {"without a transition", ClipTransition::none,
         "The synchronized clips overlap next on the same track. Map the obstruction or move it first; nothing was "
         "applied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mapped picture moves 0.3 s later onto its unmapped neighbour.
        EditClip picture = videoClip("picture", 0, 2);
        picture.transitionAfter = c.transition;
        picture.transitionDuration = 0.5;
        const EditClip next = videoClip("next", 2, 2);
        timeline.mainClips = SharedList<EditClip>{picture, next};
        AIVoiceoverSyncInput input;
        input.start = 0.3;
        input.paragraphs.push_back(paragraph(0, 10, voiceA));
        input.paragraphs[0].pictures.push_back({picture.id, Fit::speed});
        const Plan plan(input, timeline, {{voiceA.id, {10, 30, {}}}});
        EXPECT_EQ(refusal([&] { plan.validate(); }), c.refusal);
    }
}

// The mapped title grows from 0–2 s to 0–4 s and reaches the other one at 3 s. On row 0 that is a
// clash; on row 1 both may show at once.
TEST_F(AIVoiceoverSyncPlanTest, AMappedTitleMayNotLandOnAnotherTitleOfItsRow) {
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        TextOverlay mapped;
        mapped.timelineStart = 0;
        mapped.duration = 2;
        mapped.row = 0;
        TextOverlay other;
        other.timelineStart = 3;
        other.duration = 2;
        other.row = row;
        timeline.textOverlays = {mapped, other};
        AIVoiceoverSyncInput input;
        input.paragraphs.push_back(paragraph(0, 10, voiceA));
        input.paragraphs[0].texts = {mapped.id};
        const Plan plan(input, timeline, {{voiceA.id, {20, 30, {}}}});
        EXPECT_EQ(refusal([&] { plan.validate(); }),
                  row == 0 ? "Synchronized titles overlap on the same row; nothing was applied." : "no refusal");
    }
}

// The words place the cue at 20 + 1 = 21 s to 22 s, inside the unmapped cue at 20–22 s. As with
// clips, the constructor accepts this and validate() refuses it.
TEST_F(AIVoiceoverSyncPlanTest, AMappedCueMayNotLandOnAnotherCueOfItsTrack) {
    SubtitleCue mapped;
    mapped.start = 1;
    mapped.end = 2;
    mapped.text = "Hello world";
    SubtitleCue other;
    other.start = 20;
    other.end = 22;
    other.text = "Later";
    timeline.subtitle = SubtitleDocumentModel({mapped, other});
    AIVoiceoverSyncInput input;
    input.paragraphs.push_back(paragraph(0, 10, voiceA));
    input.paragraphs[0].subtitles = {mapped.id};
    // Spoken at 1–2 s of the window, which begins at 20 s.
    input.start = 20;
    const std::vector<TimedWord> words = {{"Hello", 1, 1.5, {}}, {" world", 1.5, 2, {}}};
    const Plan plan(input, timeline, {{voiceA.id, {10, 30, words}}});
    EXPECT_EQ(refusal([&] { plan.validate(); }),
              "Synchronized subtitles overlap another cue on the same track; nothing was applied.");
}

// The first paragraph has neither cues nor words and passes, so the index 1 can come only from the
// second. The alignment text already says that nothing was applied, and the batch note is still
// added after it.
TEST_F(AIVoiceoverSyncPlanTest, AFailureInALaterParagraphCarriesItsIndex) {
    SubtitleCue cue;
    cue.start = 11;
    cue.end = 12;
    cue.text = "Nothing like it";
    timeline.subtitle = SubtitleDocumentModel({cue});
    AIVoiceoverSyncInput input;
    input.paragraphs = {paragraph(0, 10, voiceA), paragraph(10, 14, voiceB)};
    input.paragraphs[1].subtitles = {cue.id};
    const std::vector<TimedWord> words = {{"Something", 0, 1, {}}, {" else", 1, 2, {}}};
    EXPECT_EQ(refusal([&] { Plan(input, timeline, {{voiceA.id, {6, 30, {}}}, {voiceB.id, {5, 30, words}}}); }),
              inParagraph(1, "Subtitle alignment failed: the new audio's words do not reliably match each original "
                             "cue. Nothing was applied. Keep the audio, check the script/language or split cues at "
                             "spoken word boundaries, then retry sync_voiceover; do not generate the voice again."));
}

}  // namespace
}  // namespace tavlen
