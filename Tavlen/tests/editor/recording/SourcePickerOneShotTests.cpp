// The picker answers every request exactly once, whichever way it ends and in whatever order its
// dialog and its owner act; run on the real dialog over a scripted desktop.
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"
#include "Tavlen/editor/recording/SourcePickerDialog.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "model/project/Localized.h"
#include "platform/capture/CaptureStream.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <variant>
#include <vector>

namespace tavlen {
namespace {

using platform::capture::CaptureContent;
using platform::capture::CaptureContentFilter;
using platform::capture::CaptureDisplay;
using platform::capture::CaptureError;
using platform::capture::CaptureWindow;
using Picker = ScreenRecordingSourcePicker;
using Mode = Picker::Mode;

// The tests hand the picker a reader over a ScriptedDesktop and collect its answers through the
// sink of an Answers object. present() reads the desktop and fills the dialog, the test then acts
// by select(), record(), clicks, keys or closing, or calls the picker directly, and counts the
// answers. A change to the script takes effect at the next read, for example on refresh() or a new
// present(). The reader and the sink point back at their objects, which therefore have to outlive
// the picker. Events that Qt posts, such as deferred deletion, are delivered by hand where a test
// depends on them.
CaptureWindow window(std::uint32_t id, const std::string& title, double width, double height, std::int32_t pid = 900) {
    CaptureWindow w;
    w.windowID = id;
    w.title = title;
    w.applicationName = "XTerm";
    w.processID = pid;
    w.frame = {40, 40, width, height};
    w.isOnScreen = true;
    return w;
}

// A desktop the test writes: one display and a few windows, or a failure to read it.
struct ScriptedDesktop {
    // Windows are kept from back to front: the one added last is listed first by the dialog.
    CaptureContent content;
    // While this is set, every read throws a CaptureError with this text.
    std::optional<std::string> failure;
    std::vector<bool> reads;  // excludingCurrentProcess of every read

    // The terminal's id lies above the signed 32-bit range, so a conversion through a signed type
    // would show up in the comparisons. The tiny window is under the picker's size limit, which
    // leaves the terminal and the notes on offer.
    ScriptedDesktop() {
        CaptureDisplay d;
        d.displayID = 0x41;
        d.name = "screen";
        d.bounds = {0, 0, 1600, 1000};
        d.pixelWidth = 1600;
        d.pixelHeight = 1000;
        d.isMain = true;
        content.displays = {d};
        content.windows = {window(0x200001, "notes", 500, 300), window(0x80000011u, "terminal", 700, 420),
                           window(0x200003, "tiny", 50, 50)};
    }
    // The closure captures this object's address, so the object may not move or go while a picker
    // holds the reader.
    Picker::ContentReader reader() {
        return [this](bool excluding) {
            // Noted before the failure is thrown, so failed reads are counted too.
            reads.push_back(excluding);
            if (failure) throw CaptureError(*failure);
            // A copy, so that taking out our own windows leaves the script as the test wrote it.
            CaptureContent c = content;
            if (excluding)
                std::erase_if(c.windows, [](const CaptureWindow& w) { return w.processID == ::getpid(); });
            return c;
        };
    }
};

// What the requests were answered with, in order.
struct Answers {
    std::vector<Picker::Answer> got;
    // Captures this object's address, so it has to stay in place until the request is answered.
    // Answers are added and not replaced, which makes a second one visible.
    std::function<void(Picker::Answer)> sink() {
        return [this](Picker::Answer a) { got.push_back(std::move(a)); };
    }
    // at() throws when the answer is missing instead of reading past the end.
    bool isCancelled(size_t i) const {
        const auto* e = std::get_if<Picker::PickerError>(&got.at(i));
        return e && e->isCancelled();
    }
    // A cancellation is a PickerError too, so it gets the same placeholder as a selection and
    // cannot pass for a failure with a message.
    std::string failure(size_t i) const {
        const auto* e = std::get_if<Picker::PickerError>(&got.at(i));
        return e && !e->isCancelled() ? e->message() : "(not a failure)";
    }
    // Null for an error. The pointer goes into the vector and holds until another answer is added.
    const Picker::Selection* selection(size_t i) const { return std::get_if<Picker::Selection>(&got.at(i)); }
};

// Each test gets a fresh desktop and a fresh set of answers. Both are fixture members and so
// outlive the pickers, which are local to the test bodies.
class SourcePickerOneShot : public ::testing::Test {
protected:
    // The application object has to exist before the first widget is made.
    void SetUp() override { testing::app(); }
    ScriptedDesktop desktop;
    Answers answers;
    // Keeps the dialog's order, so the tests can check stacking as well as content.
    std::vector<std::uint32_t> ids(const SourcePickerDialog& dialog) {
        std::vector<std::uint32_t> out;
        for (const auto& e : dialog.entries()) out.push_back(e.id);
        return out;
    }
};

TEST_F(SourcePickerOneShot, ASecondPresentFailsAtOnceAndTheFirstStillCompletes) {
    Picker picker(desktop.reader());
    Answers second;
    picker.present(Mode::window, {}, answers.sink());
    ASSERT_TRUE(picker.isPending());
    SourcePickerDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), nullptr) << "a top-level window of its own";

