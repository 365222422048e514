// Retyping a cue's text: its words follow, and the bookkeeping says it was edited by hand.
#include "core/subtitles/SubtitleCueWords.h"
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

// Retyping a line whose words know when they are said: each word keeps its times and moves to
// the letters of the new text that continue it, letters typed next to it join it, and a word
// whose letters are all gone is dropped. The word lit at a time follows.
TEST(SubtitleTextEdit, RetypedWordsFollowTheirLettersOrAreDropped) {
    using Words = std::vector<SubtitleCueWord>;
    struct Case {
        const char* name;
        std::string text;
        std::optional<Words> words;
        // The text lit half-way through each spoken word (at 0.5 and 1.5 s into the line).
        std::optional<std::string> firstLit, secondLit;
    };
    const Case cases[] = {
        {"a word retyped", "Hello welcome", Words{{0, 5, 0, 1}, {6, 7, 1, 2}}, "Hello", "welcome"},
        {"a word put before it", "Hello and welcome", Words{{0, 5, 0, 1}, {10, 7, 1, 2}}, "Hello", "welcome"},
        {"other case and punctuation", "HELLO, WORLD!", Words{{0, 5, 0, 1}, {7, 5, 1, 2}}, "HELLO", "WORLD"},
        {"a letter typed onto a word", "Hello worlds", Words{{0, 5, 0, 1}, {6, 6, 1, 2}}, "Hello", "worlds"},
        // A new word nobody said has no time: it is never lit.
        {"a word added after the last", "Hello world, welcome", Words{{0, 5, 0, 1}, {6, 5, 1, 2}}, "Hello", "world"},
        {"the last word deleted", "Hello", Words{{0, 5, 0, 1}}, "Hello", std::nullopt},
        {"the first word deleted", "world", Words{{0, 5, 1, 2}}, std::nullopt, "world"},
        {"nothing of the words left", "123", std::nullopt, std::nullopt, std::nullopt},
        {"emptied", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleCue spoken = cue("Hello world");
        spoken.start = 10;
        spoken.words = Words{{0, 5, 0, 1}, {6, 5, 1, 2}};
        SubtitleDocumentModel original(std::vector<SubtitleCue>{spoken});
        SubtitleCompanion companion;
        SubtitleTrackEditing::setText(spoken.id, c.text, original, companion);
        const SubtitleCue& edited = original.cues[0];
        EXPECT_EQ(edited.text, c.text);
        EXPECT_EQ(edited.words, c.words);
        auto lit = [&](double t) -> std::optional<std::string> {
            const auto range = SubtitleCueWords::activeRange(edited, t);
            if (!range) return std::nullopt;
            return edited.text.substr(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length));
        };
        EXPECT_EQ(lit(10.5), c.firstLit);
        EXPECT_EQ(lit(11.5), c.secondLit);
    }
}

}  // namespace
}  // namespace tavlen
