// Retiming cues with the shared edits: a cue's new times, its place in the track and the
// translation's bookkeeping.
#include "core/tracks/SubtitleTrackEditing.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Json = nlohmann::ordered_json;

SubtitleCue cueAt(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

std::vector<std::string> texts(const SubtitleDocumentModel& d) {
    std::vector<std::string> out;
    for (const SubtitleCue& c : d.cues) out.push_back(c.text);
    return out;
}

std::vector<std::int64_t> indexes(const SubtitleDocumentModel& d) {
    std::vector<std::int64_t> out;
    for (const SubtitleCue& c : d.cues) out.push_back(c.index);
    return out;
}

}  // namespace

// A cue given a new time is placed by its start, and the track is renumbered from 1. In the tie, x
// moves to 5, where c already starts; x stood before c, so it stays before it, as in a stable
// sort.
TEST(SubtitleRetime, SetTimeMovesACueToItsPlaceInTime) {
    struct Case {
        const char* name;
        double start;
        std::vector<std::string> order;
    };
    // The cue "x" sits between cues at 3 and 4; another cue also starts at 5.
    const Case cases[] = {
        {"after the cue at 4", 4.5, {"a", "b", "x", "c"}},
        {"a tie keeps the earlier order", 5, {"a", "b", "x", "c"}},
        {"to the front", 1, {"x", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleDocumentModel d({cueAt(3, 3.5, "a"), cueAt(3.6, 3.9, "x"), cueAt(4, 4.5, "b"), cueAt(5, 6, "c")});
        d.reindex();
        SubtitleCompanion none;
        SubtitleTrackEditing::setTime(d.cues[1].id, c.start, c.start + 0.3, d, none);
        EXPECT_EQ(texts(d), c.order);
        EXPECT_EQ(indexes(d), (std::vector<std::int64_t>{1, 2, 3, 4}));
        EXPECT_FALSE(none.translation) << "the translation does not follow";
    }
}

// Word starts are stored relative to their cue. When the length stays the same, the words travel
// with the cue: 10 to 14 becoming 12 to 16 keeps 0.5 and 1. When the length changes, they stay at
// their absolute times, here 10.5 and 11, so a new start of 10.5 turns the offsets into 0 and 0.5.
TEST(SubtitleRetime, SetTimeKeepsWordsWhereTheyAreHeard) {
    struct Case {
        const char* name;
        double start, end;
        std::vector<double> wordStarts;  // relative to the new start
    };
    const Case cases[] = {
        {"moved whole", 12, 16, {0.5, 1}},
        {"shortened at the front", 10.5, 14, {0, 0.5}},
        {"lengthened at the end", 10, 15, {0.5, 1}},
        {"stored as given, end before start", 11, 9, {-0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleCue spoken = cueAt(10, 14, "one two");
        // Each word begins with its position and length in the text, so "two" is at 4 with length
        // 3, followed by its start within the cue. The text and these positions have to be changed
        // together.
        spoken.words = std::vector<SubtitleCueWord>{{0, 3, 0.5, 1}, {4, 3, 1, 2}};
        SubtitleDocumentModel d({spoken});
        SubtitleCompanion none;
        SubtitleTrackEditing::setTime(spoken.id, c.start, c.end, d, none);
        // Times are stored unchecked, even an end of 9 before a start of 11. The length has then
        // changed, so the word heard at 10.5 gets the negative offset -0.5.
        EXPECT_DOUBLE_EQ(d.cues[0].start, c.start);
        EXPECT_DOUBLE_EQ(d.cues[0].end, c.end);
        ASSERT_TRUE(d.cues[0].words);
        EXPECT_DOUBLE_EQ((*d.cues[0].words)[0].start, c.wordStarts[0]);
        EXPECT_DOUBLE_EQ((*d.cues[0].words)[1].start, c.wordStarts[1]);
    }
}

TEST(SubtitleRetime, ATranslationCueIsMarkedRetimedOnlyWhenItsTimesChange) {
    SubtitleDocumentModel original({cueAt(0, 2, "hello")});
    SubtitleCompanion companion;
    companion.translation = SubtitleDocumentModel({cueAt(0, 2, "hallo"), cueAt(3, 4, "welt")});
    const platform::Uuid hallo = companion.translation->cues[0].id;
    const platform::Uuid welt = companion.translation->cues[1].id;
    for (const platform::Uuid& id : {hallo, welt}) {
        companion.translationLinks[id].sourceIDs = {original.cues[0].id};
        companion.translationLinks[id].sourceText = "hello";
    }
    // Looking up with at throws if a link is missing, where [] would quietly add a fresh one and
    // hide its loss.
    auto retimed = [&](const platform::Uuid& id) { return companion.translationLinks.at(id).timeEdited; };
    SubtitleTrackEditing::setTime(hallo, 0, 2, original, companion);
    EXPECT_FALSE(retimed(hallo)) << "the same times";
    SubtitleTrackEditing::setTime(hallo, 0, 2.5, original, companion);
    EXPECT_TRUE(retimed(hallo));
    EXPECT_FALSE(retimed(welt));
    EXPECT_DOUBLE_EQ(original.cues[0].end, 2) << "the original does not follow";

    // A drag moves whole cues, keeping their lengths and words, and never before 0.
    companion.translationLinks.at(hallo).timeEdited = false;
    // One call takes ids from both tracks. "hallo" keeps its length of 2.5 and runs from 5 to 7.5,
    // which puts it behind "welt" at 3, so the checks below find it at index 1. The original is
    // given the start it already has.
    SubtitleTrackEditing::setStarts({{hallo, 5}, {original.cues[0].id, 0}}, original, companion);
    EXPECT_EQ(texts(*companion.translation), (std::vector<std::string>{"welt", "hallo"}));
    EXPECT_EQ(indexes(*companion.translation), (std::vector<std::int64_t>{1, 2}));
    EXPECT_DOUBLE_EQ(companion.translation->cues[1].start, 5);
    EXPECT_DOUBLE_EQ(companion.translation->cues[1].end, 7.5);
    EXPECT_TRUE(retimed(hallo));
    EXPECT_FALSE(retimed(welt));
    EXPECT_DOUBLE_EQ(original.cues[0].start, 0) << "unmoved";
    // The start is raised to 0 and the length of 1 is kept, so the cue ends at 1. Being earlier
    // than "hallo" at 5, it remains first.
    SubtitleTrackEditing::setStarts({{welt, -3}}, original, companion);
    EXPECT_DOUBLE_EQ(companion.translation->cues[0].start, 0);
    EXPECT_DOUBLE_EQ(companion.translation->cues[0].end, 1);
    EXPECT_TRUE(retimed(welt));

    // Unknown ids change nothing.
    const SubtitleDocumentModel before = original;
    // The companion is compared as well, because an unknown id must not add a link or mark an
    // existing one as retimed.
    const SubtitleCompanion kept = companion;
    SubtitleTrackEditing::setTime(platform::Uuid::random(), 1, 2, original, companion);
    SubtitleTrackEditing::setStarts({{platform::Uuid::random(), 1}}, original, companion);
    EXPECT_EQ(original, before);
    EXPECT_EQ(companion, kept);
}

}  // namespace tavlen