    // The refusal goes to the second sink before present() returns; the first request and its
    // dialog have to come through unchanged.
    picker.present(Mode::display, {}, second.sink());
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(second.failure(0), "A source picker is already open.");
    EXPECT_TRUE(answers.got.empty());
    EXPECT_EQ(picker.mode(), Mode::window) << "the refused request changed nothing";
    EXPECT_EQ(picker.dialog(), dialog);
    EXPECT_EQ(dialog->configuration().mode, Mode::window);
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_TRUE(dialog->select(0x80000011u));
    dialog->record();
    ASSERT_EQ(answers.got.size(), 1u);
    const Picker::Selection* chosen = answers.selection(0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->source, ScreenRecordingSource::window(0x80000011u));
    ASSERT_TRUE(chosen->filter);
    EXPECT_EQ(chosen->filter->kind, CaptureContentFilter::Kind::window);
    // 0x80000011 written as an unsigned decimal.
    EXPECT_EQ(chosen->filter->windowID, 2147483665u);
    EXPECT_FALSE(picker.isPending());
    EXPECT_FALSE(dialog->isVisible());
    // Finishing the first request sends nothing more to the refused one.
    EXPECT_EQ(second.got.size(), 1u);
}

TEST_F(SourcePickerOneShot, ADisplayIsPickedWithoutAFilter) {
    Picker picker(desktop.reader());
    picker.present(Mode::display, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    ASSERT_EQ(ids(*dialog), (std::vector<std::uint32_t>{0x41}));
    EXPECT_EQ(dialog->entries().front().title, "screen");
    EXPECT_EQ(dialog->entries().front().detail, "1600 \u00D7 1000");
    ASSERT_TRUE(dialog->selectedEntry()) << "the first display is ready to record";
    EXPECT_EQ(dialog->selectedEntry()->id, 0x41u);
    EXPECT_TRUE(dialog->recordButton()->isEnabled());
    // A real click, so the button's connection to the dialog is tested along with the choice
    // itself.
    QTest::mouseClick(dialog->recordButton(), Qt::LeftButton);
    ASSERT_EQ(answers.got.size(), 1u);
    ASSERT_NE(answers.selection(0), nullptr);
    EXPECT_EQ(answers.selection(0)->source, ScreenRecordingSource::display(0x41));
    EXPECT_FALSE(answers.selection(0)->filter) << "the coordinator builds the display's filter itself";
}

// Orvik's own windows are never offered: with nothing else open, the dialog says so instead of
// showing an empty list, and a window opened meanwhile comes in at the next refresh.
TEST_F(SourcePickerOneShot, WithOnlyOrviksOwnWindowsTheDialogSaysNoOtherWindowsAreOpen) {
    // Large enough to pass the size limit, so the process id alone keeps it out.
    desktop.content.windows = {window(0x300001, "Orvik", 900, 600, static_cast<std::int32_t>(::getpid()))};
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->entries().empty());
    EXPECT_TRUE(dialog->emptyNote()->isVisible());
    EXPECT_FALSE(dialog->list()->isVisible());
    EXPECT_TRUE(dialog->emptyNote()->text().startsWith("No other windows are open."))
        << dialog->emptyNote()->text().toStdString();
    EXPECT_FALSE(dialog->recordButton()->isEnabled());
    // A picture is saved only when the variable names a folder; the result of saving is not
    // checked.
    if (const QByteArray folder = qgetenv("TAVLEN_SHOTS"); !folder.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/source-picker-no-other-windows.png"));
    desktop.content.windows.push_back(window(0x200001, "notes", 500, 300));
    // Stands in for the timer, which cannot fire because no event loop runs here.
    dialog->refresh();
    EXPECT_FALSE(dialog->emptyNote()->isVisible());
    EXPECT_TRUE(dialog->list()->isVisible());
    // The notes alone; our own window is still on the desktop and still left out.
    EXPECT_EQ(dialog->list()->count(), 1);
    dialog->reject();
}

TEST_F(SourcePickerOneShot, ADoubleClickOnATilePicksIt) {
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    QListWidget* list = picker.dialog()->list();
    // The third window of the script is the tiny one and gets no tile.
    ASSERT_EQ(list->count(), 2);
    // Frontmost first: the terminal lies above the notes.
    QListWidgetItem* notes = list->item(1);
    ASSERT_TRUE(notes->text().startsWith("notes")) << notes->text().toStdString();
    // visualItemRect() gives viewport coordinates, so the mouse events go to the viewport and not
    // to the list.
    const QPoint centre = list->visualItemRect(notes).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    // The click and the double click send several mouse events, and together they may lead to one
    // answer.
    ASSERT_EQ(answers.got.size(), 1u);
    ASSERT_NE(answers.selection(0), nullptr);
    EXPECT_EQ(answers.selection(0)->source, ScreenRecordingSource::window(0x200001));
}

TEST_F(SourcePickerOneShot, ReturnRecordsTheFrontmostWindowAndNothingWithoutASelection) {
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    // present() selects the frontmost window by itself, so the selection has to be cleared to get
    // this state.
    dialog->list()->clearSelection();
    EXPECT_FALSE(dialog->recordButton()->isEnabled());
    // Calling record() directly goes past the disabled button, so the method must check the
    // selection itself.
    dialog->record();
    EXPECT_TRUE(answers.got.empty()) << "Record without a tile does nothing";
    // Ends the request that is still pending, otherwise the next present() would be refused.
    picker.cancel();

    Answers next;
    picker.present(Mode::window, {}, next.sink());
    // The key goes to the list and not to the button, and still has to record the tile that was
    // selected on opening.
    QTest::keyClick(picker.dialog()->list(), Qt::Key_Return);
    ASSERT_EQ(next.got.size(), 1u);
    ASSERT_NE(next.selection(0), nullptr);
    EXPECT_EQ(next.selection(0)->source, ScreenRecordingSource::window(0x80000011u));
}

TEST_F(SourcePickerOneShot, CancelWithNothingPendingIsHarmlessTwice) {
    Picker picker(desktop.reader());
    picker.cancel();
    picker.cancel();
    EXPECT_FALSE(picker.isPending());
    EXPECT_FALSE(picker.isObserving());

    picker.present(Mode::display, {}, answers.sink());
    EXPECT_TRUE(picker.isObserving());
    // Becomes null when the dialog is deleted, which lets the test tell a hidden dialog from one
    // that is gone.
    QPointer<SourcePickerDialog> dialog = picker.dialog();
    picker.cancel();
    picker.cancel();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_TRUE(answers.isCancelled(0));
    EXPECT_FALSE(picker.isObserving());
    // The picker lets go of the dialog at once, while the object itself lives on until its
    // deferred deletion is delivered.
    EXPECT_EQ(picker.dialog(), nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isVisible());
    // The dropped dialog no longer speaks to the picker.
    dialog->select(0x41);
    dialog->record();
    // Delivers the deletion that cancel() left in the queue, since no event loop runs in the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog goes once the picker stops listening";
    EXPECT_EQ(answers.got.size(), 1u);
}

TEST_F(SourcePickerOneShot, PickingAfterTheRequestFinishedChangesNothing) {
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    // Ends the request from the owner's side, past the dialog, with a window other than the one
    // tried below.
    picker.finish(Picker::Selection{ScreenRecordingSource::window(0x200001), Picker::filterFor(ScreenRecordingSource::window(0x200001))});
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(picker.isObserving()) << "the picker keeps its dialog until cancel()";

    // The hidden dialog still accepts a selection. Recording, rejecting and a late finish() then
    // each try to answer again, and all three must be dropped.
    ASSERT_TRUE(dialog->select(0x80000011u));
    dialog->record();
    dialog->reject();
    picker.finish(ScreenRecordingError::sourceUnavailable());
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.selection(0)->source, ScreenRecordingSource::window(0x200001));
    EXPECT_FALSE(picker.isPending());

    // The same picker serves a new request afterwards, in the dialog it kept.
    Answers next;
    picker.present(Mode::display, {}, next.sink());
    // The dialog is reused and switched from windows to displays, which the list of ids below
    // confirms.
    EXPECT_EQ(picker.dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ids(*dialog), (std::vector<std::uint32_t>{0x41}));
    picker.cancel();
    ASSERT_EQ(next.got.size(), 1u);
    EXPECT_TRUE(next.isCancelled(0));
    EXPECT_EQ(answers.got.size(), 1u);
}

