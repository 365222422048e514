// The editor's keys: which key does what, when a key is left to the focused widget, and that
// two editors never act on each other's project.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/TimelineRowSpec.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/shell/EditorKeyHandling.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// A key press and release sent to a widget, as the window system would deliver it.
void keyClick(QWidget* w, int key) {
    // Letter key codes equal the capital letter's character code, so Qt::Key_B gives "B" and then
    // "b", the text of a press without Shift.
    const QString text = QString(QChar(key)).toLower();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent delivers the event before it returns, so a test can check the project right after
    // a key without running the event loop.
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// A base class is constructed before the members of the class derived from it. This makes the
// application exist before KeyFixture creates its widgets, which Qt requires.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

struct KeyFixture : ApplicationFirst {
    VideoEditProject project;
    PlayerClock clock{1.0 / 30};
    QWidget window;
    QWidget other;
    bool draft = false;
    bool mainWindow = true;

    // Built anew for each decision. The main window flag is copied at that moment, while the draft
    // and the window are asked for through functions that read the fixture later. These functions
    // and the pointers refer to the fixture, so a context must not outlive it.
    EditorKeyHandling::Context context() {
        EditorKeyHandling::Context c;
        c.project = &project;
        c.clock = &clock;
        c.editorWindow = [this] { return &window; };
        c.inMainWindow = mainWindow;
        c.hasSubtitleDraft = [this] { return draft; };
        return c;
    }
    // Two clips end to end, covering 0...4 and 4...8, with nothing selected.
    void fillTimeline() {
        TimelineState s;
        s.mainClips = {makeClip(0, 4), makeClip(4, 4)};
        project.setState(s);
    }
    // Asks only for the decision; nothing is carried out and no event is sent. Without an event
    // window, the key counts as coming from the editor's own window.
    EditorKeyAction decide(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {},
                           const QWidget* eventWindow = nullptr, const QWidget* focus = nullptr) {
        // Fills in the text a keyboard would deliver, but only when the caller gave none. Keys
        // outside the printable range, such as F1, and keys held with Ctrl, Alt or Meta stay
        // without text, so the handler sees them as keys that type nothing.
        if (text.isNull() && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(mods & ~Qt::ShiftModifier))
            text = (mods & Qt::ShiftModifier) ? QString(QChar(key)).toUpper() : QString(QChar(key)).toLower();
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        return EditorKeyHandling::decide(context(), e, eventWindow ? eventWindow : &window, focus);
    }
};

}  // namespace

TEST(EditorKeyHandling, KeyTableOnAFilledTimeline) {
    KeyFixture f;
    f.fillTimeline();
    // Delete and Backspace need a selection to act on; the next test shows that they pass without
    // one.
    f.project.selectClips({f.project.state().mainClips[0].id});
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        EditorKeyAction expected;
    };
    // Shift makes no difference to Space and V, but an additional Alt, Ctrl or Meta turns a known
    // key into one that passes. Passing matters as much as acting: such a key is left to the
    // focused widget or to a shortcut elsewhere.
    const Case cases[] = {
        {"Ctrl+A selects all", Qt::Key_A, ctrl, EditorKeyAction::selectAll},
        {"Shift+Ctrl+A selects nothing", Qt::Key_A, shift | ctrl, EditorKeyAction::clearSelection},
        {"Ctrl+Down makes rows taller", Qt::Key_Down, ctrl, EditorKeyAction::rowsTaller},
        {"Ctrl+Up makes rows shorter", Qt::Key_Up, ctrl, EditorKeyAction::rowsShorter},
        {"Alt+Ctrl+Down passes", Qt::Key_Down, ctrl | Qt::AltModifier, EditorKeyAction::pass},
        {"Backspace deletes", Qt::Key_Backspace, {}, EditorKeyAction::deleteSelection},
        {"Delete deletes", Qt::Key_Delete, {}, EditorKeyAction::deleteSelection},
        {"Ctrl+Backspace passes", Qt::Key_Backspace, ctrl, EditorKeyAction::pass},
        {"Return goes to the start", Qt::Key_Return, {}, EditorKeyAction::goToStart},
        {"Enter goes to the start", Qt::Key_Enter, {}, EditorKeyAction::goToStart},
        {"Home goes to the start", Qt::Key_Home, {}, EditorKeyAction::goToStart},
        {"Space plays", Qt::Key_Space, {}, EditorKeyAction::togglePlayback},
        {"Shift+Space plays", Qt::Key_Space, shift, EditorKeyAction::togglePlayback},
        {"Alt+Space passes", Qt::Key_Space, Qt::AltModifier, EditorKeyAction::pass},
        {"Meta+Space passes", Qt::Key_Space, Qt::MetaModifier, EditorKeyAction::pass},
        {"V hides", Qt::Key_V, {}, EditorKeyAction::toggleHidden},
        {"Shift+V hides", Qt::Key_V, shift, EditorKeyAction::toggleHidden},
        {"A chooses select", Qt::Key_A, {}, EditorKeyAction::selectTool},
        {"B chooses split", Qt::Key_B, {}, EditorKeyAction::splitTool},
        {"M adds a marker", Qt::Key_M, {}, EditorKeyAction::addMarker},
        {"Ctrl+B is the split button's", Qt::Key_B, ctrl, EditorKeyAction::pass},
        {"X is nobody's", Qt::Key_X, {}, EditorKeyAction::pass},
        {"F1 types nothing", Qt::Key_F1, {}, EditorKeyAction::pass},
    };
    for (const Case& c : cases) EXPECT_EQ(f.decide(c.key, c.mods), c.expected) << c.what;
}

