// Which cues a re-translation sends, and how the results come back into the companion.
#include <gtest/gtest.h>

#include "core/tracks/SubtitleRetranslation.h"

using namespace tavlen;
using SubtitleRetranslation::Scope;

namespace {

// Checks the round trip of a re-translation. sources picks the original cues to send for a scope,
// and apply writes the returned texts, keyed by original cue id, into the companion. Links tie the
// two sides together: each is stored under a translated cue's id and names the source cues, the
// text it was made from and what was edited by hand. The fixture holds both documents, and the
// tests change them, call apply and then look at the cues, links and hidden ids together, since
// these have to stay in step.
SubtitleCue cue(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Three original cues; the translation has one cue following the first, made from its text.
struct Fixture {
    SubtitleDocumentModel original;
    SubtitleCompanion companion;
    int created = 0;

    Fixture() {
        original.cues = {cue(0, 1, "One"), cue(1, 2, "Two"), cue(2, 3, "Three")};
        original.format = SubtitleFormat::ass;
        SubtitleDocumentModel t;
        t.cues = {cue(0, 1, "Uno")};
        companion.translation = t;
        // The link's text equals the first original cue's text, so that cue starts out translated
        // and up to date while the other two are missing.
        companion.translationLinks[t.cues[0].id] = link({id(0)}, "One");
    }

    const platform::Uuid& id(std::size_t i) const { return original.cues[i].id; }
    const SubtitleCue& translated(std::size_t i) const { return companion.translation->cues.at(i); }

    static TranslationLink link(std::vector<platform::Uuid> sources, std::optional<std::string> text) {
        TranslationLink l;
        l.sourceIDs = std::move(sources);
        l.sourceText = std::move(text);
        return l;
    }

    // Stores the link under the cue's id before adding the cue. The returned reference points into
    // the cue vector, so the next added cue can invalidate it.
    SubtitleCue& addTranslated(SubtitleCue c, TranslationLink l) {
        companion.translationLinks[c.id] = std::move(l);
        companion.translation->cues.push_back(c);
        return companion.translation->cues.back();
    }

    std::vector<std::string> sent(Scope scope) const {
        std::vector<std::string> out;
        for (const auto& c : SubtitleRetranslation::sources(scope, &original, &companion)) out.push_back(c.text);
        return out;
    }

    // Runs apply on the fixture's own documents. The snapshot holds the source texts as they were
    // sent, and created counts how often apply asks for a new id, which shows whether it made a
    // cue or reused one.
    void apply(const SubtitleRetranslation::Texts& texts, Scope scope, SubtitleRetranslation::Texts snapshot = {}) {
        SubtitleRetranslation::apply(texts, snapshot, scope, original, companion, [this] {
            ++created;
            return platform::Uuid::random();
        });
    }

    std::vector<std::string> translatedTexts() const {
        std::vector<std::string> out;
        if (companion.translation)
            for (const auto& c : companion.translation->cues) out.push_back(c.text);
        return out;
    }
};

using Texts = std::vector<std::string>;

}  // namespace

TEST(SubtitleRetranslation, SourcesByScope) {
    Fixture f;
    EXPECT_TRUE(SubtitleRetranslation::sources(Scope::all, nullptr, &f.companion).empty());
    f.original.cues.push_back(cue(3, 4, "{\\b1}"));  // only override blocks: nothing to translate
    f.original.cues.push_back(cue(4, 5, "  "));
    // With no companion every translatable cue counts as missing. The blank cue is included,
    // unlike the one with only override blocks.
    EXPECT_EQ(SubtitleRetranslation::sources(Scope::missingAndStale, &f.original, nullptr).size(), 4u);
    EXPECT_EQ(f.sent(Scope::all).size(), 4u);
    EXPECT_EQ(f.sent(Scope::missingAndStale), (Texts{"Two", "Three", "  "}));
    // The link still says "One", so the changed original makes its translation stale and the cue
    // is sent again.
    f.original.cues[0].text = "One!";
    EXPECT_EQ(f.sent(Scope::missingAndStale), (Texts{"One!", "Two", "Three", "  "}));
}

TEST(SubtitleRetranslation, MergedAndRestructuredSourcesAreCoveredNeverStale) {
    for (const bool merged : {true, false}) {
        Fixture f;
        // The second variant is linked to the outdated text "old", which would normally make it
        // stale; the restructured flag prevents that.
        auto l = merged ? Fixture::link({f.id(1), f.id(2)}, "Two Three") : Fixture::link({f.id(1)}, "old");
        l.restructured = !merged;
        f.addTranslated(cue(1, 3, "Dos tres"), l);
        // Only the merged link covers the third cue too.
        EXPECT_EQ(f.sent(Scope::missingAndStale), merged ? Texts{} : Texts{"Three"}) << merged;
        // A text for a covered source changes nothing in this scope, so a merged or restructured
        // cue isn't overwritten by the translation of one part.
        f.apply({{f.id(1), "Dos"}}, Scope::missingAndStale);
        EXPECT_EQ(f.translatedTexts(), (Texts{"Uno", "Dos tres"})) << merged;
        EXPECT_EQ(f.created, 0);
        // In the full scope the result is built from the returned texts alone: "Uno" goes because
        // no text came for its source, and its link goes too.
        f.apply({{f.id(1), "Dos"}}, Scope::all);
        EXPECT_EQ(f.translatedTexts(), (Texts{"Dos"})) << merged;
        EXPECT_EQ(f.companion.translationLinks.size(), 1u);
    }
}

TEST(SubtitleRetranslation, MissingOrEmptyTranslations) {
    Fixture f;
    f.apply({{f.id(0), ","}}, Scope::missingAndStale);  // empty once stripped
    EXPECT_EQ(f.translatedTexts(), (Texts{"Uno"}));
    f.apply({}, Scope::missingAndStale);
    EXPECT_EQ(f.translatedTexts(), (Texts{"Uno"}));
    f.companion.hiddenCueIDs.insert(f.translated(0).id);
    // The comma is empty once stripped and the random id matches no original cue, so neither gives
    // a cue.
    f.apply({{f.id(0), ","}, {platform::Uuid::random(), "Nadie"}}, Scope::all);
    EXPECT_FALSE(f.companion.translation);  // nothing usable is left
    EXPECT_TRUE(f.companion.translationLinks.empty());
    EXPECT_TRUE(f.companion.hiddenCueIDs.empty());
}

TEST(SubtitleRetranslation, ApplyRespectsHandEditsAndRemovesDuplicates) {
    Fixture f;
    f.companion.translationLinks[f.translated(0).id].timeEdited = true;
    f.companion.translationLinks[f.translated(0).id].textEdited = true;
    f.companion.translation->cues[0].start = 0.2;
    const auto& plain = f.addTranslated(cue(0.5, 1, "Uno bis"), Fixture::link({f.id(0)}, "One"));
    // The id is copied now because adding the next cue may move the vector and leave the reference
    // dangling.
    const platform::Uuid plainID = plain.id;
    f.companion.hiddenCueIDs.insert(plainID);
    auto flagged = Fixture::link({f.id(0)}, "One");
    flagged.textEdited = true;
    const platform::Uuid keptID = f.addTranslated(cue(0.7, 1, "Uno mío"), flagged).id;

    // Three translated cues follow the first source. The first takes the new text, the unedited
    // second is removed as a duplicate, and the third stays because its text was edited by hand.
    f.apply({{f.id(0), "Uno nuevo"}, {f.id(1), "Dos"}}, Scope::missingAndStale, {{f.id(0), "One (sent)"}});
    EXPECT_EQ(f.translatedTexts(), (Texts{"Uno nuevo", "Uno mío", "Dos"}));
    EXPECT_DOUBLE_EQ(f.translated(0).start, 0.2);  // its time was edited by hand
    const auto& first = f.companion.translationLinks.at(f.translated(0).id);
    // The link records the text that was sent, not the current "One", so an edit made while the
    // translation was under way can still be noticed.
    EXPECT_EQ(first.sourceText, "One (sent)");
    EXPECT_TRUE(first.timeEdited);
    // The new text replaces the hand-edited one, so the text flag is cleared while the time flag
    // stays.
    EXPECT_FALSE(first.textEdited);
    EXPECT_FALSE(f.companion.translationLinks.count(plainID));
    EXPECT_FALSE(f.companion.hiddenCueIDs.count(plainID));
    EXPECT_TRUE(f.companion.translationLinks.count(keptID));
    // The new cue takes the source's times and a plain link.
    EXPECT_EQ(f.created, 1);
    EXPECT_DOUBLE_EQ(f.translated(2).start, 1);
    EXPECT_DOUBLE_EQ(f.translated(2).end, 2);
    // The new cue is third after the duplicate has gone, so the numbering counts only the cues
    // that are left.
    EXPECT_EQ(f.translated(2).index, 3);
    // No snapshot was given for this source, so the link takes the original's current text.
    EXPECT_EQ(f.companion.translationLinks.at(f.translated(2).id), Fixture::link({f.id(1)}, "Two"));
    // The first translated cue follows the source's times when they were not edited.
    Fixture g;
    // Only the original moves here; the translated cue still starts at 0 until apply copies the
    // new time.
    g.original.cues[0].start = 0.1;
    g.apply({{g.id(0), "Uno."}}, Scope::missingAndStale);
    EXPECT_EQ(g.translatedTexts(), (Texts{"Uno"}));
    EXPECT_DOUBLE_EQ(g.translated(0).start, 0.1);
    EXPECT_FALSE(g.companion.isTranslationStale(g.translated(0).id, &g.original));
}

TEST(SubtitleRetranslation, FirstTranslationMakesADocumentInTheOriginalsFormat) {
    Fixture f;
    // An empty companion has no translation document, so apply has to create one before it can add
    // the cue.
    f.companion = SubtitleCompanion{};
    f.apply({{f.id(2), "Tres"}}, Scope::missingAndStale);
    ASSERT_TRUE(f.companion.translation);
    EXPECT_EQ(f.companion.translation->format, SubtitleFormat::ass);
    EXPECT_EQ(f.companion.translation->title, "Untitled");
    EXPECT_EQ(f.translatedTexts(), (Texts{"Tres"}));
    EXPECT_EQ(f.translated(0).styleName, "Default");
}
