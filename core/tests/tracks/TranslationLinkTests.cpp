// Translation links, the companion's queries over them, and the splitting of a mirrored translation.
#include "core/subtitles/SubtitleDecodingError.h"
#include "core/tests/tracks/TrackTestSupport.h"
#include "core/tracks/SubtitleCompanion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavlen {
namespace {

using namespace track_test;
using Json = nlohmann::ordered_json;
using platform::Uuid;

// Saving leaves out what has its default value: a missing source text and flags that are false.
// The source ids are the exception and are written even when empty. Reading fills absent keys with
// the same defaults, so both directions agree.
TEST(TranslationLink, SavedForm) {
    const TranslationLink empty = TranslationLink::fromJson(Json::object());
    EXPECT_EQ(empty, TranslationLink{});
    EXPECT_EQ(empty.toJson(), (Json{{"sourceIDs", Json::array()}}));

    const Uuid a = Uuid::random();
    const TranslationLink timed{{a}, "Hello", false, true, false};
    EXPECT_EQ(timed.toJson(), (Json{{"sourceIDs", Json::array({a.toString()})}, {"sourceText", "Hello"}, {"timeEdited", true}}));
    EXPECT_EQ(TranslationLink::fromJson(timed.toJson()), timed);

    std::string lowered = a.toString();
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Reading is lenient within the id list but strict about types. A lowercase id gives the same
    // Uuid, an entry that is no id is dropped while the rest stays, and a null text means none. A
    // number as text or a string as list throws.
    const TranslationLink read = TranslationLink::fromJson(Json{{"sourceIDs", Json::array({lowered, "nope"})}, {"sourceText", nullptr}});
    EXPECT_EQ(read.sourceIDs, std::vector<Uuid>{a});
    EXPECT_FALSE(read.sourceText);
    EXPECT_THROW(TranslationLink::fromJson(Json{{"sourceText", 3}}), SubtitleDecodingError);
    EXPECT_THROW(TranslationLink::fromJson(Json{{"sourceIDs", "x"}}), SubtitleDecodingError);
}

// A link follows its source only with exactly one source and no restructuring, since otherwise no
// single original text can be compared with the stored one. An edit flag makes it manual, even
// when it has no source at all.
TEST(TranslationLink, FollowsAndManual) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_TRUE((link({a})).followsSource());
    EXPECT_FALSE((link({a, b})).followsSource());
    EXPECT_FALSE((link({a}, std::nullopt, true)).followsSource());
    EXPECT_FALSE(TranslationLink{}.isManual());
    EXPECT_TRUE((link({}, std::nullopt, false, false, true)).isManual());
    EXPECT_NE(std::hash<TranslationLink>{}(link({a})), std::hash<TranslationLink>{}(link({b})));
}

// Four sources for the query tests: two plain texts, one that holds nothing but an override block
// and one with a single space. The last two tell an empty text from one that merely looks blank.
struct LinkedTracks {
    SubtitleDocumentModel original = document({cue(0, 1, "Hello"), cue(1, 2, "World"), cue(2, 3, "{\\i1}"),
                                              cue(3, 4, " ")});
    SubtitleCompanion companion;
    Uuid o(int i) const { return original.cues[static_cast<std::size_t>(i)].id; }
};

TEST(CompanionQueries, CoveredSourcesCountOnlyLinksOfExistingTranslationCues) {
    LinkedTracks t;
    t.companion.translation = document({cue(0, 1, "Hallo")});
    const Uuid kept = t.companion.translation->cues[0].id;
    // The second link belongs to an id that no translation cue has. It must not count as coverage,
    // or "World" would be taken as translated although no cue shows a translation of it.
    t.companion.translationLinks = {{kept, link({t.o(0)})}, {Uuid::random(), link({t.o(1)})}};
    EXPECT_EQ(t.companion.coveredSourceIDs(), (std::unordered_set<Uuid>{t.o(0)}));
    const auto untranslated = t.companion.untranslatedSources(&t.original);
    ASSERT_EQ(untranslated.size(), 2u) << "an override block alone is empty, one space is not";
    EXPECT_EQ(untranslated[0].id, t.o(1));
    EXPECT_EQ(untranslated[1].id, t.o(3));
    EXPECT_TRUE(t.companion.untranslatedSources(nullptr).empty());
    EXPECT_TRUE(SubtitleCompanion{}.coveredSourceIDs().empty());
}