TEST(EditorKeyHandling, EmptyTimelineAndEmptySelection) {
    KeyFixture f;
    // Space is swallowed (no beep) but does nothing; Return and Ctrl+Down are not consumed.
    EXPECT_EQ(f.decide(Qt::Key_Space), EditorKeyAction::consume);
    EXPECT_EQ(f.decide(Qt::Key_Return), EditorKeyAction::pass);
    EXPECT_EQ(f.decide(Qt::Key_Down, Qt::ControlModifier), EditorKeyAction::pass);
    EXPECT_EQ(f.decide(Qt::Key_Backspace), EditorKeyAction::pass);
    f.fillTimeline();
    EXPECT_EQ(f.decide(Qt::Key_Backspace), EditorKeyAction::pass) << "nothing selected";
    // The timeline is filled by now and Return would otherwise go to the start, so the pass here
    // comes from the window flag alone.
    f.mainWindow = false;
    EXPECT_EQ(f.decide(Qt::Key_Return), EditorKeyAction::pass) << "Return belongs to the main window's editor";
}

TEST(EditorKeyHandling, TextFieldsDraftsAndOtherWindowsKeepTheirKeys) {
    KeyFixture f;
    f.fillTimeline();
    auto* layout = new QVBoxLayout(&f.window);
    QLineEdit line;
    QPlainTextEdit text;
    QSpinBox spin;
    QPlainTextEdit readOnly;
    readOnly.setReadOnly(true);
    layout->addWidget(&line);
    // Fifteen combinations: three kinds of editable field, each with five keys that type something
    // or belong to the editor.
    for (QWidget* field : std::initializer_list<QWidget*>{&line, &text, &spin})
        for (int key : {Qt::Key_Space, Qt::Key_A, Qt::Key_B, Qt::Key_M, Qt::Key_V})
            EXPECT_EQ(f.decide(key, {}, {}, &f.window, field), EditorKeyAction::pass) << field->metaObject()->className();
    // A read-only text takes no typing, so having the focus there does not keep Space from
    // starting playback.
    EXPECT_EQ(f.decide(Qt::Key_Space, {}, {}, &f.window, &readOnly), EditorKeyAction::togglePlayback);
    EXPECT_EQ(f.decide(Qt::Key_Space, {}, {}, &f.other), EditorKeyAction::pass) << "another window's key";
    // The draft is read through the context's function, so setting the flag is enough. Space
    // passes now even with no field focused, although it would play on this timeline.
    f.draft = true;
    EXPECT_EQ(f.decide(Qt::Key_Space), EditorKeyAction::pass);
    EXPECT_EQ(f.decide(Qt::Key_Delete), EditorKeyAction::pass);
    // Leaving the layout does not change the field's parent. The field is a local declared after
    // the fixture, so it is destroyed first and leaves its parent before the window could delete
    // it.
    layout->removeWidget(&line);
}

