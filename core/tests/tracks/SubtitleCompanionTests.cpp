// The subtitle companion: its saved form, what counts as worth keeping, and the binding to
// a set of original cues.
#include "core/subtitles/SubtitleDecodingError.h"
#include "core/tests/tracks/TrackTestSupport.h"
#include "core/tracks/SubtitleCompanion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace tavlen {
namespace {

using Json = nlohmann::ordered_json;
using platform::Uuid;
using track_test::link;
using track_test::meta;
using track_test::provenance;

// Builds a fixed id whose last digit is n, so id(3) ends in eleven zeros and a 3. n has to stay
// within 0 to 9: id(11) equals id(1), and a negative n puts a minus sign in the text, which is
// then no UUID. The letters in the first group are what give lower() something to change.
Uuid id(int n) { return *Uuid::fromString("ABCDEF00-0000-4000-8000-" + std::string(11, '0') + std::to_string(n % 10)); }
std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for a negative value,
    // which a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
SubtitleCue cue(const Uuid& cueID, std::string text = "x") {
    SubtitleCue c;
    c.id = cueID;
    c.text = std::move(text);
    return c;
}

// Sets optional fields, maps and flags to values other than their defaults where it can, so that a
// field lost in writing or reading shows up as an inequality. A new field of the companion belongs
// here too, or the round trip does not cover it.
SubtitleCompanion full() {
    SubtitleCompanion c;
    c.translation = SubtitleDocumentModel({cue(id(7), "Hallo")});
    c.targetLanguage = "de";
    c.sourceLanguage = "en";
    c.origin = SubtitleCompanionOrigin::generated;
    c.generation = GenerationSnapshot{"SpeechTranscriber", 3,
                                      std::chrono::sys_days(std::chrono::year(2026) / 3 / 4) + std::chrono::hours(5)};
    CueMeta meta{0.75, true, CueOrigin::editedManually, true,
                 provenance("fp-1", Uuid::random(), 1.5, 2.25)};
    // One entry has its fields set and the other is all defaults, so both forms go through the
    // saved text.
    c.cueMeta = {{id(1), meta}, {id(2), CueMeta{}}};
    c.translationLinks = {{id(7), link({id(1), id(2)}, "Hello", true, false, true)}};
    c.hiddenCueIDs = {id(3), id(1), id(7)};
    return c;
}

TEST(SubtitleCompanion, WrittenAndReadBackIsEqual) {
    const SubtitleCompanion c = full();
    const Json saved = c.toJson();
    // Going through dump and parse tests the text that would be stored, not just the tree in
    // memory.
    EXPECT_EQ(SubtitleCompanion::fromJson(Json::parse(saved.dump())), c);
    // Equal companions must hash alike even though the copy's unordered set may iterate in another
    // order, so the hash cannot depend on that order.
    EXPECT_EQ(std::hash<SubtitleCompanion>{}(SubtitleCompanion::fromJson(saved)), std::hash<SubtitleCompanion>{}(c));
    EXPECT_EQ(saved["generation"]["generatedAt"], "2026-03-04T05:00:00Z");
    // The ids are held in an unordered set, so the writer has to sort them; otherwise the same
    // companion could be saved as different texts.
    EXPECT_EQ(saved["hiddenCueIDs"], Json::array({id(1).toString(), id(3).toString(), id(7).toString()}))
        << "ascending";
    // The clip id is random on each run, so it is compared with the object it came from and not
    // with a literal.
    EXPECT_EQ(saved["cueMeta"][id(1).toString()]["provenance"]["clipID"],
              c.cueMeta.at(id(1)).provenance->clipID->toString());
}

TEST(SubtitleCompanion, AnEmptyObjectReadsAsAGeneratedCompanionWithNothingToKeep) {
    const SubtitleCompanion c = SubtitleCompanion::fromJson(Json::object());
    // There are two defaults: a companion made in code starts as imported, while a saved object
    // without an origin reads as generated.
    EXPECT_EQ(c.origin, SubtitleCompanionOrigin::generated) << "not the empty companion's imported";
    EXPECT_FALSE(c.translation || c.sourceLanguage || c.targetLanguage || c.generation);
    EXPECT_TRUE(c.cueMeta.empty() && c.translationLinks.empty() && c.hiddenCueIDs.empty());
    EXPECT_FALSE(c.hasPersistentData());
    // An unknown origin text falls back to generated instead of failing the read. An origin that
    // is not a string at all does fail it, as the wrong type test shows.
    EXPECT_EQ(SubtitleCompanion::fromJson(Json{{"origin", "someday"}}).origin, SubtitleCompanionOrigin::generated);
    EXPECT_EQ(SubtitleCompanion::fromJson(Json{{"origin", "imported"}}).origin, SubtitleCompanionOrigin::imported);
    EXPECT_EQ(SubtitleCompanion::fromJson(Json{{"translation", nullptr}, {"cueMeta", nullptr}}).translation,
              std::nullopt)
        << "null counts as absent";
}

TEST(SubtitleCompanion, WhatCountsAsWorthKeeping) {
    struct Case {
        const char* name;
        std::function<void(SubtitleCompanion&)> set;
        bool keeps;
    };
    // Presence decides, not content: an empty language string or a translation without cues is
    // kept. The metadata and link cases rely on operator[] inserting a default entry, which is
    // already enough. The origin alone does not count, whichever value it has.
    const Case cases[] = {
        {"nothing", [](SubtitleCompanion&) {}, false},
        {"only origin generated", [](SubtitleCompanion& c) { c.origin = SubtitleCompanionOrigin::generated; }, false},
        {"a translation without cues", [](SubtitleCompanion& c) { c.translation = SubtitleDocumentModel{}; }, true},
        {"an empty source language", [](SubtitleCompanion& c) { c.sourceLanguage = ""; }, true},
        {"a target language", [](SubtitleCompanion& c) { c.targetLanguage = "fr"; }, true},
        {"an empty generation record", [](SubtitleCompanion& c) { c.generation = GenerationSnapshot{}; }, true},
        {"metadata", [](SubtitleCompanion& c) { c.cueMeta[id(1)]; }, true},
        {"a link", [](SubtitleCompanion& c) { c.translationLinks[id(1)]; }, true},
        {"a hidden cue", [](SubtitleCompanion& c) { c.hiddenCueIDs.insert(id(1)); }, true},
    };
    for (const Case& k : cases) {
        // A fresh companion for each case keeps one case's setting from making the next one pass.
        SubtitleCompanion c;
        k.set(c);
        EXPECT_EQ(c.hasPersistentData(), k.keeps) << k.name;
    }
}

TEST(SubtitleCompanion, UuidNamesAreReadInEitherCaseAndWrittenUpperCase) {
    // Names that are no UUID, here "not-a-uuid" and "nope", are skipped without an error. The
    // third id is given in both cases of letters and has to end up as one entry.
    const Json saved = {{"cueMeta",
                         {{lower(id(1).toString()), {{"recognitionConfidence", 0.5}}}, {"not-a-uuid", {{"x", 1}}}}},
                        {"translationLinks", {{lower(id(2).toString()), Json::object()}}},
                        {"hiddenCueIDs", Json::array({lower(id(3).toString()), "nope", id(3).toString()})}};
    const SubtitleCompanion c = SubtitleCompanion::fromJson(saved);
    ASSERT_EQ(c.cueMeta.size(), 1u);
    // The lookup uses the upper case id although the saved name was lower case. The stored entry
    // held just a confidence, so the checks below show what the absent fields read as.
    const CueMeta& meta = c.cueMeta.at(id(1));
    EXPECT_EQ(meta.recognitionConfidence, 0.5);
    EXPECT_FALSE(meta.translationStale);
    EXPECT_EQ(meta.origin, CueOrigin::generated);
    EXPECT_FALSE(meta.readingSpeedWarning);
    EXPECT_EQ(c.translationLinks.size(), 1u);
    EXPECT_EQ(c.hiddenCueIDs, (std::unordered_set<Uuid>{id(3)})) << "repeats collapse";

    const Json back = c.toJson();
    // Defaults are written out in full, while the absent provenance gets no member. An
    // ordered_json object compares its members in order, so this also fixes the order in which
    // they are written.
    EXPECT_EQ(back["cueMeta"][id(1).toString()],
              (Json{{"recognitionConfidence", 0.5}, {"translationStale", false}, {"origin", "generated"},
                    {"readingSpeedWarning", false}}));
    EXPECT_FALSE(back["cueMeta"].contains(lower(id(1).toString())));
}

// A stored confidence is taken as it is, outside 0 to 1 as well, and written back unchanged.
TEST(SubtitleCompanion, AConfidenceIsReadAsStored) {
    // The last two values lie near the limits of a double, so any clamping or scaling on the way
    // in or out would break the exact comparisons below.
    for (const double stored : {1.5, -0.25, 1e308, -1e308}) {
        const Json saved = {{"cueMeta", {{id(1).toString(), {{"recognitionConfidence", stored}}}}}};
        const SubtitleCompanion c = SubtitleCompanion::fromJson(saved);
        EXPECT_EQ(c.cueMeta.at(id(1)).recognitionConfidence, stored);
        EXPECT_EQ(c.toJson()["cueMeta"][id(1).toString()]["recognitionConfidence"].get<double>(), stored);
    }
}

TEST(SubtitleCompanion, EmptyMapsAndSetsAreLeftOut) {
    SubtitleCompanion c;
    c.targetLanguage = "ja";
    const Json saved = c.toJson();
    // The origin is written even though it still has its initial value, because leaving it out
    // would make it read back as generated. The comparison also depends on the language coming
    // before the origin.
    EXPECT_EQ(saved, (Json{{"targetLanguage", "ja"}, {"origin", "imported"}}));
}

TEST(SubtitleCompanion, AValueOfTheWrongTypeFailsTheWholeRead) {
    // Values are not converted: "3" is no number and "true" is no flag. A string in the right
    // place can fail as well, as with the provenance's clip id and the generation date, whereas a
    // bad UUID used as a map name or hidden id is merely skipped.
    const Json bad[] = {
        Json::array(),
        Json{{"cueMeta", {{id(1).toString(), {{"translationStale", "yes"}}}}}},
        Json{{"cueMeta", {{id(1).toString(), {{"provenance", {{"clipID", "not a uuid"}}}}}}}},
        Json{{"cueMeta", Json::array()}},
        Json{{"targetLanguage", 3}},
        Json{{"origin", Json::object()}},
        Json{{"translation", {{"cues", 1}}}},
        Json{{"generation", {{"generatedAt", "yesterday"}}}},
        Json{{"generation", {{"segmentationConfigVersion", "3"}}}},
        Json{{"hiddenCueIDs", Json::array({1})}},
        Json{{"hiddenCueIDs", "A"}},
        Json{{"translationLinks", {{id(1).toString(), {{"sourceText", 4}}}}}},
        Json{{"translationLinks", {{id(1).toString(), {{"restructured", "true"}}}}}},
    };
    for (const Json& j : bad) EXPECT_THROW(SubtitleCompanion::fromJson(j), SubtitleDecodingError) << j.dump();
}

TEST(SubtitleCompanion, EnumerationTexts) {
    EXPECT_STREQ(toString(CueOrigin::editedManually), "editedManually");
    EXPECT_EQ(cueOriginFromString("generated"), CueOrigin::generated);
    // Matching is case sensitive, and an unknown text gives nullopt. It is the reading of a
    // companion that turns this into a default.
    EXPECT_EQ(cueOriginFromString("Generated"), std::nullopt);
    EXPECT_STREQ(toString(SubtitleCompanionOrigin::imported), "imported");
    EXPECT_EQ(companionOriginFromString("generated"), SubtitleCompanionOrigin::generated);
    EXPECT_EQ(companionOriginFromString(""), std::nullopt);
}

// The fresh ids a test hands out, in order.
SubtitleCompanion::NewID counter(std::vector<Uuid>& made) {
    // The vector is captured by reference, so it must outlive the returned function. Its size
    // afterwards tells how many new ids were asked for.
    return [&made] {
        made.push_back(Uuid::random());
        return made.back();
    };
}

TEST(SubtitleCompanionNormalize, ACollidingTranslationCueGetsANewIdAndKeepsItsLink) {
    // Id 1 names both an original cue and a translation cue, which is the collision. Id 5 belongs
    // to the translation alone, id 2 to an original alone, and id 9 to neither.
    SubtitleCompanion c;
    c.translation = SubtitleDocumentModel({cue(id(1), "Hallo"), cue(id(5), "Welt")});
    c.translationLinks = {{id(1), link({id(1)})}, {id(2), TranslationLink{}}, {id(5), TranslationLink{}}};
    c.cueMeta = {{id(1), meta(0.9)}, {id(5), CueMeta{}}};
    c.hiddenCueIDs = {id(1), id(5), id(9)};
    std::vector<Uuid> made;
    c.normalize({id(1), id(2)}, counter(made));

    // Just the colliding cue asks for a new id; the cue with id 5 keeps its own.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(c.translation->cues[0].id, made[0]);
    EXPECT_EQ(c.translation->cues[1].id, id(5));
    // Three links went in. The one stored under id 2 goes, since no translation cue has that id.
    EXPECT_EQ(c.translationLinks.size(), 2u);
    // The link's key changes to the new id, but its source still says id 1, because there it means
    // the original cue.
    EXPECT_EQ(c.translationLinks.at(made[0]).sourceIDs, std::vector<Uuid>{id(1)}) << "the link moved";
    EXPECT_TRUE(c.translationLinks.contains(id(5)));
    EXPECT_EQ(c.cueMeta.size(), 1u) << "metadata of translation cues goes";
    EXPECT_EQ(c.cueMeta.at(id(1)).recognitionConfidence, 0.9) << "the shared id's metadata is the original's";
    // Id 1 stays hidden on behalf of the original and id 5 as a translation cue. The renewed cue
    // does not become hidden, and id 9 is dropped because no cue has it.
    EXPECT_EQ(c.hiddenCueIDs, (std::unordered_set<Uuid>{id(1), id(5)}));
}

TEST(SubtitleCompanionNormalize, ARenewedCueWithoutALinkDropsOneStoredUnderItsNewId) {
    SubtitleCompanion c;
    c.translation = SubtitleDocumentModel({cue(id(1))});
    const Uuid fresh = id(8);
    // A leftover link already sits under the id about to be handed out. If it survived, the
    // renewed cue would suddenly appear to come from id 4.
    c.translationLinks = {{fresh, link({id(4)})}};
    c.normalize({id(1)}, [&] { return fresh; });
    EXPECT_TRUE(c.translationLinks.empty());
}

TEST(SubtitleCompanionNormalize, ATranslationWithoutCuesGoesWithItsLinks) {
    SubtitleCompanion c;
    c.translation = SubtitleDocumentModel{};
    c.translationLinks = {{id(1), TranslationLink{}}};
    c.targetLanguage = "de";
    // With no original ids and no translation cues nothing can collide. The empty translation is
    // reset to absent, which matters because a present one counts as data worth keeping, while the
    // language is left alone.
    c.normalize({}, Uuid::random);
    EXPECT_FALSE(c.translation);
    EXPECT_TRUE(c.translationLinks.empty());
    EXPECT_EQ(c.targetLanguage, "de");
}

}  // namespace
}  // namespace tavlen