// A translation is stale when its link follows one existing source whose text differs from the
// stored one. A missing stored text counts as different. Without an original, without a link, or
// with a link that cannot be compared, the answer is false.
TEST(CompanionQueries, Staleness) {
    LinkedTracks t;
    const Uuid id = Uuid::random();
    struct Case {
        const char* name;
        std::optional<TranslationLink> link;
        bool withOriginal;
        bool stale;
    };
    const Uuid gone = Uuid::random();
    const Case cases[] = {
        {"no link", std::nullopt, true, false},
        {"same text", link({t.o(0)}, "Hello"), true, false},
        {"changed text", link({t.o(0)}, "Hullo"), true, true},
        {"no source text", link({t.o(0)}), true, true},
        {"no original", link({t.o(0)}), false, false},
        {"two sources", link({t.o(0), t.o(1)}, "x"), true, false},
        {"restructured", link({t.o(0)}, "x", true), true, false},
        {"source deleted", link({gone}), true, false},
    };
    for (const Case& c : cases) {
        SubtitleCompanion companion;
        if (c.link) companion.translationLinks[id] = *c.link;
        EXPECT_EQ(companion.isTranslationStale(id, c.withOriginal ? &t.original : nullptr), c.stale) << c.name;
    }
    // Canonically equal texts are the same text.
    SubtitleDocumentModel accented = document({cue(0, 1, "caf\xC3\xA9")});
    SubtitleCompanion companion;
    companion.translationLinks[id] = link({accented.cues[0].id}, "cafe\xCC\x81");
    EXPECT_FALSE(companion.isTranslationStale(id, &accented));
}

TEST(CompanionQueries, ManualTranslationEdits) {
    LinkedTracks t;
    SubtitleCompanion c;
    EXPECT_FALSE(c.hasManualTranslationEdits());
    c.translation = document({});
    EXPECT_FALSE(c.hasManualTranslationEdits()) << "an empty translation";
    c.translation = document({cue(0, 1), cue(1, 2)});
    // The links are added one at a time: with only the first cue linked, the second still counts
    // as made by hand. Once both have plain links, a single edit flag is enough to turn the answer
    // back to true.
    c.translationLinks[c.translation->cues[0].id] = link({t.o(0)});
    EXPECT_TRUE(c.hasManualTranslationEdits()) << "a cue without a link";
    c.translationLinks[c.translation->cues[1].id] = link({t.o(1)});
    EXPECT_FALSE(c.hasManualTranslationEdits());
    c.translationLinks[c.translation->cues[1].id].timeEdited = true;
    EXPECT_TRUE(c.hasManualTranslationEdits());
}

// A mirrored cue carries the id of its original, so one id names two cues. Splitting gives it a
// new id and a link to the original, and moves the stale mark from the metadata into that link by
// leaving out the source text.
TEST(MirroredTranslation, MirrorsGetTheirOwnIdsAndLinksAndOwnCuesStay) {
    LinkedTracks t;
    SubtitleCompanion c;
    SubtitleCue own = cue(9, 10, "eigen");
    c.translation = document({cue(0, 1, "Hallo"), cue(1, 2, "Welt"), own});
    c.translation->cues[0].id = t.o(0);
    c.translation->cues[1].id = t.o(1);
    // The first mirror already has a link, kept under the shared id and pointing elsewhere. It has
    // to be replaced, not kept beside the new one, which is why three links are expected at the
    // end.
    c.translationLinks = {{t.o(0), link({Uuid::random()})}, {own.id, link({t.o(3)}, " ")}};
    // The second record belongs to an original without a mirror. Its stale mark has no link to
    // move to and is simply cleared.
    c.cueMeta = {{t.o(1), meta(0.5, true)}, {t.o(2), meta(std::nullopt, true)}};
    std::vector<Uuid> made;
    // The id source is passed in so that the test can record what it hands out. It is called once
    // for each mirror, in the order of the cues, and not for the cue that keeps its id.
    c.splitMirroredTranslation(&t.original, [&] {
        made.push_back(Uuid::random());
        return made.back();
    });

    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(c.translation->cues.size(), 3u);
    EXPECT_EQ(c.translation->cues[0].id, made[0]);
    EXPECT_EQ(c.translation->cues[1].id, made[1]);
    EXPECT_EQ(c.translation->cues[2].id, own.id) << "a cue that mirrors nothing stays";
    EXPECT_EQ(indexes(*c.translation), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(c.translationLinks.size(), 3u);
    EXPECT_EQ(c.translationLinks.at(made[0]), (link({t.o(0)}, "Hello")));
    EXPECT_EQ(c.translationLinks.at(made[1]), (link({t.o(1)}))) << "a stale mirror keeps no source text";
    EXPECT_EQ(c.translationLinks.at(own.id), (link({t.o(3)}, " ")));
    // The missing source text makes the link answer as stale, so the state survives although the
    // mark in the metadata is gone.
    EXPECT_TRUE(c.isTranslationStale(made[1], &t.original));
    for (const auto& [id, meta] : c.cueMeta) EXPECT_FALSE(meta.translationStale);
    EXPECT_EQ(c.cueMeta.at(t.o(1)).recognitionConfidence, 0.5);
}

TEST(MirroredTranslation, WithoutATranslationOnlyStaleMarksAreCleared) {
    LinkedTracks t;
    SubtitleCompanion c;
    c.cueMeta = {{t.o(0), meta(std::nullopt, true)}};
    // Without a translation the original is not needed, so a null pointer is allowed here. The
    // stale marks still have to be cleared.
    c.splitMirroredTranslation(nullptr, Uuid::random);
    EXPECT_FALSE(c.cueMeta.at(t.o(0)).translationStale);
    EXPECT_FALSE(c.translation);

    c.translation = document({});
    c.splitMirroredTranslation(&t.original, Uuid::random);
    EXPECT_FALSE(c.translation) << "an empty translation becomes none";
}

}  // namespace
}  // namespace tavlen
