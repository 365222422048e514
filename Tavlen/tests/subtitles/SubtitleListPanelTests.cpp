// The subtitle list panel: which lines it lists in which order, which of them are current as the
// clock moves or the pointer peeks, when it scrolls (following playback, revealing a selected
// line), and what choosing a row does.
#include "Tavlen/tests/subtitles/SubtitlePanelFixture.h"

#include "model/timeline/EditSelection.h"
#include "model/timeline/EditorPreference.h"

#include <QMouseEvent>

#include <QScrollBar>

namespace tavlen::testing {
namespace {

using Panel = SubtitlePanelFixture;

// Flattens the entries into texts tagged with their track, "o:" for original and "t:" for
// translation, so one comparison checks both order and track. It works from the state alone and
// needs no panel.
std::vector<std::string> entryTexts(const TimelineState& state) {
    std::vector<std::string> out;
    for (const auto& e : VideoEditSubtitlePanel::entries(state))
        out.push_back((e.track == SubtitleTrack::translation ? "t:" : "o:") + e.cue.text);
    return out;
}

TEST_F(Panel, ListsBothTracksByStartOriginalFirstOnEqualStarts) {
    // The sort looks only at the start: Z at 0.5 comes first, then the three lines at 1, then b at
    // 2. "a2" ends before "a" and still follows it.
    lines({{2, 3, "b"}, {1, 2, "a"}, {1, 1.5, "a2"}}, {{1, 2, "A"}, {0.5, 1, "Z"}});
    // Document order is kept for equal starts: "a" before "a2" as the document has them.
    EXPECT_EQ(entryTexts(project->state()), (std::vector<std::string>{"t:Z", "o:a", "o:a2", "t:A", "o:b"}));
    makePanel();
    EXPECT_TRUE(panel->showsList());
    EXPECT_EQ(panel->list()->entries().size(), 5u);
}

TEST_F(Panel, CurrentLinesFollowTheClockAndThePeekTime) {
    lines({{1, 3, "one"}, {2, 4, "two"}, {5, 6, "five"}}, {{1, 3, "uno"}, {2, 4, "dos"}});
    makePanel();
    PlayerClock& clock = project->clock();
    auto current = [&] { return panel->currentCueIDs(); };
    // A line is current from its start up to but not including its end. At 2.5 both the 1 to 3 and
    // the 2 to 4 lines qualify, in each track, which gives four.
    clock.seek(2.5);
    EXPECT_EQ(current(), (std::set<platform::Uuid>{original(0).id, original(1).id, translated(0).id, translated(1).id}));
    EXPECT_EQ(panel->firstCurrentCueID(), original(0).id) << "the first of them in list order";
    // The row carries its own copy of the flag, so this checks that the change reaches the built
    // row and not just the panel's set.
    EXPECT_TRUE(row(original(0).id)->inputs().isCurrent);
    clock.seek(3);  // the end of the first lines: no longer on screen
    EXPECT_EQ(current(), (std::set<platform::Uuid>{original(1).id, translated(1).id}));
    clock.seek(5);  // a line's start: on screen
    EXPECT_EQ(current(), std::set<platform::Uuid>{original(2).id});
    // Peeking follows the pointer and comes back to the playhead when it ends.
    clock.setPeekTime(1.5);
    EXPECT_EQ(current(), (std::set<platform::Uuid>{original(0).id, translated(0).id}));
    clock.endPeek();
    EXPECT_EQ(current(), std::set<platform::Uuid>{original(2).id});
    // A hidden line is listed and current too.
    project->selectSubtitleCues({original(2).id});
    // Hiding acts on the selection, so the line is selected first. The clock still stands at 5,
    // which keeps it current.
    project->toggleHiddenSelection();
    EXPECT_TRUE(row(original(2).id)->inputs().isHidden);
    EXPECT_EQ(current(), std::set<platform::Uuid>{original(2).id});
}

TEST_F(Panel, AnEditOfTheLinesRecomputesTheCurrentOnesAndOtherEditsDoNot) {
    lines({{1, 3, "one"}});
    makePanel();
    // The seek comes before the signal is connected, so the line becoming current here is not
    // counted.
    project->clock().seek(2);
    int changes = 0;
    QObject::connect(panel.get(), &VideoEditSubtitlePanel::currentCueIDsChanged, [&] { ++changes; });
    project->mutate([](TimelineState& s) { s.masterVolume = 0.5; }, false);
    EXPECT_EQ(changes, 0);
    // The deletion empties the set and the undo fills it again, which makes the two changes
    // expected below. The volume edit before them adds none.
    project->deleteSubtitleCues({original(0).id});
    EXPECT_TRUE(panel->currentCueIDs().empty());
    project->undo();
    EXPECT_EQ(panel->currentCueIDs().size(), 1u);
    EXPECT_EQ(changes, 2);
}

// Many lines, so that the list scrolls.
std::vector<SubtitlePanelFixture::Line> manyLines(int n) {
    std::vector<SubtitlePanelFixture::Line> out;
    for (int i = 0; i < n; ++i) out.push_back({i * 2.0, i * 2.0 + 1.5, "Line " + std::to_string(i + 1)});
    return out;
}

TEST_F(Panel, BuildsOnlyTheRowsInViewAndWritesATextWhoseRowScrollsAway) {
    lines(manyLines(400));
    makePanel(false, 400);
    // Loose bounds instead of an exact number, since row heights decide how many fit. What matters
    // is that far fewer than 400 rows exist.
    const std::size_t built = panel->list()->builtRows().size();
    EXPECT_GT(built, 3u);
    EXPECT_LT(built, 40u) << "a lazy list";
    VideoEditSubtitleCueRow* first = row(original(0).id);
    ASSERT_TRUE(first);
    // The typed text is held as a draft for this line. Scrolling its row out of view must put it
    // into the line itself, as one undo step, or the typing would be lost with the row.
    project->setSubtitleDraftText("Line 1 typed", original(0).id);
    // Jumps far enough that the first row is no longer among the built ones.
    panel->list()->scrollToCentre(original(300).id, false);
    settle();
    EXPECT_FALSE(row(original(0).id));
    EXPECT_TRUE(row(original(300).id));
    EXPECT_EQ(original(0).text, "Line 1 typed");
    EXPECT_EQ(undoSteps(), 1);
}

// An edit made elsewhere that makes a line wrap onto more lines grows its row while the rows are
// refreshed, which lays the list out again: every row still shows its line, the next ones below.
TEST_F(Panel, ALineThatGrowsWhileTheRowsRefreshPushesTheNextOnesDown) {
    lines(manyLines(30));
    makePanel(false, 400);
    ASSERT_GT(panel->list()->builtRows().size(), 3u);
    // Only the number is kept, because the row's rectangle is different after the edit.
    const int before = panel->list()->rowRect(original(1).id)->top();
    const std::string grown = "Line 1\nnow on\nthree lines";
    // Changes the document directly instead of typing in the row, so the new height comes from
    // refreshing the rows.
    project->mutate([&](TimelineState& s) { s.subtitle.edit().cues[0].text = grown; });
    settle();
    ASSERT_TRUE(row(original(0).id));
    EXPECT_EQ(row(original(0).id)->inputs().cue.text, grown);
    EXPECT_GT(panel->list()->rowRect(original(1).id)->top(), before);
    // For the rows below the grown one, the widget's real position must equal the position the
    // list calculates. A mismatch would mean that a row was left where it stood before the second
    // layout.
    for (std::size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(row(original(i).id)) << i;
        EXPECT_EQ(row(original(i).id)->inputs().cue.text, "Line " + std::to_string(i + 1));
        EXPECT_EQ(row(original(i).id)->geometry().top(), panel->list()->rowRect(original(i).id)->top()) << i;
    }
}

TEST_F(Panel, FollowsTheSpokenLineOnlyWhilePlayingAndSwitchedOn) {
    lines(manyLines(200));
    makePanel(false, 400);
    PlayerClock& clock = project->clock();
    // 300.5 falls inside index 150, so the current line does change here, and only the pause keeps
    // the list from scrolling.
    clock.seek(300.5);
    EXPECT_FALSE(panel->list()->lastScrollTarget()) << "paused: no scrolling";
    clock.play();
    // What comes before this has already been checked. The rest needs a running clock, so the test
    // is skipped where playback cannot start.
    if (!clock.isPlaying()) GTEST_SKIP() << "the clock does not play without a picture here";
    clock.seek(320.5);
    EXPECT_FALSE(panel->list()->lastScrollTarget()) << "following is off";
    header().followButton()->click();
    EXPECT_TRUE(panel->followsPlayback());
    EXPECT_EQ(settings->boolValue("subtitleListFollowsPlayback"), true) << "the switch is stored";
    // Switching on only arms the following. The list scrolls when the current line next changes,
    // which the seek to 340.5 brings about.
    EXPECT_FALSE(panel->list()->lastScrollTarget()) << "switching on does not scroll by itself";
    clock.seek(340.5);
    EXPECT_EQ(panel->list()->lastScrollTarget(), original(170).id);
    clock.pause();
    // 100.5 is in index 50, so a list that still followed would now have 50 as its target instead
    // of 170.
    clock.seek(100.5);
    EXPECT_EQ(panel->list()->lastScrollTarget(), original(170).id) << "stepping while paused does not scroll";
}

TEST_F(Panel, SelectingOneLineAnywhereRevealsItAndTwoItemsDoNot) {
    lines(manyLines(200));
    makePanel(false, 400);
    project->selectSubtitleCues({original(150).id});
    EXPECT_EQ(panel->list()->lastScrollTarget(), original(150).id);
    // Lets pending events run before the selection changes again, so that work left over from the
    // first reveal is not mixed with the second.
    QCoreApplication::processEvents();
    // With two lines selected there is no single one to reveal, so the last target stays as it
    // was.
    project->selectSubtitleCues({original(150).id, original(10).id});
    EXPECT_EQ(panel->list()->lastScrollTarget(), original(150).id);
    EXPECT_EQ(panel->singleSelectedCueID(), std::nullopt);
    EditSelection mixed;
    // Index 20 has not been a target yet. If the clip were not counted as a second item, the
    // target would move from 150 to 20 and the last check would fail.
    mixed.subtitleCueIDs = {original(20).id};
    mixed.clipIDs = {platform::Uuid::random()};
    project->setSelection(mixed);
    EXPECT_EQ(panel->singleSelectedCueID(), std::nullopt) << "a line and a clip are two items";
    EXPECT_EQ(panel->list()->lastScrollTarget(), original(150).id);
}

TEST_F(Panel, ChoosingARowSelectsOnlyThatLineAndPutsThePlayheadJustInside) {
    lines({{1, 2, "one"}, {3, 4, "two"}});
    makePanel();
    // Starts with a clip selected, to show that choosing a row replaces the whole selection and
    // not just its subtitle part.
    project->selectClips({platform::Uuid::random()});
    VideoEditSubtitleCueRow* second = row(original(1).id);
    ASSERT_TRUE(second);
    // The position is given twice, relative to the row and on the screen. sendEvent delivers the
    // press before it returns, so the results can be checked right away.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), second->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second, &down);
    EXPECT_TRUE(project->selection().clipIDs.empty());
    EXPECT_EQ(project->selection().subtitleCueIDs, std::set<platform::Uuid>{original(1).id});
    // The playhead goes 0.05 past the line's start: 3 + 0.05 = 3.05.
    EXPECT_DOUBLE_EQ(project->clock().time(), 3.05);
    EXPECT_TRUE(second->inputs().isSelected);
    EXPECT_FALSE(row(original(0).id)->inputs().isSelected);
}

TEST_F(Panel, TranslationRowsGetStalenessAndOriginalRowsTheirMetadata) {
    lines({{1, 2, "one"}}, {{1, 2, "uno"}});
    // Metadata is keyed by the original line's id, the link by the translated line's id. The link
    // keeps the source text the translation was made from, and staleness follows from comparing
    // that with the source line: "an older text" is not "one".
    start([&](TimelineState& s) {
        SubtitleCompanion& c = *s.subtitleCompanion;
        CueMeta meta;
        meta.recognitionConfidence = 0.3;
        c.cueMeta[s.subtitle->cues[0].id] = meta;
        TranslationLink link;
        link.sourceIDs = {s.subtitle->cues[0].id};
        link.sourceText = "an older text";
        c.translationLinks[c.translation->cues[0].id] = link;
    });
    // Built after the companion is filled, so the rows get the metadata and the link from the
    // start.
    makePanel();
    const auto& o = row(original(0).id)->inputs();
    const auto& t = row(translated(0).id)->inputs();
    EXPECT_TRUE(o.meta.has_value());
    EXPECT_FALSE(o.isStale) << "an original line is never stale";
    EXPECT_FALSE(t.meta.has_value()) << "translation rows get no metadata";
    EXPECT_TRUE(t.isStale);
    // The whole list is compared, so the mark for a stale translation must be the only one on the
    // row.
    EXPECT_EQ(row(translated(0).id)->marks(), std::vector<std::string>{"arrow.triangle.2.circlepath"});
}

TEST_F(Panel, IsBuiltAgainWhenItComesBackWithTheStoredSwitch) {
    lines({{1, 2, "one"}});
    // Stored before the panel is made, because the stored value is what gets passed in when it is
    // built.
    settings->setBool("subtitleListFollowsPlayback", true);
    makePanel(storedValue(EditorPreference::subtitleListFollowsPlayback, settings.get()));
    EXPECT_TRUE(panel->followsPlayback());
    EXPECT_TRUE(header().followButton()->isChecked());
    // The button starts checked, so this click switches following off and must overwrite the
    // stored true.
    header().followButton()->click();
    EXPECT_EQ(settings->boolValue("subtitleListFollowsPlayback"), false);
}

}  // namespace
}  // namespace tavlen::testing
