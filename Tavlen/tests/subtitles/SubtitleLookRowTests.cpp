// The subtitle look row: the spoken-word highlight switch and colour, and the way back to the
// Burn In page's style, each an undoable edit of the project.
#include "Tavlen/subtitles/VideoEditSubtitleLookRow.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The word entry's 0 and 3 span the three letters of "one", and its 0 and 1 repeat the cue's
// times. Without it the cue stands for a line whose word timings are unknown.
SubtitleCue cue(bool withWords) {
    SubtitleCue c;
    c.start = 0;
    c.end = 1;
    c.text = "one";
    if (withWords) c.words = std::vector<SubtitleCueWord>{{0, 3, 0, 1}};
    return c;
}

// Each test calls start() before it touches the row, since SetUp() makes the project alone. The
// row is built on a reference to the project, so it is declared after it and goes first.
class LookRow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.settings = std::make_shared<InMemorySettingsStore>();
        // The engine lookup answers with nothing, so these tests need no video engine on the
        // machine.
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
    }

    // A second call in one test puts a fresh state in the same project and replaces the row. With
    // hideThem the one cue is listed as hidden, which leaves no visible cue with words.
    void start(bool withWords, bool hideThem = false) {
        TimelineState s;
        // Kept in a local because the hidden set below must hold the id of this very cue.
        const SubtitleCue c = cue(withWords);
        s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{c});
        if (hideThem) {
            SubtitleCompanion companion;
            companion.hiddenCueIDs.insert(c.id);
            s.subtitleCompanion = companion;
        }
        project->setState(s);
        // Forgets the setup, so a later undo or canUndo() speaks of the test's own edits alone.
        project->removeAllUndoActions();
        row = std::make_unique<VideoEditSubtitleLookRow>(*project);
        // isVisible() is false for a child of a window that isn't shown, so the visibility checks
        // need this.
        row->show();
    }

    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<VideoEditSubtitleLookRow> row;
};

TEST_F(LookRow, TheSwitchTurnsOnOnlyWhenSomeCueKnowsItsWords) {
    start(false);
    EXPECT_FALSE(row->highlightToggle()->isEnabled());
    EXPECT_FALSE(row->colorWell()->isVisible());

    // Turned on elsewhere: it can be turned off, not on again.
    project->setSubtitleHighlight(VideoEditSubtitleLookRow::defaultHighlight());
    // No cue has words here, so the highlight being on is what enables the switch. Once the click
    // turns it off, neither reason is left and the switch is disabled again.
    EXPECT_TRUE(row->highlightToggle()->isEnabled());
    EXPECT_TRUE(row->highlightToggle()->isChecked());
    row->highlightToggle()->click();
    EXPECT_FALSE(project->state().subtitleHighlight);
    EXPECT_FALSE(row->highlightToggle()->isEnabled());

    start(true, true);
    EXPECT_TRUE(row->highlightToggle()->isEnabled()) << "hidden cues with word timings count";
}

TEST_F(LookRow, TurningItOnGivesYellowAtOnePointOne) {
    start(true);
    row->highlightToggle()->click();
    ASSERT_TRUE(project->state().subtitleHighlight);
    EXPECT_EQ(project->state().subtitleHighlight->color, SubtitleColor::yellow);
    EXPECT_DOUBLE_EQ(project->state().subtitleHighlight->scale, 1.1);
    EXPECT_TRUE(row->colorWell()->isVisible());
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
    project->undo();
    EXPECT_FALSE(row->highlightToggle()->isChecked()) << "an undo shows in the row";
}

// The scale is held to 1.0 to 1.3 when a colour is picked: 1.5 comes down to 1.3, 0.8 goes up to
// 1.0, and 1.2 lies inside and stays.
TEST_F(LookRow, APickedColourKeepsTheScaleWithinItsRange) {
    struct Case {
        double stored, kept;
    };
    for (const Case c : {Case{1.5, 1.3}, Case{0.8, 1.0}, Case{1.2, 1.2}}) {
        start(true);
        TimelineState s = project->state();
        SubtitleWordHighlight h;
        h.color = SubtitleColor::yellow;
        h.scale = c.stored;  // as a file could hold it
        s.subtitleHighlight = h;
        project->setState(s);
        project->removeAllUndoActions();
        row->pickColor(SubtitleColor(0, 0.5, 1, 1));
        ASSERT_TRUE(project->state().subtitleHighlight);
        EXPECT_DOUBLE_EQ(project->state().subtitleHighlight->scale, c.kept) << c.stored;
        EXPECT_EQ(project->state().subtitleHighlight->color, SubtitleColor(0, 0.5, 1, 1));
        EXPECT_TRUE(project->canUndo());
        // The first pick has already settled both scale and colour, so with the history emptied a
        // repeat has nothing to change and must record no step.
        project->removeAllUndoActions();
        row->pickColor(SubtitleColor(0, 0.5, 1, 1));
        EXPECT_FALSE(project->canUndo()) << "the same colour again is no edit";
    }
    // A default QColor is invalid and has no channels to convert, hence the fixed fallback.
    EXPECT_EQ(InspectorColorWell::subtitleColor(QColor()), SubtitleColor::white) << "no sRGB form: white";
}

TEST_F(LookRow, TheProjectsOwnStyleCanBeLeft) {
    start(false);
    EXPECT_FALSE(row->ownStyleLine()->isVisible());
    project->mutate([](TimelineState& s) { s.projectSubtitleStyle = BurnInStyle::defaultStyle(); }, false);
    // With the style's arrival out of the history, the button's click is the one step that the
    // undo below can take back.
    project->removeAllUndoActions();
    EXPECT_TRUE(row->ownStyleLine()->isVisible());
    EXPECT_EQ(row->ownStyleNote()->text(), "This project has its own subtitle style.");
    row->useBurnInStyleButton()->click();
    EXPECT_FALSE(project->state().projectSubtitleStyle);
    EXPECT_FALSE(row->ownStyleLine()->isVisible());
    project->undo();
    EXPECT_TRUE(project->state().projectSubtitleStyle);
    EXPECT_TRUE(row->ownStyleLine()->isVisible());
    EXPECT_FALSE(project->canUndo()) << "one step";
}

}  // namespace
