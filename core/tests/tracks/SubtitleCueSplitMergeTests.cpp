// Splitting one cue in two and merging cues, with their metadata, links and hidden flags.
#include "core/tests/tracks/TrackTestSupport.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using namespace track_test;
using platform::Uuid;
namespace E = SubtitleTrackEditing;

TEST(SubtitleCueSplit, OnlyStrictlyInsideTheCue) {
    SubtitleDocumentModel original = document({cue(2, 6, "whole"), cue(7, 8, "next")});
    SubtitleCompanion companion;
    const Uuid id = original.cues[0].id, second = Uuid::random();
    // The cue runs from 2 to 6. Splitting at either edge would leave a half of no length; 1 lies
    // before the cue, and 7 is where the next one starts.
    for (double at : {2.0, 6.0, 1.0, 7.0}) EXPECT_FALSE(E::splitCue(id, at, second, std::nullopt, original, companion)) << at;
    EXPECT_FALSE(E::splitCue(Uuid::random(), 4, second, std::nullopt, original, companion));
    // A refused split must leave both arguments as they were, with no half cue and no metadata
    // behind.
    EXPECT_EQ(original.cues.size(), 2u);
    EXPECT_TRUE(companion.cueMeta.empty());

    // The caller supplies the id of the second half, and the first half keeps the original id, so
    // whatever refers to that id still finds a cue.
    ASSERT_TRUE(E::splitCue(id, 4, second, std::nullopt, original, companion));
    ASSERT_EQ(original.cues.size(), 3u);
    EXPECT_DOUBLE_EQ(original.cues[0].end, 4);
    EXPECT_EQ(original.cues[1].id, second);
    EXPECT_DOUBLE_EQ(original.cues[1].start, 4);
    EXPECT_DOUBLE_EQ(original.cues[1].end, 6);
    // With no texts given, the first half keeps the whole text and the second starts empty.
    EXPECT_EQ(texts(original), (std::vector<std::string>{"whole", "", "next"})) << "without texts";
    // Indexes are numbered again from 1 after the insertion, so the following cue moves from 2 to
    // 3.
    EXPECT_EQ(indexes(original), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(original.cues[1].styleName, original.cues[0].styleName);
}

TEST(SubtitleCueSplit, TextsDivideTheWords) {
    // A word holds its location and length in the cue's text, then its start and end in seconds
    // counted from the cue's start, not from the timeline's.
    const std::vector<SubtitleCueWord> words{{0, 5, 0.0, 0.8}, {6, 5, 1.2, 2.0}};
    struct Case {
        const char* name;
        std::pair<std::string, std::string> texts;
        bool wordsKept;
    };
    // "Hello" and "world" are the beginning and end of the old text, and the space between them
    // may be lost. "Hi" and "all" do not occur there, so the old word locations would point at the
    // wrong characters.
    const Case cases[] = {{"prefix and suffix", {"Hello", "world"}, true}, {"other texts", {"Hi", "all"}, false}};
    for (const Case& c : cases) {
        SubtitleDocumentModel original = document({cue(10, 12, "Hello world", words)});
        SubtitleCompanion companion;
        const Uuid second = Uuid::random();
        ASSERT_TRUE(E::splitCue(original.cues[0].id, 11, second, c.texts, original, companion)) << c.name;
        EXPECT_EQ(texts(original), (std::vector<std::string>{c.texts.first, c.texts.second})) << c.name;
        // When the texts do not match, both halves lose their words altogether instead of keeping
        // some that no longer fit.
        if (!c.wordsKept) {
            EXPECT_FALSE(original.cues[0].words || original.cues[1].words) << c.name;
            continue;
        }
        EXPECT_EQ(original.cues[0].words, (std::vector<SubtitleCueWord>{words[0]}));
        ASSERT_TRUE(original.cues[1].words);
        // The word started at location 6 of "Hello world" and now opens its own text, so its
        // location becomes 0. The cue starts at 10 and is split at 11, so one second comes off its
        // times: 1.2 becomes 0.2 and 2.0 becomes 1.0.
        const SubtitleCueWord w = (*original.cues[1].words)[0];
        EXPECT_EQ(w.location, 0);
        EXPECT_EQ(w.length, 5);
        EXPECT_NEAR(w.start, 0.2, 1e-9) << "timed from the split point";
        EXPECT_NEAR(w.end, 1.0, 1e-9);
    }
}

TEST(SubtitleCueSplit, AHiddenOriginalGivesTwoHiddenCuesWithItsMetadataLessConfidence) {
    SubtitleDocumentModel original = document({cue(0, 4)});
    SubtitleCompanion companion;
    const Uuid id = original.cues[0].id, second = Uuid::random();
    // The source range from 1 to 5 is not divided at the split; both halves are expected to carry
    // the whole provenance.
    const CueProvenance from{"fp", Uuid::random(), 1, 5};
    companion.cueMeta[id] = meta(0.7, true, CueOrigin::editedManually, true, from);
    companion.hiddenCueIDs = {id};
    ASSERT_TRUE(E::splitCue(id, 2, second, std::nullopt, original, companion));
    // Everything but the confidence is copied to both halves. The 0.7 was given for the whole cue,
    // so neither half takes it over.
    const CueMeta expected{std::nullopt, true, CueOrigin::editedManually, true, from};
    EXPECT_EQ(companion.cueMeta.at(id), expected);
    EXPECT_EQ(companion.cueMeta.at(second), expected);
    EXPECT_EQ(companion.hiddenCueIDs, (std::unordered_set<Uuid>{id, second}));

    SubtitleDocumentModel bare = document({cue(0, 4)});
    SubtitleCompanion none;
    // A cue without metadata still gets an entry for each half, holding the defaults, so a split
    // of an original adds to the map even when it began empty.
    ASSERT_TRUE(E::splitCue(bare.cues[0].id, 1, Uuid::random(), std::nullopt, bare, none));
    EXPECT_EQ(none.cueMeta.size(), 2u) << "fresh metadata for both halves";
    EXPECT_EQ(none.cueMeta.at(bare.cues[0].id), CueMeta{});
}

TEST(SubtitleCueSplit, ASplitTranslationNoLongerFollowsItsSource) {
    SubtitleDocumentModel original = document({cue(0, 4, "Hello")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 4, "Hallo")});
    const Uuid t = companion.translation->cues[0].id, second = Uuid::random();
    // The link records "Hello", which is still the original's text, so the translation is not
    // stale before the split.
    companion.translationLinks[t] = link({original.cues[0].id}, "Hello", false, true, false);
    ASSERT_TRUE(companion.isTranslationStale(t, &original) == false);
    // The same call handles both tracks: here the id belongs to a translation cue, so the
    // companion's document is changed and the original is left alone.
    ASSERT_TRUE(E::splitCue(t, 1, second, std::nullopt, original, companion));
    // Both halves keep the source and its recorded text. The first flag turns from false to true,
    // and after that followsSource is false for the new half; the other two flags are carried
    // over.
    const TranslationLink expected{{original.cues[0].id}, "Hello", true, true, false};
    EXPECT_EQ(companion.translationLinks.at(t), expected);
    EXPECT_EQ(companion.translationLinks.at(second), expected);
    EXPECT_FALSE(companion.translationLinks.at(second).followsSource());
    // Splitting a translation cue creates no metadata, unlike splitting an original.
    EXPECT_TRUE(companion.cueMeta.empty());
    EXPECT_EQ(original.cues.size(), 1u);
}

