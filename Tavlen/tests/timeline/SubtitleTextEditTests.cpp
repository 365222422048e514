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

// One original cue and one translated cue, unlinked until link is called. The ids are read from
// the cues on each call, so they stay right for whichever copy of the struct is asked.
struct Tracks {
    SubtitleDocumentModel original{std::vector<SubtitleCue>{cue("Hello world")}};
    SubtitleCompanion companion;
    platform::Uuid source() const { return original.cues[0].id; }
    platform::Uuid translated() const { return companion.translation->cues[0].id; }
    Tracks() {
        companion.translation = SubtitleDocumentModel(std::vector<SubtitleCue>{cue("Hallo Welt")});
    }
    // Records "old source" although the original cue reads "Hello world". The mismatch lets a test
    // see whether an edit refreshes the recorded source text.
    void link(bool restructured) {
        companion.translationLinks.value()[translated().toString()] =
            Json{{"sourceIDs", Json::array({source().toString()})}, {"sourceText", "old source"},
                 {"restructured", restructured}, {"timeEdited", false}, {"textEdited", false}};
    }
    const Json& linkOf() { return companion.translationLinks.value()[translated().toString()]; }
};

TEST(SubtitleTextEdit, AnOriginalCueIsMarkedEditedByHand) {
    Tracks t;
    // Two keys with different fates: the confidence described the recognised text and goes with
    // it, while the stale flag has to survive the edit.
    t.companion.cueMeta.value()[t.source().toString()] = Json{{"recognitionConfidence", 0.8}, {"translationStale", true}};
    SubtitleTrackEditing::setText(t.source(), "Hello there", t.original, t.companion);
    EXPECT_EQ(t.original.cues[0].text, "Hello there");
    const Json& meta = t.companion.cueMeta.value()[t.source().toString()];
    EXPECT_EQ(meta["origin"], "editedManually");
    EXPECT_FALSE(meta.contains("recognitionConfidence"));
    EXPECT_EQ(meta["translationStale"], true) << "the rest of the metadata stays";
}

TEST(SubtitleTextEdit, UnknownIdsAndUnchangedTextsTouchNothing) {
    Tracks t;
    // Copied before both calls, so an edit that wrongly took effect in either one would show in
    // the comparison.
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
        EXPECT_EQ(t.linkOf()["textEdited"], true);
        // A plain link moves from "old source" to "Hello world", the source's current text; a
        // restructured link keeps "old source". Both are marked as edited.
        EXPECT_EQ(t.linkOf()["sourceText"], restructured ? "old source" : "Hello world") << restructured;
        // An edit to a translated cue is noted in its link alone; the per-cue metadata gets no
        // entry for it.
        EXPECT_FALSE(t.companion.cueMeta.value().contains(t.translated().toString()));
    }
}

}  // namespace
}  // namespace tavlen
