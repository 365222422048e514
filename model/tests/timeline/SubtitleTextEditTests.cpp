// Retyping a cue's text: its words follow, and the bookkeeping says it was edited by hand.
#include "core/tracks/SubtitleTrackEditing.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Json = nlohmann::ordered_json;

SubtitleCue cue(std::string text) {
    SubtitleCue c;
    c.end = 2;
    c.text = std::move(text);
    return c;
}

struct Tracks {
    SubtitleDocumentModel original{std::vector<SubtitleCue>{cue("Hello world")}};
    SubtitleCompanion companion;
    platform::Uuid source() const { return original.cues[0].id; }
    platform::Uuid translated() const { return companion.translation->cues[0].id; }
    Tracks() {
        companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cue("Hallo Welt")});
    }
    void link(bool restructured) {
        TranslationLink& l = companion.translationLinks[translated()];
        l.sourceIDs = {source()};
        l.sourceText = "old source";
        l.restructured = restructured;
    }
    const TranslationLink& linkOf() { return companion.translationLinks.at(translated()); }
};

TEST(SubtitleTextEdit, AnOriginalCueIsMarkedEditedByHand) {
    Tracks t;
    t.companion.cueMeta[t.source()].recognitionConfidence = 0.8;
    t.companion.cueMeta[t.source()].translationStale = true;
    SubtitleTrackEditing::setText(t.source(), "Hello there", t.original, t.companion);
    EXPECT_EQ(t.original.cues[0].text, "Hello there");
    const CueMeta& meta = t.companion.cueMeta.at(t.source());
    EXPECT_EQ(meta.origin, CueOrigin::editedManually);
    EXPECT_FALSE(meta.recognitionConfidence);
    EXPECT_TRUE(meta.translationStale) << "the rest of the metadata stays";
}

TEST(SubtitleTextEdit, UnknownIdsAndUnchangedTextsTouchNothing) {
    Tracks t;
    const Tracks before = t;
    SubtitleTrackEditing::setText(platform::Uuid::random(), "x", t.original, t.companion);
    SubtitleTrackEditing::setText(t.source(), "Hello world", t.original, t.companion);
    EXPECT_EQ(t.original, before.original);
    EXPECT_EQ(t.companion, before.companion);
}

TEST(SubtitleTextEdit, ATranslationFollowingItsSourceIsUpToDateAgain) {
    for (const bool restructured : {false, true}) {
        Tracks t;
        t.link(restructured);
        SubtitleTrackEditing::setText(t.translated(), "Hallo du", t.original, t.companion);
        EXPECT_EQ(t.companion.translation->cues[0].text, "Hallo du");
        EXPECT_TRUE(t.linkOf().textEdited);
        EXPECT_EQ(t.linkOf().sourceText, restructured ? "old source" : "Hello world") << restructured;
        EXPECT_FALSE(t.companion.cueMeta.contains(t.translated()));
    }
}

}  // namespace
}  // namespace tavlen