TEST(SubtitleCueMerge, NonNeighboursMergeAroundTheCueBetween) {
    SubtitleDocumentModel original = document({cue(0, 1, "A"), cue(1, 2, "B"), cue(2, 3, "C")});
    SubtitleCompanion companion;
    const Uuid a = original.cues[0].id, c = original.cues[2].id;
    // The selection is an unordered set, so which cue survives and how the texts are joined must
    // come from the order of the cues in the document. Here the earlier cue keeps its id.
    ASSERT_TRUE(E::mergeCues({a, c}, original, companion));
    ASSERT_EQ(original.cues.size(), 2u);
    EXPECT_EQ(original.cues[0].id, a);
    EXPECT_DOUBLE_EQ(original.cues[0].start, 0);
    // The merged cue reaches from the start of A to the end of C, 0 to 3, and so covers B at 1 to
    // 2, which is neither absorbed nor moved.
    EXPECT_DOUBLE_EQ(original.cues[0].end, 3);
    EXPECT_EQ(texts(original), (std::vector<std::string>{"A C", "B"})) << "the cue between stays and overlaps";
    EXPECT_EQ(indexes(original), (std::vector<std::int64_t>{1, 2}));
}

TEST(SubtitleCueMerge, EmptyTextsAreLeftOutOfTheJoin) {
    SubtitleDocumentModel original = document({cue(0, 1, "A"), cue(1, 2, ""), cue(2, 3, "B")});
    SubtitleCompanion companion;
    ASSERT_TRUE(E::mergeCues({original.cues[0].id, original.cues[1].id, original.cues[2].id}, original, companion));
    // The empty cue adds no separator of its own; a plain join would give two spaces between A and
    // B.
    EXPECT_EQ(texts(original), (std::vector<std::string>{"A B"}));
}