TEST(EditorKeyHandling, UndoKeysInAnInspectorFieldAreTheProjects) {
    KeyFixture f;
    f.fillTimeline();
    auto* layout = new QVBoxLayout(&f.window);
    VideoEditInspectorView inspector(f.project, f.clock, nullptr, [] {});
    layout->addWidget(&inspector);
    // Being a child of the inspector is what makes this an inspector field; the text field called
    // outside has no such parent. Both children made with new belong to the inspector and are
    // deleted with it.
    auto* inside = new QLineEdit(&inspector);
    auto* number = new ScrubbableNumberField(&inspector);
    QPlainTextEdit outside;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const QWidget* focus;
        EditorKeyAction expected;
    };
    // In a plain inspector field, undo and redo go to the project, while cutting and typing stay
    // with the field. A number field keeps its own undo although it sits in the same inspector.
    // With no field focused the decision is to pass, so that the menu's shortcut handles the key
    // and the undo does not run twice.
    const Case cases[] = {
        {"Ctrl+Z in an inspector field", Qt::Key_Z, ctrl, inside, EditorKeyAction::undo},
        {"Ctrl+Shift+Z in an inspector field", Qt::Key_Z, ctrl | shift, inside, EditorKeyAction::redo},
        {"Ctrl+Y in an inspector field", Qt::Key_Y, ctrl, inside, EditorKeyAction::redo},
        {"Ctrl+X stays the field's", Qt::Key_X, ctrl, inside, EditorKeyAction::pass},
        {"Z typed stays the field's", Qt::Key_Z, {}, inside, EditorKeyAction::pass},
        {"Alt+Ctrl+Z is no undo key", Qt::Key_Z, ctrl | Qt::AltModifier, inside, EditorKeyAction::pass},
        {"a field elsewhere keeps its own undo", Qt::Key_Z, ctrl, &outside, EditorKeyAction::pass},
        {"a number field keeps its own undo", Qt::Key_Z, ctrl, number, EditorKeyAction::pass},
        {"a number field keeps its own redo", Qt::Key_Z, ctrl | shift, number, EditorKeyAction::pass},
        {"a number field keeps Ctrl+Y", Qt::Key_Y, ctrl, number, EditorKeyAction::pass},
        {"outside a field the menu's shortcut undoes", Qt::Key_Z, ctrl, nullptr, EditorKeyAction::pass},
    };
    for (const Case& c : cases) EXPECT_EQ(f.decide(c.key, c.mods, {}, &f.window, c.focus), c.expected) << c.what;
    // The same focus and key as the first row, with only the window changed, so the window decides
    // before the field does.
    EXPECT_EQ(f.decide(Qt::Key_Z, ctrl, {}, &f.other, inside), EditorKeyAction::pass) << "another window's key";
    layout->removeWidget(&inspector);
}

