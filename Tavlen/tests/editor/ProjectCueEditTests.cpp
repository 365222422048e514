// Subtitle cues trimmed, dragged and deleted through the project, as the timeline's blocks,
// the delete key and the AI tools do it: word timings, time order, numbering and the
// translation companion come out as the shared cue edits leave them.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;
using TrimKind = TimelineTrim::Kind;

namespace {

// The cue carries no word timings. The tests find cues again by id, so they keep the returned
// object: its copies share that id.
SubtitleCue cueAt(double start, double end, std::string text = "line") {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Two words, "one two", at 0.5–1 s and 1–2 s after the cue's start.
SubtitleCue spokenCue(double start, double end) {
    SubtitleCue c = cueAt(start, end, "one two");
    // Each word gives its character offset and length in the text, then its start and end relative
    // to the cue. "two" sits at offset 4 with length 3, so a change to the text needs new numbers
    // here.
    c.words = std::vector<SubtitleCueWord>{{0, 3, 0.5, 1}, {4, 3, 1, 2}};
    return c;
}

// Word times are stored relative to the cue, so adding the cue's start gives timeline seconds: a
// cue at 10 with a word at 0.5 gives 10.5. A cue without words gives an empty list, so check the
// size before indexing.
std::vector<double> absoluteWordStarts(const SubtitleCue& c) {
    std::vector<double> out;
    if (c.words)
        for (const SubtitleCueWord& w : *c.words) out.push_back(c.start + w.start);
    return out;
}

class ProjectCueEdits : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        project = quietProject();
        // The tests expect exact times such as 10.25, which a snap to a nearby edge would shift.
        project->setSnappingEnabled(false);
        project->setPixelsPerSecond(100);
    }
    void TearDown() override {
        // The project is destroyed with the fixture right after this, so queued work and a running
        // rebuild get to finish first.
        waitUntil([&] { return project->pendingWork() == 0 && !project->isRebuilding(); });
    }

    // The original cues and, when given, a translation whose cues link to the first original.
    void start(std::vector<SubtitleCue> original, std::vector<SubtitleCue> translation = {}) {
        // The current state is copied and only its subtitle parts are replaced. Without a
        // translation, a companion already in the project stays as it is.
        TimelineState s = project->state();
        SubtitleDocumentModel doc(original);
        doc.reindex();
        s.subtitle = doc;
        if (!translation.empty()) {
            SubtitleCompanion companion;
            SubtitleDocumentModel translated(translation);
            translated.reindex();
            companion.translation = translated;
            for (const SubtitleCue& t : translation) {
                // Indexing creates the link under the translated cue's id. Every link points to
                // the first original cue, so a translation needs at least one original.
                TranslationLink& link = companion.translationLinks[t.id];
                link.sourceIDs = {original.front().id};
                link.sourceText = original.front().text;
            }
            s.subtitleCompanion = companion;
        }
        project->setState(std::move(s));
        // Loading the cues must not count as an undo step, so that the first undo in a test takes
        // back the edit under test.
        project->removeAllUndoActions();
    }

    const SubtitleDocumentModel& original() const { return *project->state().subtitle; }
    const SubtitleDocumentModel& translation() const { return *project->state().subtitleCompanion->translation; }
    // A missing link makes at() throw, so a lost link fails the test instead of passing as "not
    // retimed".
    bool timeEdited(const platform::Uuid& id) const {
        return project->state().subtitleCompanion->translationLinks.at(id).timeEdited;
    }
    // The amount is in seconds and a positive one moves the chosen edge later, whether leading or
    // trailing. The live trim has to be ended with true before the tests look at the result or
    // undo it.
    void trim(const platform::Uuid& id, bool leading, double by) {
        project->liveTrim({id, TrimKind::cue}, leading, by);
        project->endLiveEdit(true);
    }
    // The amount is in seconds. ASSERT_TRUE needs a void function and leaves only this helper, so
    // after a missing plan the calling test still runs on to its own checks.
    void drag(const platform::Uuid& id, double by) {
        const std::optional<ClipDragPlan> plan = project->cueDragPlan(id);
        ASSERT_TRUE(plan);
        project->applyDrag(*plan, plan->resolve(by, 100), std::nullopt);
    }