TEST(SubtitleCueMerge, RefusedSelections) {
    SubtitleDocumentModel original = document({cue(0, 1, "A"), cue(1, 2, "B")});
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "a"), cue(1, 2, "b")});
    const SubtitleDocumentModel before = original;
    const SubtitleCompanion companionBefore = companion;
    // In turn: one cue from each track, a single cue, a single cue with an unknown id, and
    // nothing. A merge needs at least two existing cues of the same track, and an unknown id does
    // not count towards the two.
    const std::unordered_set<Uuid> selections[] = {
        {original.cues[0].id, companion.translation->cues[0].id},
        {original.cues[0].id},
        {original.cues[0].id, Uuid::random()},
        {},
    };
    for (const auto& ids : selections) EXPECT_FALSE(E::mergeCues(ids, original, companion));
    // The copies taken beforehand show that a refusal changes neither the cues nor the companion.
    EXPECT_EQ(original, before);
    EXPECT_EQ(companion, companionBefore);
}

// A merge whose joined line would hold more than a project keeps is refused, and says how long it
// would be; one that reaches the bound exactly is made. Characters, not bytes, are counted.
TEST(SubtitleCueMerge, AJoinedLinePastTheBoundIsRefused) {
    std::string smiles;
    // An emoji takes four bytes in UTF-8 and two UTF-16 units, so counting either of those would
    // put this case over the bound. Counted as characters it stays below.
    for (int i = 0; i < 4'999; ++i) smiles += "😀";
    struct Case {
        std::string first, second;
        std::size_t joined;
        bool merged;
    };
    // The joining space counts too: 6,000 + 1 + 6,000 is 12,001, and 5,000 + 1 + 4,999 is exactly
    // 10,000, the longest line still accepted.
    const Case cases[] = {
        {std::string(6'000, 'a'), std::string(6'000, 'b'), 12'001, false},
        {std::string(5'000, 'a'), std::string(4'999, 'b'), 10'000, true},
        {smiles, smiles, 9'999, true},  // 39,992 bytes
    };
    for (const Case& c : cases) {
        SubtitleDocumentModel original = document({cue(0, 1, c.first), cue(1, 2, c.second)});
        SubtitleCompanion companion;
        const std::unordered_set<Uuid> both{original.cues[0].id, original.cues[1].id};
        // The length has to be asked for before merging, since a successful merge removes one of
        // the two cues it is worked out from.
        EXPECT_EQ(E::mergedCharacters(both, original, companion), c.joined);
        EXPECT_EQ(E::mergeCues(both, original, companion), c.merged) << c.joined;
        EXPECT_EQ(original.cues.size(), c.merged ? 1u : 2u) << c.joined;
    }
}

TEST(SubtitleCueMerge, OriginalsMergeTheirMetadataHiddenFlagsAndLinkSources) {
    SubtitleDocumentModel original = document({cue(0, 1, "A"), cue(1, 2, "B"), cue(2, 3, "C")});
    const Uuid one = original.cues[0].id, two = original.cues[1].id, three = original.cues[2].id;
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "a"), cue(1, 2, "b"), cue(2, 3, "c")});
    const Uuid both = companion.translation->cues[0].id, second = companion.translation->cues[1].id,
               other = companion.translation->cues[2].id;
    // The links cover three situations: one names both cues to be merged, one names just the cue
    // that disappears, and one names a cue outside the selection.
    companion.translationLinks = {{both, link({one, two}, "A B", false, true)},
                                  {second, link({two}, "B")},
                                  {other, link({three}, "C")}};
    companion.cueMeta = {{one, meta(0.9, false, CueOrigin::editedManually)}, {two, meta(0.4)}};
    companion.hiddenCueIDs = {one, two};
    ASSERT_TRUE(E::mergeCues({one, two}, original, companion));
    // The id of the removed cue is replaced by the survivor's and the resulting repeat is dropped,
    // so {one, two} becomes {one}. The recorded text and the flags stay as they were.
    EXPECT_EQ(companion.translationLinks.at(both), (link({one}, "A B", false, true)));
    // This link pointed at the removed cue alone and would be left without a source if it were not
    // redirected. Its recorded text is still "B", although the merged cue now reads "A B".
    EXPECT_EQ(companion.translationLinks.at(second), (link({one}, "B")));
    EXPECT_EQ(companion.translationLinks.at(other), (link({three}, "C")));
    EXPECT_EQ(companion.cueMeta.size(), 1u);
    // The two confidences, 0.9 and 0.4, are not averaged or chosen between; the merged cue has
    // none. The removed cue's entry is gone from the map.
    EXPECT_EQ(companion.cueMeta.at(one), (meta(std::nullopt, false, CueOrigin::editedManually)));
    EXPECT_EQ(companion.hiddenCueIDs, (std::unordered_set<Uuid>{one})) << "all were hidden";
    EXPECT_EQ(companion.translation->cues.size(), 3u) << "translation cues are not merged";

    // This second merge works on the result of the first, with one hidden cue and one visible. A
    // merged cue is hidden just when all its parts were, and the removed cue's id must not stay in
    // the set.
    companion.hiddenCueIDs = {three};
    ASSERT_TRUE(E::mergeCues({one, three}, original, companion));
    EXPECT_TRUE(companion.hiddenCueIDs.empty()) << "the survivor was not hidden";
}

// A selection of many cues, not neighbours, among cues kept between them.
TEST(SubtitleCueMerge, ManySelectedOriginalsMergeWithTheirLinks) {
    std::vector<SubtitleCue> cues;
    for (int i = 0; i < 24; ++i) cues.push_back(cue(i, i + 1, "c" + std::to_string(i)));
    SubtitleDocumentModel original = document(cues);
    std::unordered_set<Uuid> selection{Uuid::random()};  // an id no cue has is ignored
    std::vector<std::string> kept;
    // The odd positions 1 to 21 are selected, 11 cues in all. The even ones and the last, c23, are
    // kept, which makes 13.
    for (int i = 0; i < 24; ++i)
        if (i % 2 == 1 && i < 22) selection.insert(original.cues[i].id);
        else kept.push_back("c" + std::to_string(i));
    // The ids are noted now because positions shift once the merge removes cues.
    const Uuid survivor = original.cues[1].id, removed = original.cues[5].id, last = original.cues[21].id,
               untouched = original.cues[4].id;
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "x"), cue(1, 2, "y"), cue(2, 3, "z")});
    const Uuid x = companion.translation->cues[0].id, y = companion.translation->cues[1].id,
               z = companion.translation->cues[2].id;
    // The first link mixes three selected cues with one that is kept, and lists the survivor last,
    // so the order of the rewritten sources can be checked.
    companion.translationLinks = {{x, link({removed, untouched, last, survivor}, "s")},
                                  {y, link({untouched}, "u")},
                                  {z, link({last}, std::nullopt, true)}};

    std::unordered_set<Uuid> mixed = selection;
    // A single translation id among the originals is enough to refuse the whole selection, unlike
    // the unknown id already in it.
    mixed.insert(x);
    EXPECT_FALSE(E::mergeCues(mixed, original, companion)) << "both tracks";
    EXPECT_EQ(original.cues.size(), 24u);

    ASSERT_TRUE(E::mergeCues(selection, original, companion));
    // The merged cue takes the place of its first part, straight after c0, and its text follows
    // document order whatever order the set gives.
    kept.insert(kept.begin() + 1, "c1 c3 c5 c7 c9 c11 c13 c15 c17 c19 c21");
    EXPECT_EQ(texts(original), kept);
    EXPECT_EQ(original.cues[1].id, survivor);
    EXPECT_DOUBLE_EQ(original.cues[1].start, 1);
    // The last selected cue, c21, ends at 22, so the merged cue spans the kept cues between as
    // well.
    EXPECT_DOUBLE_EQ(original.cues[1].end, 22);
    // 24 cues less the 11 selected, plus the merged one, leave 14.
    EXPECT_EQ(indexes(original).back(), 14);
    // Rewriting {c5, c4, c21, c1} gives survivor, c4, survivor, survivor. Repeats go and the first
    // occurrence keeps its place, so the survivor comes before c4.
    EXPECT_EQ(companion.translationLinks.at(x), (link({survivor, untouched}, "s")));
    EXPECT_EQ(companion.translationLinks.at(y), (link({untouched}, "u")));
    EXPECT_EQ(companion.translationLinks.at(z), (link({survivor}, std::nullopt, true)));
}

