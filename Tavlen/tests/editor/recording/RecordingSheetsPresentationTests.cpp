// Which editor window presents which of the recorder's sheets, over a real recorder on an
// in-memory machine: the window the recording belongs to, the main window without a target,
// none for the AI, the recovery on the main window only; what a system dismissal does to each
// sheet; decisions reaching the recorder; and a quit held behind the partial-result sheet.
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"
#include "Tavlen/tests/editor/recording/RecordingSheetsTestSupport.h"

#include <QPushButton>
#include <QTest>

namespace tavlen {
namespace {

using namespace tavlen::testing;
using Kind = ScreenRecordingState::Kind;
using Choice = ScreenRecordingSheetChoice;
using Sheets = ScreenRecordingSheets;

// Adds nothing to the base fixture, whose state the tests share. An index into `open`, or in the
// vector that showing() returns, is the order in which the test opened its windows, not the order
// of the projects. In the recovery test the project window is opened first, so the main window is
// 1 there and 0 elsewhere.
class RecordingSheetsPresentation : public RecordingSheetsFixture {};

TEST_F(RecordingSheetsPresentation, OnlyTheWindowTheRecordingStartedFromShowsItsSheets) {
    VideoEditProject& second = addProject();
    VideoEditProject& third = addProject();
    openWindow(*main, EditorHost::mainWindow);
    openWindow(second, EditorHost::projectWindow);
    openWindow(third, EditorHost::projectWindow);

    recorder->startSetup(third);
    // `third` was opened after the main window (0) and `second` (1), so its window is 2. Comparing
    // the whole vector also proves that the other two windows show nothing.
    EXPECT_EQ(showing(&Sheets::setupSheet), std::vector<int>{2});
    // One entry means one set-up was built, for the target; a window that built its own and kept
    // it hidden would add a second entry.
    EXPECT_EQ(setupsMade, std::vector<VideoEditProject*>{&third});
    QDialog* setup = open[2]->sheets->setupSheet();
    EXPECT_EQ(setup->parentWidget(), open[2]->window.get());
    // Window modality blocks the parent window alone, so the editors of other projects stay usable
    // while the set-up is up.
    EXPECT_EQ(setup->windowModality(), Qt::WindowModal);

    recordPartially(third);
    EXPECT_TRUE(showing(&Sheets::setupSheet).empty());
    EXPECT_EQ(showing(&Sheets::partialSheet), std::vector<int>{2});
    EXPECT_TRUE(showing(&Sheets::recoverySheet).empty());
    ScreenRecordingPartialSheet* partial = open[2]->sheets->partialContent();
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->result(), *recorder->pendingPartial());
    EXPECT_EQ(partial->reasonLabel()->text(), "The display went away.");
    EXPECT_EQ(open[2]->sheets->partialSheet()->parentWidget(), open[2]->window.get());

