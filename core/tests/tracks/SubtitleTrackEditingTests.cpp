// Cue edits of both tracks: time, text, removal, insertion, starts and timings.
#include "core/tests/tracks/TrackTestSupport.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace tavlen {
namespace {

using namespace track_test;
using platform::Uuid;
namespace E = SubtitleTrackEditing;

TEST(SubtitleTrackEditing, TrackOfLooksInTheOriginalFirst) {
    // Both documents hold a cue with the same times and text, so only the id can tell the tracks
    // apart.
    SubtitleDocumentModel original = document({cue(0, 1)});
    SubtitleCompanion companion;
    EXPECT_EQ(E::track(original.cues[0].id, original, companion), SubtitleTrack::original);
    // An id found on neither track gives nullopt, also while there is no translation to look in.
    EXPECT_EQ(E::track(Uuid::random(), original, companion), std::nullopt);
    companion.translation = document({cue(0, 1)});
    EXPECT_EQ(E::track(companion.translation->cues[0].id, original, companion), SubtitleTrack::translation);
    EXPECT_STREQ(toString(SubtitleTrack::translation), "translation");
    EXPECT_EQ(subtitleTrackFromString("original"), SubtitleTrack::original);
}

// Word times count from the start of their cue. A move that keeps the length therefore leaves the
// stored numbers alone and the words travel with the cue, while a changed length shifts them so
// that they stay where they were spoken.
TEST(SubtitleTrackEditing, SetTimeMovesWordsOnlyWhenTheLengthChanges) {
    const std::vector<SubtitleCueWord> words{{0, 2, 0.5, 1.0}, {3, 2, 1.5, 2.0}};
    SubtitleDocumentModel original = document({cue(2, 5, "ab cd", words)});
    SubtitleCompanion companion;
    const Uuid id = original.cues[0].id;
    E::setTime(id, 3, 6, original, companion);  // moved, same length
    EXPECT_EQ(original.cues[0].words, words);
    // The cue now starts 0.5 s later, so each relative time drops by 0.5: the first word goes from
    // 0.5 to 0.0, and the second ends at 1.5 instead of 2.0, which is still 5.0 s in absolute
    // time.
    E::setTime(id, 3.5, 6, original, companion);  // shortened from the front
    ASSERT_TRUE(original.cues[0].words);
    EXPECT_DOUBLE_EQ((*original.cues[0].words)[0].start, 0.0);
    EXPECT_DOUBLE_EQ((*original.cues[0].words)[1].end, 1.5) << "the word keeps its absolute time";
    EXPECT_TRUE(companion.cueMeta.empty()) << "a retimed original touches no metadata";
}

TEST(SubtitleTrackEditing, SetTimeResortsStablyAndRenumbers) {
    SubtitleDocumentModel original = document({cue(2, 3, "moved"), cue(3, 4, "a"), cue(4, 5, "b"), cue(5, 6, "c")});
    SubtitleCompanion companion;
    // The moved cue now starts at 5 like "c". It stood before "c" in the list, and the sort keeps
    // the order of equal starts, so it passes "a" and "b" but stops ahead of "c".
    E::setTime(original.cues[0].id, 5, 5.5, original, companion);
    EXPECT_EQ(texts(original), (std::vector<std::string>{"a", "b", "moved", "c"})) << "before the later cue at 5";
    EXPECT_EQ(indexes(original), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Index 3 is read from the re-sorted list. The call gives "c" the times it already has, which
    // must not make it jump over the cue that shares its start.
    E::setTime(original.cues[3].id, 5, 6, original, companion);  // "c" keeps its place after "moved"
    EXPECT_EQ(texts(original), (std::vector<std::string>{"a", "b", "moved", "c"}));
}

TEST(SubtitleTrackEditing, SetTimeOfATranslationCueMarksItsLinkOnlyOnAChange) {
    SubtitleDocumentModel original = document({cue(0, 2, "hello")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 2, "hallo")});
    const Uuid t = companion.translation->cues[0].id;
    companion.translationLinks[t] = link({original.cues[0].id}, "hello");
    // These are the times the cue already has. Marking the link here would make an untouched
    // translation count as edited by hand, because isManual() looks at the edit flags.
    E::setTime(t, 0, 2, original, companion);
    EXPECT_FALSE(companion.translationLinks.at(t).timeEdited);
    E::setTime(t, 0, 2.5, original, companion);
    EXPECT_TRUE(companion.translationLinks.at(t).timeEdited);
    EXPECT_DOUBLE_EQ(original.cues[0].end, 2) << "the original does not follow";
}

TEST(SubtitleTrackEditing, AnIdTakenFromTheCueItselfStillNamesItAfterTheCueMoves) {
    SubtitleDocumentModel original = document({cue(0, 2, "hello")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "first"), cue(1, 2, "second")});
    const Uuid first = companion.translation->cues[0].id, second = companion.translation->cues[1].id;
    companion.translationLinks = {{first, link({original.cues[0].id})}, {second, link({original.cues[0].id})}};
    // The id passed is the field of the very cue that the call re-sorts. After the sort slot 0
    // holds "second", so code that read the id again through a reference would mark the wrong
    // link; the ids copied above show which link was really marked.
    E::setTime(companion.translation->cues[0].id, 5, 6, original, companion);
    EXPECT_TRUE(companion.translationLinks.at(first).timeEdited);
    EXPECT_FALSE(companion.translationLinks.at(second).timeEdited);
}