TEST(SubtitleCueMerge, TranslationsMergeTheirLinks) {
    SubtitleDocumentModel original = document({cue(0, 1, "A"), cue(1, 2, "B")});
    const Uuid a = original.cues[0].id, b = original.cues[1].id;
    SubtitleCompanion companion;
    companion.translation = document({cue(0, 1, "x"), cue(1, 2, "y"), cue(2, 3, "z")});
    const Uuid x = companion.translation->cues[0].id, y = companion.translation->cues[1].id,
               z = companion.translation->cues[2].id;
    // The two links share source a, and just one of them has a recorded text.
    companion.translationLinks = {{x, link({a}, "A")}, {y, link({a, b}, std::nullopt, false, true)}};
    ASSERT_TRUE(E::mergeCues({x, y}, original, companion));
    EXPECT_EQ(companion.translationLinks.size(), 1u);
    // The sources are united without repeating a. The recorded text is dropped, the first flag is
    // set by the merge, and the second, which was set on y's link alone, is kept.
    EXPECT_EQ(companion.translationLinks.at(x), (link({a, b}, std::nullopt, true, true, false)));
    EXPECT_EQ(texts(*companion.translation), (std::vector<std::string>{"x y", "z"}));

    // Without any link among them the survivor stays unlinked.
    companion.translationLinks.clear();
    // Merging does not invent a link: an entry made here would claim a source that neither cue
    // had.
    ASSERT_TRUE(E::mergeCues({x, z}, original, companion));
    EXPECT_TRUE(companion.translationLinks.empty());
}