    // The decision runs after the button's action: the sheet closes when the recorder lets go.
    partial->button(Choice::keepFile)->click();
    // click() emits its signal before it returns, so a decision taken directly in the handler
    // would already show as idle here. Still being in partialRecovery proves that the decision was
    // queued; drain() then runs it.
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(recorder->pendingPartial());
    EXPECT_TRUE(showing(&Sheets::partialSheet).empty());
    // Keeping the file differs from adding it by these two results: the movie stays among the
    // machine's files, and the target's timeline gains no clip.
    EXPECT_TRUE(m.files.count(output()));
    EXPECT_TRUE(third.state().mainClips.empty());
}

TEST_F(RecordingSheetsPresentation, AddToTimelineLandsThePartialResultOnItsProject) {
    VideoEditProject& second = addProject();
    openWindow(*main, EditorHost::mainWindow);
    openWindow(second, EditorHost::projectWindow);
    recordPartially(second);
    open[1]->sheets->partialContent()->button(Choice::addToTimeline)->click();
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(shown(open[1]->sheets->partialSheet()));
    // The clip lands on the project that was recorded for, even though the main project is open
    // too and must stay empty.
    EXPECT_EQ(second.state().mainClips.size(), 1u);
    EXPECT_TRUE(main->state().mainClips.empty());
}

TEST_F(RecordingSheetsPresentation, WithoutATargetTheMainWindowIsTheTarget) {
    VideoEditProject& second = addProject();
    openWindow(*main, EditorHost::mainWindow);
    openWindow(second, EditorHost::projectWindow);
    // Never set: a session opened without a project.
    ASSERT_TRUE(recorder->begin(session(ScreenRecordingSession::Driver::user)));
    // begin() was given no project, so the target is null, and the set-up falls to window 0, the
    // main one.
    EXPECT_EQ(recorder->targetProject(), nullptr);
    EXPECT_EQ(showing(&Sheets::setupSheet), std::vector<int>{0});
    // Ends the session without a target, so that the next part starts its own set-up from a fresh
    // state.
    recorder->cancelConfiguring();

    // Closed: the window and then the project go away while the set-up waits.
    auto gone = quietProject();
    // The list holds a plain pointer while `gone` owns the project. The teardown below therefore
    // takes the window first, then the list entry, then the project; freeing the project earlier
    // would leave the window or the list pointing at freed memory.
    projects->projects.push_back(gone.get());
    SheetWindow& goneWindow = openWindow(*gone, EditorHost::projectWindow);
    recorder->startSetup(*gone);
    EXPECT_EQ(showing(&Sheets::setupSheet), std::vector<int>{2});
    goneWindow.window.reset();
    projects->projects.pop_back();
    gone.reset();
    drain();
    // The recorder must forget a destroyed project instead of keeping its address. With the target
    // null again, the waiting set-up moves from window 2 to window 0.
    EXPECT_EQ(recorder->targetProject(), nullptr);
    EXPECT_EQ(showing(&Sheets::setupSheet), std::vector<int>{0});
}

TEST_F(RecordingSheetsPresentation, AnAISessionNeverShowsTheSetup) {
    VideoEditProject& second = addProject();
    openWindow(*main, EditorHost::mainWindow);
    openWindow(second, EditorHost::projectWindow);
    ASSERT_TRUE(recorder->begin(session(ScreenRecordingSession::Driver::ai)));
    // The state is the same as for a user's session, so it is the driver that keeps the sheet
    // away, not the state.
    EXPECT_EQ(recorder->state().kind(), Kind::configuring);
    EXPECT_TRUE(showing(&Sheets::setupSheet).empty());
    EXPECT_TRUE(setupsMade.empty());
}

TEST_F(RecordingSheetsPresentation, ARecoveryIsOfferedOnTheMainWindowOnlyAndCheckedWhenItAppears) {
    plantInterruptedRecording();
    VideoEditProject& second = addProject();
    openWindow(second, EditorHost::projectWindow);
    // The last argument keeps the window from being shown yet, which lets the test look at the
    // recorder before and after the main window appears.
    openWindow(*main, EditorHost::mainWindow, false);
    drain();
    EXPECT_FALSE(recorder->hasAttemptedRecovery()) << "a project window does not check";

    open[1]->window->show();
    EXPECT_FALSE(recorder->hasAttemptedRecovery()) << "the check runs after the window came on screen";
    drain();
    EXPECT_TRUE(recorder->hasAttemptedRecovery());
    ASSERT_TRUE(recorder->pendingRecovery());
    EXPECT_EQ(showing(&Sheets::recoverySheet), std::vector<int>{1});
    EXPECT_TRUE(showing(&Sheets::partialSheet).empty());
    ScreenRecordingRecoverySheet* sheet = open[1]->sheets->recoveryContent();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Recover unfinished recording");
    ASSERT_NE(sheet->button(Choice::discard), nullptr);

    // Shown again later: the recorder does not check twice in a run.
    open[1]->window->hide();
    open[1]->window->show();
    drain();
    EXPECT_EQ(showing(&Sheets::recoverySheet), std::vector<int>{1});

    sheet->button(Choice::keepFile)->click();
    drain();
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_TRUE(showing(&Sheets::recoverySheet).empty());
    // These checks read the real disk, unlike the tests that look in `m.files`. Keeping leaves the
    // movie under its final name and removes both the temporary file and the store's record, so
    // nothing is left to offer again.
    EXPECT_TRUE(std::filesystem::exists(output()));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(recorder->store().fileExists());
    EXPECT_EQ(main->notice(), "The recovered recording was saved as Talk.mov.");
}

TEST_F(RecordingSheetsPresentation, AddingARecoveredRecordingLandsAndRevealsItOnTheMainProject) {
    plantInterruptedRecording();
    VideoEditProject& second = addProject();
    openWindow(*main, EditorHost::mainWindow);
    openWindow(second, EditorHost::projectWindow);
    drain();
    ASSERT_TRUE(shown(open[0]->sheets->recoverySheet()));
    // The movie moves to its final name before it lands, where the machine probes it.
    m.media[output()] = FakeMachine::writtenMovie();
    // The recovery moves a file on disk, while the probe answers from the fake machine's tables,
    // so the final path is entered in both before the click.
    m.files.insert(output());
    open[0]->sheets->recoveryContent()->button(Choice::addToTimeline)->click();
    drain();
    EXPECT_FALSE(recorder->pendingRecovery());
    EXPECT_FALSE(shown(open[0]->sheets->recoverySheet()));
    ASSERT_EQ(main->state().mainClips.size(), 1u);
    EXPECT_TRUE(second.state().mainClips.empty());
    // Revealed: the added clip is selected.
    EXPECT_TRUE(main->selection().clipIDs.count(main->state().mainClips.front().id));
}

TEST_F(RecordingSheetsPresentation, TheSystemsDismissalOfTheSetupCancelsIt) {
    openWindow(*main, EditorHost::mainWindow);
    // Escape arrives as a key press and the window manager's close as a close event, so each way
    // in is driven separately and must end in the same cancellation.
    struct Case {
        const char* what;
        std::function<void(QDialog*)> dismiss;
    } cases[] = {
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"the window manager's close", [](QDialog* d) { d->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->startSetup(*main);
        // Read again in each round, because the dialog of the round before has been dismissed.
        QDialog* setup = open[0]->sheets->setupSheet();
        ASSERT_TRUE(shown(setup));
        c.dismiss(setup);
        // Checked without a drain() in between: dismissing the set-up cancels at once, whereas the
        // decision buttons act later.
        EXPECT_EQ(recorder->state().kind(), Kind::idle);
        EXPECT_FALSE(shown(open[0]->sheets->setupSheet()));
        drain();
    }
}

TEST_F(RecordingSheetsPresentation, MovingOnToChooseASourceClosesTheSetupWithoutCancelling) {
    openWindow(*main, EditorHost::mainWindow);
    recorder->startSetup(*main);
    ASSERT_TRUE(shown(open[0]->sheets->setupSheet()));
    // The epoch identifies the session. If the sheet's closing were mistaken for a dismissal by
    // the user, the session would be cancelled under the open picker; the same epoch and state
    // after drain() rule out a late cancellation as well.
    const std::int64_t epoch = recorder->sessionEpoch();
    recorder->start(options(false), *main);  // the picker opens and waits
    EXPECT_EQ(recorder->state().kind(), Kind::choosingSource);
    EXPECT_FALSE(shown(open[0]->sheets->setupSheet()));
    drain();
    EXPECT_EQ(recorder->state().kind(), Kind::choosingSource);
    EXPECT_EQ(recorder->sessionEpoch(), epoch);
    EXPECT_EQ(windows->choicesClosed, 0);
    // Ends the choice that is still waiting, so the test does not finish with a session open.
    recorder->stopOrCancel();
}

TEST_F(RecordingSheetsPresentation, TheSystemsDismissalOfADecisionSheetLeavesTheItemPending) {
    plantInterruptedRecording();
    openWindow(*main, EditorHost::mainWindow);
    drain();
    ASSERT_TRUE(recorder->pendingRecovery());
    QDialog* recovery = open[0]->sheets->recoverySheet();
    QTest::keyClick(recovery, Qt::Key_Escape);
    recovery->close();
    drain();
    EXPECT_TRUE(recorder->pendingRecovery());
    // The same pointer, still visible, shows that the sheet refused to close, and was not closed
    // and then built again.
    EXPECT_EQ(open[0]->sheets->recoverySheet(), recovery);
    EXPECT_TRUE(recovery->isVisible());
    // The recovery is decided first, so that the recorder is free to make the partial recording of
    // the second half.
    open[0]->sheets->recoveryContent()->button(Choice::keepFile)->click();
    drain();
    ASSERT_FALSE(recorder->pendingRecovery());

    recordPartially(*main);
    QDialog* partial = open[0]->sheets->partialSheet();
    ASSERT_TRUE(shown(partial));
    QTest::keyClick(partial, Qt::Key_Escape);
    partial->close();
    drain();
    EXPECT_TRUE(recorder->pendingPartial());
    EXPECT_EQ(open[0]->sheets->partialSheet(), partial);
    EXPECT_TRUE(partial->isVisible());
    EXPECT_EQ(recorder->state().kind(), Kind::partialRecovery);
}

TEST_F(RecordingSheetsPresentation, ReturnOnThePartialSheetAddsTheRecording) {
    openWindow(*main, EditorHost::mainWindow);
    recordPartially(*main);
    QDialog* partial = open[0]->sheets->partialSheet();
    ASSERT_TRUE(shown(partial));
    // The key goes to the dialog and not to a button. QDialog passes Return to its default button,
    // so the clip that lands shows that adding is the default.
    QTest::keyClick(partial, Qt::Key_Return);
    drain();
    EXPECT_FALSE(recorder->pendingPartial());
    EXPECT_EQ(main->state().mainClips.size(), 1u);
}

TEST_F(RecordingSheetsPresentation, AQuitHeldBehindThePartialSheetIsAnsweredAfterTheDecision) {
    openWindow(*main, EditorHost::mainWindow);
    // The incomplete ending is set up by hand because here the quit, and not recordPartially(),
    // has to be what ends the recording.
    m.finish.isPartial = true;
    m.finish.partialReason = "The display went away.";
    ASSERT_TRUE(recorder->begin(session(ScreenRecordingSession::Driver::user)));
    recorder->start(options(), *main);
    ASSERT_EQ(recorder->state().kind(), Kind::recording);

    // The quit stops the recording, whose incomplete result waits for the user.
    EXPECT_FALSE(recorder->requestTermination());
    drain();
    ASSERT_TRUE(shown(open[0]->sheets->partialSheet()));
    EXPECT_TRUE(recorder->isTerminationPending());
    EXPECT_TRUE(answers.empty());
    // The projects are not asked about quitting while the decision is open, since adding the
    // recording would still change one of them.
    EXPECT_TRUE(projects->asked.empty());

    open[0]->sheets->partialContent()->button(Choice::addToTimeline)->click();
    EXPECT_TRUE(answers.empty());  // the decision runs after the button's action
    drain();
    // Exactly one answer for the one request: the held quit is granted once the decision has run,
    // and not a second time when the sheet closes.
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(projects->asked, std::vector<VideoEditProject*>{main.get()});
    EXPECT_FALSE(shown(open[0]->sheets->partialSheet()));
    EXPECT_EQ(main->state().mainClips.size(), 1u);
}

TEST_F(RecordingSheetsPresentation, AQuitWhileTheSheetIsUpKeepsTheFileAndClosesTheSheet) {
    openWindow(*main, EditorHost::mainWindow);
    recordPartially(*main);
    ASSERT_TRUE(shown(open[0]->sheets->partialSheet()));
    // Here the result was already waiting when the quit came, so the quit settles it by itself
    // instead of waiting for a click as in the test above. The answer still comes only after
    // drain().
    EXPECT_FALSE(recorder->requestTermination());
    EXPECT_TRUE(answers.empty());
    drain();
    // A stop never discards a recording: the file is kept, not added.
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(shown(open[0]->sheets->partialSheet()));
    EXPECT_TRUE(m.files.count(output()));
    EXPECT_TRUE(main->state().mainClips.empty());
}

}  // namespace
}  // namespace tavlen