// Usable times are finite, start at zero or later and end strictly after their start, so a zero
// length is refused too. The edits are more lenient on their own: insertCue moves a negative start
// to 0, and setTimings stores a reversed pair as an empty span.
TEST(SubtitleTrackEditing, OutsideTimesAreCheckedAtTheirEntry) {
    struct Case {
        double start, end;
        bool usable;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{0, 1, true}, {2, 2, false}, {3, 2, false}, {-1, 2, false}, {nan, 1, false},
                          {0, std::numeric_limits<double>::infinity(), false}};
    for (const Case& c : cases) EXPECT_EQ(E::timesAreUsable(c.start, c.end), c.usable) << c.start << " " << c.end;
}

TEST(SubtitleTrackEditing, SetTextMarksOriginalsEditedAndKeepsTheRestOfTheirMetadata) {
    SubtitleDocumentModel original = document({cue(0, 1, "Hello world"), cue(1, 2, "Second")});
    SubtitleCompanion companion;
    const Uuid a = original.cues[0].id, b = original.cues[1].id;
    // Each field differs from what a fresh record holds, so the checks below show which ones an
    // edit drops and which it keeps.
    companion.cueMeta[a] = meta(0.8, true, CueOrigin::generated, true);
    E::setText(a, "Hello world", original, companion);
    EXPECT_EQ(companion.cueMeta.at(a).recognitionConfidence, 0.8) << "the same text changes nothing";
    E::setText(a, "Hello there", original, companion);
    // A new text drops the recognition confidence and turns the origin to editedManually. The
    // stale mark and the reading speed warning stay as they were.
    EXPECT_EQ(companion.cueMeta.at(a), (meta(std::nullopt, true, CueOrigin::editedManually, true)));
    E::setText(b, "Changed", original, companion);
    EXPECT_EQ(companion.cueMeta.at(b), (meta(std::nullopt, false, CueOrigin::editedManually, false)))
        << "a fresh record for a cue without metadata";
}

// Editing a translation normally stores the present text of its source in the link, which makes
// the translation count as up to date again. That needs a single source that still exists and a
// link that is not restructured; otherwise the old source text stays. The edit is marked as a text
// edit in each of these cases.
TEST(SubtitleTrackEditing, SetTextOfATranslationRefreshesOnlyALinkThatFollowsItsSource) {
    struct Case {
        const char* name;
        TranslationLink link;
        // Source text expected after the edit. "Hello" is the original's current text, so it can
        // only come from a refresh, while "old" shows that the link kept what it had.
        std::optional<std::string> sourceText;
    };
    SubtitleDocumentModel original = document({cue(0, 1, "Hello"), cue(1, 2, "World")});
    const Uuid a = original.cues[0].id, b = original.cues[1].id;
    const Case cases[] = {
        {"follows", link({a}, "old"), "Hello"},
        {"restructured", link({a}, "old", true), "old"},
        {"two sources", link({a, b}, "old"), "old"},
        {"source gone", link({Uuid::random()}, "old"), "old"},
    };
    for (const Case& c : cases) {
        SubtitleCompanion companion;
        companion.translation = document({cue(0, 1, "Hallo")});
        const Uuid t = companion.translation->cues[0].id;
        companion.translationLinks[t] = c.link;
        E::setText(t, "Hallo du", original, companion);
        const TranslationLink& after = companion.translationLinks.at(t);
        EXPECT_TRUE(after.textEdited) << c.name;
        EXPECT_EQ(after.sourceText, c.sourceText) << c.name;
        EXPECT_EQ(after.restructured, c.link.restructured) << c.name;
        EXPECT_FALSE(after.timeEdited) << c.name;
        EXPECT_TRUE(companion.cueMeta.empty()) << c.name;
    }
}