    std::unique_ptr<VideoEditProject> project;
};

}  // namespace

// MARK: - Trims

TEST_F(ProjectCueEdits, TrimmingACueKeepsItsWordsWhereTheyAreSpoken) {
    struct Case {
        const char* name;
        bool leading;
        double by;
        double start, end;
    };
    // The word offsets must change against the start: 10.25 needs 0.25 and 0.75, while 9 needs 1.5
    // and 2. Cutting the end to 13 leaves them alone, since the last word ends at 12. No case cuts
    // into a word.
    const Case cases[] = {
        {"start later", true, 0.25, 10.25, 14},
        {"start earlier", true, -1, 9, 14},
        {"end earlier", false, -1, 10, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a fresh cue, so no trim builds on the one before.
        const SubtitleCue spoken = spokenCue(10, 14);
        start({spoken});
        trim(spoken.id, c.leading, c.by);
        const SubtitleCue& after = original().cues[0];
        EXPECT_DOUBLE_EQ(after.start, c.start);
        EXPECT_DOUBLE_EQ(after.end, c.end);
        // The highlight of each word comes at the moment the word is heard: 10.5 s and 11 s.
        const std::vector<double> heard = absoluteWordStarts(after);
        ASSERT_EQ(heard.size(), 2u);
        // The offset is recalculated and then added back to the start, so a tiny rounding
        // difference is allowed.
        EXPECT_NEAR(heard[0], 10.5, 1e-9);
        EXPECT_NEAR(heard[1], 11, 1e-9);
    }
}

TEST_F(ProjectCueEdits, TrimmingAStartPastTheNextCueReordersAndRenumbersTheTrack) {
    const SubtitleCue a = cueAt(1, 6, "a"), b = cueAt(2, 3, "b"), c = cueAt(4, 5, "c");
    start({a, b, c});
    // Only the start moves, so a runs from 4.5 to 6. Sorted by start, the order becomes b at 2, c
    // at 4 and a at 4.5.
    trim(a.id, true, 3.5);  // a now starts at 4.5, after c
    const auto& cues = original().cues;
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].id, b.id);
    EXPECT_EQ(cues[1].id, c.id);
    EXPECT_EQ(cues[2].id, a.id);
    for (std::size_t i = 0; i < cues.size(); ++i) EXPECT_EQ(cues[i].index, static_cast<std::int64_t>(i + 1));
    ASSERT_TRUE(project->canUndo());
    project->undo();
    // The track is fetched again because the undo changes the state that the earlier reference was
    // taken from.
    EXPECT_EQ(original().cues[0].id, a.id);
}

TEST_F(ProjectCueEdits, TrimmingATranslationCueMarksItsLinkAsRetimed) {
    // Both translated cues link to the same source, so the checks below show that the mark belongs
    // to the one trimmed cue and not to everything translated from that source.
    const SubtitleCue source = cueAt(0, 4, "hello"), translated = cueAt(0, 4, "hallo"), other = cueAt(5, 6, "tschüss");
    start({source}, {translated, other});
    trim(translated.id, false, -1);
    EXPECT_DOUBLE_EQ(translation().cues[0].end, 3);
    EXPECT_TRUE(timeEdited(translated.id));
    EXPECT_FALSE(timeEdited(other.id));
    EXPECT_DOUBLE_EQ(original().cues[0].end, 4) << "the original does not follow";
}

// MARK: - Drags

