// Which boxes of subtitle text a timeline draws, and what each track of a box shows when.
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/tests/timeline/CueFixture.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// A track can be present and still hidden, so the two are separate flags. A layout left as nullopt
// means that none is set for that track.
struct Tracks {
    bool original = true;
    bool translation = true;
    bool subtitleHidden = false;
    bool translationHidden = false;
    std::optional<SubtitleLayout> subtitleLayout;
    std::optional<SubtitleLayout> translationLayout;
};

Tracks tracks(bool original, bool translation, bool subtitleHidden = false, bool translationHidden = false,
              std::optional<SubtitleLayout> subtitleLayout = {}, std::optional<SubtitleLayout> translationLayout = {}) {
    Tracks t;
    t.original = original;
    t.translation = translation;
    t.subtitleHidden = subtitleHidden;
    t.translationHidden = translationHidden;
    t.subtitleLayout = subtitleLayout;
    t.translationLayout = translationLayout;
    return t;
}

// Both tracks get one cue made by cueAt(1, 2, ...), so they are on screen at the same times. With
// translation false the state gets no companion at all, and a test that needs hidden cue ids has
// to add its own.
TimelineState stateWith(const Tracks& t) {
    TimelineState s;
    if (t.original) s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "Hello")});
    if (t.translation) {
        SubtitleCompanion companion;
        companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(1, 2, "Hallo")});
        s.subtitleCompanion = companion;
    }
    s.subtitleHidden = t.subtitleHidden;
    s.translationHidden = t.translationHidden;
    s.subtitleLayout = t.subtitleLayout;
    s.translationLayout = t.translationLayout;
    return s;
}

// Two visible tracks share one box until the translation has a layout of its own, which splits
// them into two boxes, the original first. Hidden tracks get no box.
TEST(SubtitleScreenBlocks, TracksAndLayoutsDecideTheBlocks) {
    const SubtitleLayout own(1, 2, 3, 1), translated(4, 5, 6, 1);
    struct Case {
        const char* name;
        Tracks tracks;
        std::vector<std::string> keys;
        std::vector<std::optional<SubtitleLayout>> layouts;
    };
    // Where no layout applies to a box, its layout is nullopt and not some default. A translation
    // shown alone without its own layout takes the original's, here (1, 2, 3, 1).
    const std::vector<Case> cases = {
        {"neither", tracks(false, false), {}, {}},
        {"both without a translation layout share one box", tracks(true, true, false, false, own), {"original+translation"}, {own}},
        {"both with a translation layout", tracks(true, true, false, false, own, translated), {"original", "translation"}, {own, translated}},
        {"original hidden: the translation takes the original layout", tracks(true, true, true, false, own), {"translation"}, {own}},
        {"translation hidden", tracks(true, true, false, true), {"original"}, {std::nullopt}},
        {"companion without a translation", tracks(true, false), {"original"}, {std::nullopt}},
    };
    for (const Case& c : cases) {
        const auto blocks = subtitleScreenBlocks(stateWith(c.tracks));
        std::vector<std::string> keys;
        std::vector<std::optional<SubtitleLayout>> layouts;
        for (const auto& b : blocks) {
            keys.push_back(b.blockKey());
            layouts.push_back(b.layout);
            // Layers run parallel to tracks: one layer for each track in the box, so two in the
            // shared box.
            EXPECT_EQ(b.layers.size(), b.tracks.size()) << c.name;
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(layouts, c.layouts) << c.name;
    }
}

TEST(SubtitleScreenBlocks, HiddenCuesLeaveAnEmptyLayer) {
    TimelineState s = stateWith(tracks(true, false));
    SubtitleCompanion companion;
    // Cues are hidden by id, so the id has to come from the cue already in this state.
    companion.hiddenCueIDs.insert(s.subtitle->cues.front().id);
    s.subtitleCompanion = companion;
    const auto blocks = subtitleScreenBlocks(s);
    ASSERT_EQ(blocks.size(), 1u);
    // Hiding the only cue empties the layer but keeps the box, so a visible track has its box
    // whether or not it has text to show.
    EXPECT_TRUE(blocks[0].layers[0].empty());
}

TEST(SubtitleScreenBlocks, TextOfATrackAtATime) {
    const auto blocks = subtitleScreenBlocks(stateWith(tracks(true, true)));
    ASSERT_EQ(blocks.size(), 1u);
    // No translation layout is set, so this one box answers for both tracks.
    const SubtitleScreenBlock& b = blocks[0];
    struct Case {
        double time;
        std::optional<std::string> original, translation;
    };
    // A cue shows from its start and is gone at its end.
    const Case cases[] = {{0.999, {}, {}}, {1.0, "Hello", "Hallo"}, {1.999, "Hello", "Hallo"}, {2.0, {}, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(b.text(SubtitleTrack::original, c.time), c.original) << c.time;
        EXPECT_EQ(b.text(SubtitleTrack::translation, c.time), c.translation) << c.time;
    }
    const auto originalOnly = subtitleScreenBlocks(stateWith(tracks(true, false)));
    // A track that is not in the box has no text, even at 1.5, when the original's cue is showing.
    EXPECT_FALSE(originalOnly[0].text(SubtitleTrack::translation, 1.5));
}

}  // namespace
}  // namespace tavlen