// Many texts at once leave both tracks, the metadata and the links as setText of each in turn:
// originals, translations that follow their source (rewritten in the same call), one whose
// source is gone, an id on both tracks, the same text again, and an id that no cue has.
TEST(SubtitleTrackEditing, SetTextsIsSetTextOfEachInTurn) {
    // The order of the pairs matters. The translation ta is rewritten between two edits of its
    // source a, so its link must record "Hello there". Applying the originals first and the
    // translations afterwards would store "Hello again" instead.
    SubtitleDocumentModel original = document({cue(0, 1, "Hello"), cue(1, 2, "World"), cue(2, 3, "Again")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "Hallo"), cue(1, 2, "Welt"), cue(2, 3, "Wieder")});
    const Uuid a = original.cues[0].id, b = original.cues[1].id, c = original.cues[2].id;
    const Uuid ta = companion.translation->cues[0].id, tb = companion.translation->cues[1].id;
    // The translation's last cue carries the id of an original one.
    companion.translation->cues[2].id = c;
    companion.translationLinks[ta] = link({a}, "Hello");
    companion.translationLinks[tb] = link({Uuid::random()}, "old");
    companion.cueMeta[b] = meta(0.7, true, CueOrigin::generated, false);
    const std::vector<std::pair<Uuid, std::string>> texts{
        {a, "Hello there"}, {ta, "Hallo du"}, {b, "World"}, {tb, "Welt!"}, {c, "Once more"}, {Uuid::random(), "Nobody"},
        {a, "Hello again"}};

    // The edits change their arguments in place, so the copies for the one-by-one run have to be
    // taken before either run starts.
    SubtitleDocumentModel oneByOne = original;
    SubtitleCompanion oneByOneCompanion = companion;
    for (const auto& [id, text] : texts) E::setText(id, text, oneByOne, oneByOneCompanion);
    E::setTexts(texts, original, companion);
    EXPECT_EQ(original, oneByOne);
    EXPECT_EQ(companion, oneByOneCompanion);
    EXPECT_EQ(companion.translationLinks.at(ta).sourceText, "Hello there") << "the source as it was then";
    EXPECT_EQ(companion.translation->cues[2].text, "Wieder") << "the original of a shared id is the one rewritten";
}

// Removal works on both tracks in one call and takes the records kept under the removed ids along:
// metadata, links and hidden marks. Once the last translation cue is gone the translation itself
// is reset, instead of staying behind as a document without cues.
TEST(SubtitleTrackEditing, RemovingEveryTranslationCueLeavesNoTranslation) {
    SubtitleDocumentModel original = document({cue(0, 1), cue(1, 2)});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1)});
    const Uuid o = original.cues[0].id, t = companion.translation->cues[0].id;
    // Indexing alone creates a default record, which gives the removal something to clear.
    companion.cueMeta[o];
    // The link points at the original cue that survives. It must therefore go because its own
    // translation cue goes, not because its source does.
    companion.translationLinks[t] = link({original.cues[1].id});
    companion.hiddenCueIDs = {o, t};
    E::removeCues({o, t}, original, companion);
    EXPECT_FALSE(companion.translation);
    EXPECT_EQ(original.cues.size(), 1u);
    EXPECT_EQ(original.cues[0].index, 1);
    EXPECT_TRUE(companion.cueMeta.empty() && companion.translationLinks.empty() && companion.hiddenCueIDs.empty());
}