TEST_F(ProjectCueEdits, DraggingACueMovesItsWordsWithItAndKeepsTheTrackInOrder) {
    const SubtitleCue spoken = spokenCue(1, 3), later = cueAt(4, 5, "later");
    start({spoken, later});
    // Five seconds take the cue from 1–3 to 6–8, past the later one at 4, which forces a new
    // order.
    drag(spoken.id, 5);
    const auto& cues = original().cues;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].id, later.id);
    EXPECT_EQ(cues[1].id, spoken.id);
    EXPECT_EQ(cues[0].index, 1);
    EXPECT_EQ(cues[1].index, 2);
    EXPECT_DOUBLE_EQ(cues[1].start, 6);
    EXPECT_DOUBLE_EQ(cues[1].end, 8);
    // Word times are relative to the cue, so a move must leave them untouched, whereas trimming
    // the start has to rewrite them.
    EXPECT_EQ(cues[1].words, spoken.words) << "the words travel with the cue";
    EXPECT_EQ(absoluteWordStarts(cues[1]), (std::vector<double>{6.5, 7}));
}

TEST_F(ProjectCueEdits, DraggingATranslationCueMarksItsLinkAndStopsAtZero) {
    const SubtitleCue source = cueAt(0, 4, "hello"), translated = cueAt(1, 3, "hallo"), other = cueAt(5, 6, "tschüss");
    start({source}, {translated, other});
    // The full move would put the start at -2. It is held to one second, so 1–3 becomes 0–2
    // instead of being cut short at zero.
    drag(translated.id, -3);
    EXPECT_DOUBLE_EQ(translation().cues[0].start, 0);
    EXPECT_DOUBLE_EQ(translation().cues[0].end, 2) << "the cue keeps its length";
    EXPECT_TRUE(timeEdited(translated.id));
    EXPECT_FALSE(timeEdited(other.id));
}

// MARK: - Delete

TEST_F(ProjectCueEdits, DeletingSelectedCuesRenumbersTheRest) {
    const SubtitleCue a = cueAt(1, 2, "a"), b = cueAt(3, 4, "b"), c = cueAt(5, 6, "c");
    start({a, b, c});
    project->selectSubtitleCues({a.id});
    project->deleteSelection();
    const auto& cues = original().cues;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].id, b.id);
    EXPECT_EQ(cues[0].index, 1);
    EXPECT_EQ(cues[1].index, 2);
    // The deleted cue's id must leave the selection too, or a later command would act on a cue
    // that no longer exists.
    EXPECT_TRUE(project->selection().subtitleCueIDs.empty());
}

TEST_F(ProjectCueEdits, DeletingEveryTranslatedCueLeavesNoTranslationToSave) {
    const SubtitleCue source = cueAt(0, 4, "hello"), first = cueAt(0, 2, "hal"), second = cueAt(2, 4, "lo");
    start({source}, {first, second});
    project->selectSubtitleCues({first.id, second.id});
    project->deleteSelection();
    const TimelineState& s = project->state();
    // Deleting translated cues must not touch the original they were made from.
    ASSERT_EQ(s.subtitle->cues.size(), 1u);
    // Nothing else was kept for the translation, so the whole companion goes.
    EXPECT_FALSE(s.subtitleCompanion) << s.subtitleCompanion->toJson().dump();

    // With a language chosen the companion stays, but without an empty translated document.
    start({source}, {first, second});
    // This works on a copy, and the project sees the language only once setState puts the whole
    // state back.
    TimelineState withLanguage = project->state();
    withLanguage.subtitleCompanion->targetLanguage = "de";
    project->setState(withLanguage);
    project->selectSubtitleCues({first.id, second.id});
    project->deleteSelection();
    ASSERT_TRUE(project->state().subtitleCompanion);
    // The translation must be absent, not a document with no cues, so that the saved JSON has no
    // such key. The links go as well, since their cues are gone.
    EXPECT_FALSE(project->state().subtitleCompanion->translation);
    EXPECT_FALSE(project->state().subtitleCompanion->toJson().contains("translation"));
    EXPECT_TRUE(project->state().subtitleCompanion->translationLinks.empty());
}