TEST_F(SourcePickerOneShot, EveryWayOfDismissingTheDialogCancelsOnce) {
    // Covers the button, the key and the window's close, which reach the dialog by different
    // routes.
    struct Way {
        const char* name;
        std::function<void(SourcePickerDialog&)> dismiss;
    } const ways[] = {
        {"Cancel", [](SourcePickerDialog& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }},
        {"Escape", [](SourcePickerDialog& d) { QTest::keyClick(d.list(), Qt::Key_Escape); }},
        {"closing the window", [](SourcePickerDialog& d) { d.close(); }},
    };
    for (const Way& way : ways) {
        // Declared before the picker and so destroyed after it: a picker that goes with a request
        // pending still answers it.
        Answers got;
        Picker picker(desktop.reader());
        picker.present(Mode::window, {}, got.sink());
        SourcePickerDialog* dialog = picker.dialog();
        way.dismiss(*dialog);
        ASSERT_EQ(got.got.size(), 1u) << way.name;
        EXPECT_TRUE(got.isCancelled(0)) << way.name;
        EXPECT_EQ(std::get<Picker::PickerError>(got.got[0]).description(), "Source selection was cancelled.");
        EXPECT_FALSE(dialog->isVisible()) << way.name;
        EXPECT_FALSE(picker.isPending()) << way.name;
        // The dismissal has already answered, so this may only drop the dialog.
        picker.cancel();
        EXPECT_EQ(got.got.size(), 1u) << way.name;
    }
}