// A removal leaves both tracks numbered 1...n and drops an empty translation, whatever it removed.
TEST(SubtitleTrackEditing, RemovingRenumbersAndDropsAnEmptyTranslationEvenForNoMatch) {
    // The cases cross two independent effects. With an empty id set the indexes 7 and 9 still
    // become 1 and 2, and after removing the first cue the remaining one goes from 9 to 1.
    struct Case {
        const char* name;
        bool emptyTranslation;
        bool removeFirst;
        std::vector<std::int64_t> indexes;
        bool translationLeft;
    };
    const std::vector<Case> cases{
        {"an empty set, an empty translation", true, false, {1, 2}, false},
        {"an empty set, a translation with a cue", false, false, {1, 2}, true},
        {"the first cue, an empty translation", true, true, {1}, false},
        {"the first cue, a translation with a cue", false, true, {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleDocumentModel original = document({cue(0, 1), cue(1, 2)});
        original.cues[0].index = 7;  // numbered out of step before the removal
        original.cues[1].index = 9;
        SubtitleCompanion companion;
        companion.translation = document(c.emptyTranslation ? std::vector<SubtitleCue>{} : std::vector{cue(0, 1)});
        std::unordered_set<Uuid> ids;
        // Only an id of the original is ever put in the set, so a translation that disappears does
        // so because it was empty, not because one of its cues was named.
        if (c.removeFirst) ids.insert(original.cues[0].id);
        E::removeCues(ids, original, companion);
        EXPECT_EQ(indexes(original), c.indexes);
        EXPECT_EQ(companion.translation.has_value(), c.translationLeft);
    }
}

TEST(SubtitleTrackEditing, InsertingANewCue) {
    SubtitleDocumentModel original = document({cue(0, 1, "a"), cue(3, 4, "b")});
    original.format = SubtitleFormat::ass;
    SubtitleCompanion companion;
    const Uuid n = Uuid::random();
    // The arguments are a start and a length. A start before zero is moved to 0 and the length is
    // kept, so -2 with 1.5 gives a cue from 0 to 1.5 and not one that ends at -0.5.
    EXPECT_EQ(E::insertCue(-2, 1.5, n, SubtitleTrack::original, original, companion), n);
    EXPECT_EQ(texts(original), (std::vector<std::string>{"a", "", "b"})) << "after the cue that also starts at 0";
    EXPECT_EQ(original.cues[1].id, n);
    EXPECT_DOUBLE_EQ(original.cues[1].start, 0);
    EXPECT_DOUBLE_EQ(original.cues[1].end, 1.5);
    EXPECT_EQ(indexes(original), (std::vector<std::int64_t>{1, 2, 3}));
    // A cue added to the original gets a metadata record at once: no confidence, since nothing was
    // recognised, and an origin that tells it from generated cues.
    EXPECT_EQ(companion.cueMeta.at(n), (meta(std::nullopt, false, CueOrigin::editedManually)));
    // A length of zero is refused with nullopt, and the track stays as it was.
    EXPECT_EQ(E::insertCue(1, 0, Uuid::random(), SubtitleTrack::original, original, companion), std::nullopt);
    EXPECT_EQ(original.cues.size(), 3u);

    // The first translation cue makes the translation document; no overlap, no link.
    const Uuid t = Uuid::random();
    // The new cue runs from 10 to 11, while the last original cue ends at 4, so there is no source
    // to link to.
    EXPECT_EQ(E::insertCue(10, 1, t, SubtitleTrack::translation, original, companion), t);
    ASSERT_TRUE(companion.translation);
    EXPECT_EQ(companion.translation->title, "Untitled");
    // The format comes from the original, which was set to ass above. Title and style are
    // defaults, because there is no earlier translation to take them from.
    EXPECT_EQ(companion.translation->format, SubtitleFormat::ass);
    ASSERT_EQ(companion.translation->styles.size(), 1u);
    EXPECT_EQ(companion.translation->styles[0], SubtitleStyle{});
    EXPECT_TRUE(companion.translationLinks.empty());
    // Unlike a cue inserted into the original, a translation cue gets no metadata record; its
    // state is kept in its link.
    EXPECT_FALSE(companion.cueMeta.contains(t));
}

// The inserted cue runs from 10 to 12 and shares one second with each original: 10 to 11 with the
// first, 11 to 12 with the second. The tie has to be settled by order, or the link would depend on
// how the search happens to run.
TEST(SubtitleTrackEditing, AnInsertedTranslationCueLinksToTheCueItOverlapsMost) {
    SubtitleDocumentModel original = document({cue(9, 11, "first"), cue(11, 12, "second")});
    SubtitleCompanion companion;
    SubtitleCue t = cue(10, 12, "t");
    ASSERT_TRUE(E::insertCue(t, SubtitleTrack::translation, original, companion));
    // The last argument expects restructured to be set. Such a link does not follow its source, so
    // later changes to the original text do not make this cue stale.
    EXPECT_EQ(companion.translationLinks.at(t.id), (link({original.cues[0].id}, "first", true)))
        << "equal overlaps: the earlier wins";
    // An end before the start is refused here and nothing is inserted, whereas setTimings accepts
    // such a pair and shortens it.
    SubtitleCue backwards = cue(3, 2);
    EXPECT_FALSE(E::insertCue(backwards, SubtitleTrack::original, original, companion));
    EXPECT_EQ(original.cues.size(), 2u);
}

TEST(SubtitleTrackEditing, SetStartsKeepsLengthsAndNeverGoesBeforeZero) {
    SubtitleDocumentModel original = document({cue(2, 4, "a"), cue(5, 6, "b")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 2, "hallo"), cue(3, 4, "welt")});
    const Uuid hallo = companion.translation->cues[0].id;
    companion.translationLinks[hallo] = link({original.cues[0].id});
    // One call takes ids of both tracks. The first cue asks for -3 and is held at 0; its end
    // follows from the length of 2 s, so it becomes 0 to 2 and is not cut off at the front.
    E::setStarts({{original.cues[0].id, -3}, {hallo, 5}}, original, companion);
    EXPECT_DOUBLE_EQ(original.cues[0].start, 0);
    EXPECT_DOUBLE_EQ(original.cues[0].end, 2);
    EXPECT_EQ(texts(*companion.translation), (std::vector<std::string>{"welt", "hallo"}));
    // The cue "hallo" went from 0 to 5 and now sorts after "welt" at 3, so it is read at index 1.
    // Its 2 s length puts the end at 7.
    EXPECT_DOUBLE_EQ(companion.translation->cues[1].end, 7);
    EXPECT_TRUE(companion.translationLinks.at(hallo).timeEdited);
}

// A timing carries start, end and words together and replaces the three as a whole. Unlike setTime
// it does not shift words, so the caller has to pass those that shall remain.
TEST(SubtitleTrackEditing, SetTimingsStoresAnEndBeforeItsStartAsAnEmptySpan) {
    SubtitleDocumentModel original = document({cue(0, 1, "a", std::vector<SubtitleCueWord>{{0, 1, 0, 1}})});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "t")});
    const Uuid o = original.cues[0].id, t = companion.translation->cues[0].id;
    companion.translationLinks[t] = link({o});
    const SubtitleDocumentModel before = original;
    // Both cues get exactly what they already hold. The link must stay unmarked, or writing back
    // unchanged timings would turn the translation into a manual one.
    E::setTimings({{o, {0, 1, original.cues[0].words}}, {t, {0, 1, std::nullopt}}}, original, companion);
    EXPECT_EQ(original, before);
    EXPECT_FALSE(companion.translationLinks.at(t).timeEdited) << "nothing changed";
    // The end is raised to the start, giving 5 to 5, so no cue is stored with a negative length.
    // Passing nullopt for the words removes the ones it had.
    E::setTimings({{o, {5, 4, std::nullopt}}}, original, companion);
    EXPECT_DOUBLE_EQ(original.cues[0].start, 5);
    EXPECT_DOUBLE_EQ(original.cues[0].end, 5);
    EXPECT_FALSE(original.cues[0].words);
}

}  // namespace
}  // namespace tavlen
