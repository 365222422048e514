/*
 * Checks the duplication of timeline items in its two steps. duplicateTargets sorts a list of ids
 * into clips, texts, shapes and subtitle cues, and duplicateItems then copies those into the same
 * TimelineState and returns the ids of the copies. Because the state is changed in place, tests
 * build a new DuplicateFixture for each duplication. Copies are told from originals by looking up
 * their ids in the result.
 */
#include "Tavlen/ai/clip/AIDuplicateItems.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using testing::makeClip;

// V1 holds two clips (the first with its sound separated onto A1), and there are a text at
// 1–3 s, a shape at 2–4 s and a subtitle line at 0.5–1.5 s.
struct DuplicateFixture {
    TimelineState state;
    platform::Uuid picture, sound, second, text, shape, cue;

    DuplicateFixture() {
        // V1 is filled from 0 to 6 s without a gap: the first clip takes 0–4 and the second 4–6.
        EditClip a = makeClip(0, 4), b = makeClip(4, 2);
        const platform::Uuid group = platform::Uuid::random();
        // The picture and its separated sound carry the same group, which is how asking for one
        // can bring in the other.
        a.linkGroup = group;
        EditClip s = a.detachedAudioClip(group);
        // The ids are noted before the clips are copied into the state, and the copies keep them.
        picture = a.id, second = b.id, sound = s.id;
        state.mainClips = std::vector<EditClip>{a, b};
        state.audioTracks = std::vector<EditLane>{testing::laneOf({s})};
        TextOverlay t;
        t.timelineStart = 1;
        t.duration = 2;
        text = t.id;
        state.textOverlays = {t};
        ShapeAnnotation sh;
        sh.timelineStart = 2;
        sh.duration = 2;
        shape = sh.id;
        state.shapes = {sh};
        SubtitleCue c;
        c.start = 0.5;
        c.end = 1.5;
        cue = c.id;
        SubtitleDocumentModel doc;
        doc.cues = {c};
        state.subtitle = doc;
    }
};

// Gives the refusal's message, or an empty text if the body ran through. Other exceptions pass on
// and fail the test.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "";
}

TEST(AIDuplicateItems, TargetsAreSortedByKindOnceEach) {
    DuplicateFixture f;
    // The picture is listed twice but appears once, and its sound is added although it was not
    // asked for, because the last argument includes linked clips.
    const auto linked = AIClipEdit::duplicateTargets({f.picture, f.picture, f.text, f.shape, f.cue}, f.state, true);
    EXPECT_EQ(linked.clips, (std::set<platform::Uuid>{f.picture, f.sound}));
    EXPECT_EQ(linked.texts, std::set<platform::Uuid>{f.text});
    EXPECT_EQ(linked.shapes, std::set<platform::Uuid>{f.shape});
    EXPECT_EQ(linked.cues, std::set<platform::Uuid>{f.cue});
    // Without linked clips the same picture comes alone.
    EXPECT_EQ(AIClipEdit::duplicateTargets({f.picture}, f.state, false).clips, std::set<platform::Uuid>{f.picture});
    // One unknown id refuses the whole call, whatever else is valid.
    EXPECT_EQ(refusal([&] { AIClipEdit::duplicateTargets({f.text, platform::Uuid::random()}, f.state, true); }),
              "Nothing in the project has that id. Call get_timeline for current ids.");
}

TEST(AIDuplicateItems, CopiesLandAfterTheGroupOrAtTheStart) {
    struct Case {
        const char* name;
        std::optional<double> start;
        // Expected starts of the copies. The group spans 1–4 s, so with no start given everything
        // moves by 3: 1 becomes 4 and 2 becomes 5. A start of 10 moves everything by 9. A start of
        // -3 is raised to 0 first, which moves the items by -1 to 0 and 1.
        double textStart, shapeStart;
    };
    // The text (1–3) and shape (2–4) keep their second apart; the group ends at 4.
    const Case cases[] = {{"after the group", std::nullopt, 4, 5}, {"at a time", 10, 10, 11}, {"a negative start is 0", -3, 0, 1}};
    for (const Case& c : cases) {
        DuplicateFixture f;
        const auto targets = AIClipEdit::duplicateTargets({f.text, f.shape}, f.state, true);
        const TimelinePasteResult result = AIClipEdit::duplicateItems(targets, f.state, c.start, std::nullopt);
        ASSERT_EQ(result.texts.size(), 1u) << c.name;
        ASSERT_EQ(result.shapes.size(), 1u) << c.name;
        // The original stays in place beside its copy.
        EXPECT_EQ(f.state.textOverlays.size(), 2u) << c.name;
        // Originals and copies share one list, so only items whose id is in the result are
        // checked.
        for (const TextOverlay& t : f.state.textOverlays)
            if (result.texts.contains(t.id)) {
                EXPECT_NEAR(t.timelineStart, c.textStart, 1e-9) << c.name;
            }
        for (const ShapeAnnotation& s : f.state.shapes)
            if (result.shapes.contains(s.id)) {
                EXPECT_NEAR(s.timelineStart, c.shapeStart, 1e-9) << c.name;
            }
    }
}