TEST_F(SourcePickerOneShot, AnOwnerThatCancelsFromItsAnswerGetsNoSecondAnswer) {
    // As the coordinator does after a successful choice.
    Picker picker(desktop.reader());
    int calls = 0;
    // The callback runs inside record() and calls back into the picker. That works because the
    // request is cleared first and cancel() merely schedules the deletion of the dialog whose
    // method is still running.
    picker.present(Mode::window, {}, [&](Picker::Answer a) {
        ++calls;
        EXPECT_TRUE(std::holds_alternative<Picker::Selection>(a));
        EXPECT_FALSE(picker.isPending()) << "the handle is cleared before the owner runs";
        picker.cancel();
        // A finish() after the cancel() must be dropped as well, although the answer is still
        // being handled.
        picker.finish(ScreenRecordingError::sourceUnavailable());
    });
    picker.dialog()->select(0x200001);
    picker.dialog()->record();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picker.isObserving());
}

TEST_F(SourcePickerOneShot, AnOwnerThatDropsThePickerLeavesNoDialogBehind) {
    // Held by pointer so that the picker can be destroyed in the middle of a request.
    auto picker = std::make_unique<Picker>(desktop.reader());
    QPointer<SourcePickerDialog> dialog;
    picker->present(Mode::window, {}, answers.sink());
    dialog = picker->dialog();
    // The destructor answers the pending request with a cancellation before the picker is gone.
    picker.reset();
    ASSERT_EQ(answers.got.size(), 1u) << "a request never hangs on a picker that is gone";
    EXPECT_TRUE(answers.isCancelled(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST_F(SourcePickerOneShot, ADesktopThatCannotBeReadFailsWithItsReason) {
    desktop.failure = "No X display: could not connect to \":77\".";
    Picker picker(desktop.reader());
    picker.present(Mode::display, {}, answers.sink());
    ASSERT_EQ(answers.got.size(), 1u);
    // The reader's text arrives word for word, without a prefix.
    EXPECT_EQ(answers.failure(0), "No X display: could not connect to \":77\".");
    EXPECT_FALSE(picker.isPending());
    // The dialog exists even though the read failed, but it was not left on the screen.
    EXPECT_FALSE(picker.dialog()->isVisible());

    desktop.failure.reset();
    Answers next;
    // A failure ends the request by itself: the picker takes a new one without a cancel().
    picker.present(Mode::display, {}, next.sink());
    EXPECT_TRUE(picker.isPending());
    EXPECT_TRUE(next.got.empty());
    picker.cancel();
    EXPECT_EQ(next.got.size(), 1u);
}

TEST_F(SourcePickerOneShot, TheWindowListLeavesOutTheExcludedOursAndTheTiny) {
    desktop.content.windows.push_back(window(0x200009, "orvik editor", 900, 600, ::getpid()));
    // The highest id used here. Read as a signed 32-bit number it would be -16 and would not match
    // the exclusion.
    desktop.content.windows.push_back(window(0xFFFFFFF0u, "control panel", 300, 100));
    Picker picker(desktop.reader());
    picker.present(Mode::window, {0xFFFFFFF0u, 0x200001}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    // The configuration holds the ids in 64 bits, so 0xFFFFFFF0 stays 4294967280. The order of the
    // request is kept.
    EXPECT_EQ(dialog->configuration().excludedWindowIDs, (std::vector<std::int64_t>{4294967280LL, 0x200001}));
    // Of five windows the notes and the control panel are excluded, the editor is ours and the
    // tiny one is too small, which leaves the terminal.
    EXPECT_EQ(ids(*dialog), (std::vector<std::uint32_t>{0x80000011u}));
    // One element also means that opening the dialog reads the desktop exactly once.
    EXPECT_EQ(desktop.reads, (std::vector<bool>{true})) << "the dialog reads without this process's windows";
    picker.cancel();
}

TEST_F(SourcePickerOneShot, TheDialogFollowsTheDesktopWhileOpen) {
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    // Found by its object name, so renaming the timer in the dialog breaks this test.
    auto* timer = dialog->findChild<QTimer*>("SourcePickerRefresh");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), SourcePickerDialog::refreshIntervalMs);
    ASSERT_TRUE(dialog->select(0x200001));

    const int rounds = dialog->thumbnailRounds();
    desktop.content.windows.push_back(window(0x200010, "new", 300, 300));
    dialog->refresh();
    // Exactly one more, because the timer cannot fire between the two lines while no events are
    // processed.
    EXPECT_EQ(dialog->thumbnailRounds(), rounds + 1);
    // The window added last comes first, and the two older ones move back by one place.
    EXPECT_EQ(ids(*dialog), (std::vector<std::uint32_t>{0x200010, 0x80000011u, 0x200001}));
    ASSERT_TRUE(dialog->selectedEntry());
    EXPECT_EQ(dialog->selectedEntry()->id, 0x200001u) << "the selection lasts while its window does";

    std::erase_if(desktop.content.windows, [](const CaptureWindow& w) { return w.windowID == 0x200001; });
    dialog->refresh();
    // When the selected window goes, the selection does not move to another tile, so Record cannot
    // take a window the user did not choose.
    EXPECT_FALSE(dialog->selectedEntry());
    EXPECT_FALSE(dialog->recordButton()->isEnabled());

    // A failed read keeps what the dialog shows.
    desktop.failure = "gone";
    dialog->refresh();
    EXPECT_EQ(ids(*dialog), (std::vector<std::uint32_t>{0x200010, 0x80000011u}));
    desktop.failure.reset();

    picker.cancel();
    // The timer can still be read here: cancel() stops it at once, and the dialog with its
    // children waits for the deferred deletion.
    EXPECT_FALSE(timer->isActive()) << "no pictures are taken while the dialog is closed";
}

TEST_F(SourcePickerOneShot, APickWithoutANamedSourceGoesBySize) {
    desktop.content.windows.push_back(window(0x300001, "hidden", 700, 420));
    // It has the terminal's size, 700 by 420, so a size match that ignored visibility would have
    // two candidates.
    desktop.content.windows.back().isOnScreen = false;
    Picker picker(desktop.reader());
    using Style = Picker::ContentPick::Style;
    // The ids name the source, and the rectangle is used when there are none. Window 0x90000001 is
    // not on the scripted desktop, so a named id is passed on without being looked up. For the
    // notes, 501.5 by 298.5 is off by 1.5 in both directions and still matches 500 by 300.
    // Displays are held tighter: 0.5 too wide matches, 1.0 does not.
    struct Case {
        const char* what;
        Picker::ContentPick pick;
        std::string expected;
    } const cases[] = {
        {"a named window", {Style::window, {0x90000001u}, {0, 0, 1, 1}}, "window 2415919105"},
        {"a named display", {Style::display, {0x41}, {0, 0, 1, 1}}, "display 65"},
        {"a window by its size", {Style::window, {}, {0, 0, 501.5, 298.5}}, "window 2097153"},
        {"an on-screen window of that size only", {Style::window, {}, {0, 0, 700, 420}}, "window 2147483665"},
        {"a display by its size", {Style::display, {}, {0, 0, 1600.5, 1000}}, "display 65"},
        {"a display 1.0 wider", {Style::display, {}, {0, 0, 1601, 1000}}, "sourceUnavailable"},
        {"an application", {Style::application, {5}, {0, 0, 500, 300}}, "sourceUnavailable"},
        {"nothing", {Style::none, {}, {0, 0, 500, 300}}, "sourceUnavailable"},
    };
    for (const Case& c : cases) {
        // Stays in place when the callback does not run before source() returns, and then fails
        // the comparison.
        std::string got = "(no answer)";
        picker.source(c.pick, [&](Picker::SourceOutcome outcome) {
            // The cast to void lets the lambda assign the name and leave in one statement.
            if (const auto* e = std::get_if<ScreenRecordingError>(&outcome)) return void(got = std::string(caseName(e->kind())));
            const auto& s = std::get<ScreenRecordingSource>(outcome);
            got = s.asWindow() ? "window " + std::to_string(s.asWindow()->windowID)
                               : "display " + std::to_string(s.asDisplay()->displayID);
        });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The notes, the terminal and the tiny window. The size limit belongs to the dialog's list and
    // not to this cache.
    EXPECT_EQ(picker.cachedWindows().size(), 3u) << "off-screen windows are not cached";

    // A failed read empties both caches, and the size then matches nothing.
    desktop.failure = "No X display";
    // The failure is not thrown on to the caller; it shows in the empty caches.
    picker.refreshShareableContent();
    EXPECT_TRUE(picker.cachedDisplays().empty());
    EXPECT_TRUE(picker.cachedWindows().empty());
    std::string got;
    // This is the exact size of the scripted display, so only the failed read can make it
    // unavailable.
    picker.source({Style::display, {}, {0, 0, 1600, 1000}}, [&](Picker::SourceOutcome outcome) {
        got = std::string(caseName(std::get<ScreenRecordingError>(outcome).kind()));
    });
    EXPECT_EQ(got, "sourceUnavailable");
    EXPECT_EQ(desktop.reads.back(), false) << "the size matching reads this process's windows too";
}

TEST_F(SourcePickerOneShot, ItsTextsFollowTheInterfaceLanguage) {
    Picker picker(desktop.reader());
    picker.present(Mode::window, {}, answers.sink());
    SourcePickerDialog* dialog = picker.dialog();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose a window to record");
    EXPECT_EQ(dialog->recordButton()->text().toStdString(), "Record");
    // The lookup is shared by the whole process. The brackets tell a text that went through it
    // from one that did not.
    setLocalizedLookup([](std::string_view english) { return "[" + std::string(english) + "]"; });
    // Texts already set on the widgets do not change with the lookup; they have to be set again.
    dialog->retranslate();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "[Choose a window to record]");
    EXPECT_EQ(dialog->recordButton()->text().toStdString(), "[Record]");
    EXPECT_EQ(dialog->cancelButton()->text().toStdString(), "[Cancel]");
    Answers second;
    // Refused because the first request is still open. The message is looked up at that moment and
    // so carries the brackets.
    picker.present(Mode::window, {}, second.sink());
    picker.cancel();
    // Put back before the ASSERT lines, which can leave the test early and would pass the
    // bracketed lookup on to later tests.
    setLocalizedLookup({});
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(second.failure(0), "[A source picker is already open.]");
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_TRUE(answers.isCancelled(0));
}

}  // namespace
}  // namespace tavlen
