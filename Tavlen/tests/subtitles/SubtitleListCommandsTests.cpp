// The subtitle list's header: which commands are offered and enabled for which selection and
// which hidden tracks, and what add, delete, split, merge, the eyes, the placement reset, the
// generator and close do; and the empty state's two buttons.
#include "Tavlen/tests/subtitles/SubtitlePanelFixture.h"

#include "model/timeline/EditSelection.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <fstream>

namespace tavlen::testing {
namespace {

using Commands = SubtitlePanelFixture;

// The enabled state of the header's four list buttons as one value, so a case compares a whole
// combination at once and a failure shows all four buttons rather than the first that differs.
struct Enabled {
    // The order matters, because the cases fill this by position: {true, true, false, true} reads
    // as add, delete and merge enabled, split disabled.
    bool add, del, split, merge;
    friend bool operator==(const Enabled&, const Enabled&) = default;
};
// GoogleTest picks this up to print a failed comparison. Bools print as 0 or 1, so a value reads
// like "add 1 delete 1 split 0 merge 1".
std::ostream& operator<<(std::ostream& os, const Enabled& e) {
    return os << "add " << e.add << " delete " << e.del << " split " << e.split << " merge " << e.merge;
}

TEST_F(Commands, EnabledByTheSelectionAndTheShownTracks) {
    lines({{1, 2, "one"}, {3, 4, "two"}}, {{1, 2, "uno"}, {3, 4, "dos"}});
    makePanel();
    // This id belongs to no clip the test adds. The cases only need a clip id to be present in the
    // selection.
    const platform::Uuid clip = platform::Uuid::random();
    struct Case {
        const char* name;
        bool originalHidden, translationHidden;
        std::function<EditSelection()> selection;
        Enabled expected;
        bool warning;
    };
    // Takes the ids now and returns a function that builds the selection later, when its case
    // runs. The ids are copied into that function, so they must still name the same lines after
    // start() has changed the hidden flags.
    auto cues = [](std::set<platform::Uuid> ids, std::set<platform::Uuid> clips = {}) {
        return [ids, clips] {
            EditSelection s;
            s.subtitleCueIDs = ids;
            s.clipIDs = clips;
            return s;
        };
    };
    // Split wants exactly one selected item and merge two lines of the same track, so a line plus
    // a clip leaves only add and delete. Add depends on the track it would write to: with the
    // original hidden it is off for an empty selection, yet on when a translated line is selected.
    // Delete still works on the lines of one hidden track, and goes off when both are hidden, the
    // one case that shows the warning.
    const std::vector<Case> cases = {
        {"nothing selected", false, false, cues({}), {true, false, false, false}, false},
        {"one original line", false, false, cues({original(0).id}), {true, true, true, false}, false},
        {"two original lines", false, false, cues({original(0).id, original(1).id}), {true, true, false, true}, false},
        {"a line of each track", false, false, cues({original(0).id, translated(0).id}), {true, true, false, false}, false},
        {"one clip", false, false, cues({}, {clip}), {true, false, false, false}, false},
        {"a line and a clip", false, false, cues({original(0).id}, {clip}), {true, true, false, false}, false},
        {"original hidden, nothing selected", true, false, cues({}), {false, false, false, false}, false},
        {"original hidden, a translated line", true, false, cues({translated(0).id}), {true, true, true, false}, false},
        {"two translated lines, translation hidden", false, true, cues({translated(0).id, translated(1).id}),
         {false, true, false, false}, false},
        {"both hidden", true, true, cues({original(0).id}), {false, false, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are assigned in every case, also when false, so a track hidden by the
        // previous case does not stay hidden.
        start([&](TimelineState& s) {
            s.subtitleHidden = c.originalHidden;
            s.translationHidden = c.translationHidden;
        });
        project->setSelection(c.selection());
        // Brings the buttons up to date with the flags and selection just set, before they are
        // read.
        header().refresh();
        const Enabled shown{header().addButton()->isEnabled(), header().deleteButton()->isEnabled(),
                            header().splitButton()->isEnabled(), header().mergeButton()->isEnabled()};
        EXPECT_EQ(shown, c.expected);
        // isVisibleTo asks whether the label would show if the panel did, so the answer does not
        // depend on the panel being on screen.
        EXPECT_EQ(header().warning()->isVisibleTo(panel.get()), c.warning);
        // The eyes stay usable whatever is hidden.
        EXPECT_TRUE(header().originalEye()->isEnabled());
        EXPECT_TRUE(header().translationEye()->isEnabled());
    }
}

TEST_F(Commands, AddPutsAnEmptyTwoSecondLineAtThePlayheadOnTheSelectedTrack) {
    lines({{1, 2, "one"}, {6, 7, "six"}}, {{1, 2, "uno"}});
    makePanel();
    struct Case {
        const char* name;
        std::set<platform::Uuid> selected;
        SubtitleTrack expected;
    };
    // The translation gets the new line only when the selection is a translated line alone. An
    // empty or mixed selection falls back to the original.
    const std::vector<Case> cases = {
        {"nothing selected", {}, SubtitleTrack::original},
        {"a translated line", {translated(0).id}, SubtitleTrack::translation},
        {"lines of both tracks", {original(0).id, translated(0).id}, SubtitleTrack::original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3.25 lies between the lines at 1 to 2 and 6 to 7, and the new line's end at 5.25 still
        // comes before 6, so two full seconds fit.
        project->clock().seek(3.25);
        project->setSelection([&] {
            EditSelection s;
            s.subtitleCueIDs = c.selected;
            return s;
        }());
        // Counts the lines of both tracks, so the check holds whichever track receives the new
        // one.
        const std::size_t before = project->state().allSubtitleCues().size();
        header().addButton()->click();
        ASSERT_EQ(project->state().allSubtitleCues().size(), before + 1);
        // Adding also selects the new line and nothing else, which is how the test learns its id.
        ASSERT_EQ(project->selection().subtitleCueIDs.size(), 1u);
        const platform::Uuid added = *project->selection().subtitleCueIDs.begin();
        const SubtitleCue* cue = project->state().subtitleCue(added);
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->text, "");
        EXPECT_DOUBLE_EQ(cue->start, 3.25);
        EXPECT_DOUBLE_EQ(cue->end, 5.25);
        // Looks up which track owns the id. Without a companion an empty one stands in, since the
        // lookup needs both documents.
        const auto track = SubtitleTrackEditing::track(added, *project->state().subtitle,
                                                       project->state().subtitleCompanion.value_or(SubtitleCompanion{}));
        EXPECT_EQ(track, c.expected);
        EXPECT_EQ(project->undoActionName(), "Edit Timeline");
        // Its row takes the keys once the list has built it.
        ASSERT_TRUE(waitUntil([&] { return panel->focusedCueID() == added; }));
        ASSERT_TRUE(row(added));
        // Takes the line out again, so each case starts from the same three lines. The cue pointer
        // is not used past this point.
        project->undo();
        EXPECT_FALSE(project->state().subtitleCue(added));
    }
}

TEST_F(Commands, WriteOneLineStartsATrackByHandUnlessItsEmptyTrackIsHidden) {
    makePanel();
    EXPECT_FALSE(panel->showsList());
    // The reference is used again after the list has replaced the empty state, so the panel has to
    // keep this object alive across the switch.
    SubtitleListEmptyState& empty = *panel->emptyState();
    EXPECT_TRUE(empty.writeLineButton()->isEnabled());
    project->clock().seek(4);
    empty.writeLineButton()->click();
    ASSERT_TRUE(project->state().subtitle);
    EXPECT_EQ(project->state().subtitle->title, "Untitled");
    EXPECT_EQ(project->state().subtitle->format, SubtitleFormat::srt);
    ASSERT_EQ(project->state().subtitle->cues.size(), 1u);
    EXPECT_DOUBLE_EQ(original(0).start, 4);
    EXPECT_DOUBLE_EQ(original(0).end, 6);
    EXPECT_TRUE(panel->showsList());
    // Creating the track and its first line is a single undo step, so one undo takes back both.
    EXPECT_EQ(undoSteps(), 1);

    // Clears the lines but keeps the track. The list gives way to the empty state because there
    // are no lines, even though a subtitle document still exists.
    start([](TimelineState& s) {
        s.subtitle.edit().cues.clear();
        s.subtitleHidden = true;
    });
    EXPECT_FALSE(panel->showsList());
    EXPECT_FALSE(empty.writeLineButton()->isEnabled()) << "an empty hidden track";
}

TEST_F(Commands, SplitAtThePlayheadInsideTheLineElseInItsMiddle) {
    lines({{2, 6, "a line to split"}});
    makePanel();
    struct Case {
        const char* name;
        double playhead, expectedSplit;
    };
    // Only a playhead strictly inside the line is used: 3 splits 2 to 6 at 3. At 2 or 6 one part
    // would have no length, so those fall back to the middle, (2 + 6) / 2 = 4, as does 9.
    for (const Case& c : std::vector<Case>{{"inside", 3, 3}, {"on its start", 2, 4}, {"on its end", 6, 4}, {"outside", 9, 4}}) {
        SCOPED_TRACE(c.name);
        // Split needs exactly one selected line, so the selection is made anew for each case
        // instead of relying on what the last split and undo left.
        project->selectSubtitleCues({original(0).id});
        project->clock().seek(c.playhead);
        header().splitButton()->click();
        ASSERT_EQ(project->state().subtitle->cues.size(), 2u);
        // The first part ends exactly where the second starts, with no gap or overlap.
        EXPECT_DOUBLE_EQ(original(0).end, c.expectedSplit);
        EXPECT_DOUBLE_EQ(original(1).start, c.expectedSplit);
        EXPECT_EQ(original(0).text, "a line to split") << "the first part keeps the text";
        EXPECT_EQ(original(1).text, "");
        project->undo();
        ASSERT_EQ(project->state().subtitle->cues.size(), 1u);
    }
}

TEST_F(Commands, MergeJoinsLinesOfOneTrackAndDeleteRemovesEverySelectedLine) {
    lines({{1, 2, "one"}, {2, 3, "two"}, {5, 6, "five"}}, {{1, 2, "uno"}});
    makePanel();
    project->selectSubtitleCues({original(0).id, original(1).id});
    header().mergeButton()->click();
    ASSERT_EQ(project->state().subtitle->cues.size(), 2u);
    // The merged line runs from the first start to the last end: 1 to 2 and 2 to 3 become 1 to 3.
    EXPECT_DOUBLE_EQ(original(0).start, 1);
    EXPECT_DOUBLE_EQ(original(0).end, 3);
    EXPECT_EQ(undoSteps(), 1);

    // Lines of a hidden track are deleted with the others; a selected clip stays.
    project->toggleTranslationHidden();
    EditSelection s;
    // Indexes have moved since the merge: original(1) is now the line at 5 to 6, and original(0)
    // the merged one, which is left unselected and survives.
    s.subtitleCueIDs = {original(1).id, translated(0).id};
    project->setSelection(s);
    header().deleteButton()->click();
    EXPECT_EQ(project->state().subtitle->cues.size(), 1u);
    // Its last line gone, the translated track goes with it.
    EXPECT_FALSE(project->state().subtitleCompanion && project->state().subtitleCompanion->translation);
}

TEST_F(Commands, TheTranslationsSwitchesShowOnlyWithATranslationAndTheResetOnlyWhenPlaced) {
    lines({{1, 2, "one"}});
    makePanel();
    EXPECT_FALSE(header().translationEye()->isVisibleTo(panel.get()));
    EXPECT_FALSE(header().resetPlacement()->isVisibleTo(panel.get()));
    header().originalEye()->click();
    EXPECT_TRUE(project->state().subtitleHidden);
    EXPECT_EQ(header().originalEye()->property("symbol").toString(), "eye.slash");

    // Gives the project a translation while the panel is already built, so the header has to show
    // the second eye without being made again.
    lines({{1, 2, "one"}}, {{1, 2, "uno"}});
    EXPECT_TRUE(header().translationEye()->isVisibleTo(panel.get()));
    EXPECT_FALSE(header().resetPlacement()->isEnabled());
    header().translationEye()->click();
    EXPECT_TRUE(project->state().translationHidden);
    EXPECT_EQ(header().translationEye()->property("symbol").toString(), "character.bubble.fill");
    // Having a layout at all is what enables the reset. Resetting clears it to no value instead of
    // writing a default one.
    start([](TimelineState& s) { s.translationLayout = SubtitleLayout{10, 10, 300, 1.0}; });
    EXPECT_TRUE(header().resetPlacement()->isEnabled());
    header().resetPlacement()->click();
    EXPECT_FALSE(project->state().translationLayout);
    EXPECT_FALSE(header().resetPlacement()->isEnabled());
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(Commands, TheTitleCountsBothTracksAndItsButtonsOpenTheGeneratorAndClose) {
    lines({{1, 2, "one"}, {3, 4, "two"}}, {{1, 2, "uno"}});
    // Switched on first, so that the close button has something to switch off at the end.
    project->setShowsSubtitleList(true);
    makePanel();
    // Two original lines and one translated line make three.
    EXPECT_EQ(header().countLabel()->text(), "3 lines");
    header().generatorButton()->click();
    EXPECT_EQ(generatorOpened, 1);
    header().closeButton()->click();
    EXPECT_FALSE(project->showsSubtitleList());
}

TEST_F(Commands, AddSubtitleFileLoadsTheChosenFileAsTheOriginalTrack) {
    TempFolder tmp;
    const auto file = tmp.path() / "talk.srt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the panel reads it.
    std::ofstream(file) << "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n";
    // The answer to the file dialog has to be queued before the click that asks for it.
    panels->openAnswers.push_back(file);
    makePanel();
    panel->emptyState()->addFileButton()->click();
    // The click may return before the file is loaded, so the test waits first for the track in the
    // project and then for the panel to switch to its list.
    ASSERT_TRUE(waitUntil([&] { return project->state().subtitle.has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return panel->showsList(); }));
    EXPECT_EQ(panel->list()->entries().size(), 2u);
    EXPECT_EQ(original(1).text, "Again");
}

}  // namespace
}  // namespace tavlen::testing