TEST(EditorKeyHandling, ActionsChangeTheProjectAndTheClock) {
    KeyFixture f;
    f.fillTimeline();
    const auto ctx = f.context();
    EditorKeyHandling::perform(ctx, EditorKeyAction::splitTool, std::nullopt);
    EXPECT_EQ(f.project.activeTool(), TimelineTool::split);
    int toolChanges = 0;
    // Connected after the first switch to the split tool, so the counter sees only the repeated
    // one.
    QObject::connect(&f.project, &VideoEditProject::activeToolChanged, [&] { ++toolChanges; });
    EditorKeyHandling::perform(ctx, EditorKeyAction::splitTool, std::nullopt);
    EXPECT_EQ(toolChanges, 0) << "the tool is written only when it differs";
    EditorKeyHandling::perform(ctx, EditorKeyAction::selectTool, std::nullopt);
    EXPECT_EQ(f.project.activeTool(), TimelineTool::select);

    EditorKeyHandling::perform(ctx, EditorKeyAction::selectAll, std::nullopt);
    EXPECT_EQ(f.project.selection().clipIDs.size(), 2u);
    EditorKeyHandling::perform(ctx, EditorKeyAction::clearSelection, std::nullopt);
    EXPECT_TRUE(f.project.selection().isEmpty());

    // Deletes the first of the two clips, so the clip that was made for 4...8 is the one left for
    // the marker at the end.
    f.project.selectClips({f.project.state().mainClips[0].id});
    EditorKeyHandling::perform(ctx, EditorKeyAction::deleteSelection, std::nullopt);
    EXPECT_EQ(f.project.state().mainClips.size(), 1u);

    // The clock is moved away from 0 first; otherwise the time check would pass without the action
    // doing anything. The signal is counted as well, because it has to be sent exactly once.
    f.clock.seek(2.5);
    int wentToStart = 0;
    QObject::connect(&f.clock, &PlayerClock::wentToStart, [&] { ++wentToStart; });
    EditorKeyHandling::perform(ctx, EditorKeyAction::goToStart, std::nullopt);
    EXPECT_EQ(f.clock.time(), 0);
    EXPECT_EQ(wentToStart, 1);

    // Works out the row heights from the project's present state each time it is called, so a call
    // before and one after the action can be compared.
    auto heights = [&] {
        std::vector<double> out;
        for (const TimelineRowSpec& r : TimelineRowSpec::rows(f.project.state(), f.project.rowHeights(),
                                                             {f.project.defaultVideoRowHeight(),
                                                              f.project.defaultAudioRowHeight()}))
            out.push_back(r.height);
        return out;
    };
    const std::vector<double> before = heights();
    EditorKeyHandling::perform(ctx, EditorKeyAction::rowsTaller, std::nullopt);
    const std::vector<double> after = heights();
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    bool grew = false;
    // One row that grew is enough, since rows of other kinds may keep their height. The allowance
    // of 0.51 leaves room for rounding to a whole number: 50 times 1.25 is 62.5, so both 62 and 63
    // are accepted.
    for (std::size_t i = 0; i < before.size(); ++i) grew |= std::abs(after[i] - before[i] * 1.25) < 0.51 && after[i] > before[i];
    EXPECT_TRUE(grew) << "a track row 25% taller";

    // 5 lies inside the remaining clip, and the marker is expected on that clip itself.
    f.clock.seek(5);
    EditorKeyHandling::perform(ctx, EditorKeyAction::addMarker, std::nullopt);
    EXPECT_EQ(f.project.state().mainClips[0].markers.size(), 1u);
}

TEST(EditorKeyHandling, TheMonitorActsOnceAndOnlyForItsWindow) {
    KeyFixture f;
    f.fillTimeline();
    f.window.show();
    f.other.show();
    {
        // The monitor works for as long as this object lives, so the inner braces decide which of
        // the key presses it sees. The earlier tests called decide and perform directly; here real
        // events take the whole way.
        EditorKeyMonitor monitor(f.context());
        keyClick(&f.window, Qt::Key_B);
        EXPECT_EQ(f.project.activeTool(), TimelineTool::split);
        // A would choose the select tool, so the split tool still being active shows that the key
        // was ignored.
        keyClick(&f.other, Qt::Key_A);
        EXPECT_EQ(f.project.activeTool(), TimelineTool::split) << "a key of another window";
        // V twice: hidden, then shown again — it ran once per press.
        f.project.selectClips({f.project.state().mainClips[0].id});
        // Checked after each press, because handling one press twice would hide the clip and show
        // it again, which looks the same as doing nothing.
        keyClick(&f.window, Qt::Key_V);
        EXPECT_TRUE(f.project.state().mainClips[0].isHidden);
        keyClick(&f.window, Qt::Key_V);
        EXPECT_FALSE(f.project.state().mainClips[0].isHidden);
    }
    // The monitor has been destroyed, and the key that would choose the select tool now leaves the
    // split tool active.
    keyClick(&f.window, Qt::Key_A);
    EXPECT_EQ(f.project.activeTool(), TimelineTool::split) << "no monitor, no action";
}