TEST(AIDuplicateItems, ShapesAndSubtitleLinesAreCopiedToo) {
    DuplicateFixture f;
    const auto targets = AIClipEdit::duplicateTargets({f.cue, f.shape}, f.state, true);
    // The line starts first, at 0.5 s, so it is the one that lands exactly on 8.
    const TimelinePasteResult result = AIClipEdit::duplicateItems(targets, f.state, 8, std::nullopt);
    EXPECT_EQ(result.cues.size(), 1u);
    EXPECT_EQ(result.shapes.size(), 1u);
    ASSERT_EQ(f.state.subtitle->cues.size(), 2u);
    EXPECT_EQ(f.state.shapes.size(), 2u);
    for (const SubtitleCue& c : f.state.subtitle->cues)
        if (result.cues.contains(c.id)) {
            EXPECT_NEAR(c.start, 8, 1e-9);
        }
}

TEST(AIDuplicateItems, TracksNamedOrMadeForTheCopies) {
    {
        // Linked picture and sound both copied after the group: the sound on its own track, the
        // picture above V1, which is taken at that time.
        DuplicateFixture f;
        // The group covers 0–4 s, so both copies start at 4. There V1 is held by the second clip
        // until 6, which sends the picture to the first overlay track, while A1 is free from 4 on
        // and takes the sound.
        const auto result = AIClipEdit::duplicateItems(AIClipEdit::duplicateTargets({f.picture}, f.state, true), f.state,
                                                       std::nullopt, std::nullopt);
        EXPECT_EQ(result.clips.size(), 2u);
        for (const platform::Uuid& id : result.clips) {
            const auto at = f.state.location(id);
            // location may find nothing, so this is checked before it is used.
            ASSERT_TRUE(at);
            EXPECT_NEAR(f.state.clip(id)->timelineStart, 4, 1e-9);
            EXPECT_EQ(at->track, f.state.clip(id)->isAudioOnly ? TrackSlot::audio(0) : TrackSlot::overlay(0));
        }
    }
    {
        // A new video lane for texts and shapes alone is not left behind.
        DuplicateFixture f;
        AIClipEdit::duplicateItems(AIClipEdit::duplicateTargets({f.text, f.shape}, f.state, true), f.state, std::nullopt,
                                   std::string("new_video"));
        EXPECT_TRUE(f.state.overlayTracks.empty());
    }
    {
        DuplicateFixture f;
        // The copy goes to 0 s on a lane made for it, and the new lane holds that one clip and
        // nothing else.
        const auto result = AIClipEdit::duplicateItems(AIClipEdit::duplicateTargets({f.second}, f.state, false), f.state, 0,
                                                       std::string("new_video"));
        ASSERT_EQ(f.state.overlayTracks.size(), 1u);
        ASSERT_EQ(f.state.overlayTracks[0].clips.size(), 1u);
        EXPECT_TRUE(result.clips.contains(f.state.overlayTracks[0].clips[0].id));
    }
    {
        // One past the last audio track is a new one; two past it is refused.
        DuplicateFixture f;
        // The fixture has only A1, so A2 names the next track and is created.
        AIClipEdit::duplicateItems(AIClipEdit::duplicateTargets({f.sound}, f.state, false), f.state, std::nullopt,
                                   std::string("A2"));
        EXPECT_EQ(f.state.audioTracks.size(), 2u);
        // A second fixture is needed: the first now has two audio tracks, so A3 would be the next
        // one there and would be accepted. Only the fact of a refusal is checked, not its wording.
        DuplicateFixture g;
        EXPECT_NE(refusal([&] {
                      AIClipEdit::duplicateItems(AIClipEdit::duplicateTargets({g.sound}, g.state, false), g.state,
                                                 std::nullopt, std::string("A3"));
                  }),
                  "");
    }
}

}  // namespace
}  // namespace tavlen