TEST(SubtitleCueMerge, WordsOfMergedCuesAreTimedFromTheNewStart) {
    // Both cues hold words timed from their own starts, 1 and 3, so the second cue's words have to
    // be moved in the text and in time.
    SubtitleDocumentModel original = document({cue(1, 2, "ab", std::vector<SubtitleCueWord>{{0, 2, 0.0, 0.5}}),
                                               cue(3, 4, "cd", std::vector<SubtitleCueWord>{{0, 2, 0.25, 0.75}})});
    SubtitleCompanion companion;
    ASSERT_TRUE(E::mergeCues({original.cues[0].id, original.cues[1].id}, original, companion));
    // An assertion and not an expectation, because the lines below dereference the optional.
    ASSERT_TRUE(original.cues[0].words);
    ASSERT_EQ(original.cues[0].words->size(), 2u);
    // In the joined text "ab cd" the second word follows two characters and the space, hence
    // location 3.
    EXPECT_EQ((*original.cues[0].words)[1].location, 3);
    // The word was at 3 + 0.25 = 3.25 on the timeline; counted from the merged cue's start at 1
    // that is 2.25.
    EXPECT_DOUBLE_EQ((*original.cues[0].words)[1].start, 2.25);
}

}  // namespace
}  // namespace tavlen
