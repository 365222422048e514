// The recording setup view driven as a user would, in front of a real recorder on an in-memory
// machine: what Start hands over and remembers, the microphone's access and its notes, the
// frame-rate line, the footer, Return in the sheet, the tooltips and the output file's choice.
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/editor/recording/SetupViewFixture.h"
#include "platform/system/Places.h"
#include "Tavlen/tests/editor/widgets/ToneInkMatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace tavlen {
namespace {

using namespace tavlen::testing;

// Compared whole against the recorder's message, the project's notice and the footer, so the curly
// apostrophes have to match as well.
const char* kRefusedText =
    "Orvik doesn’t have microphone permission, so narration wasn’t recorded. The screen recording itself is fine.";

// The view is never shown here: these are the values it holds from construction, and shown() works
// relative to the view.
TEST_F(SetupView, StartsFromTheDefaultsIntoTheRememberedFolder) {
    const ScreenRecordingOptions& o = view->options();
    EXPECT_EQ(o.sourceKind, ScreenRecordingOptions::SourceKind::display);
    EXPECT_EQ(o.regionRatio, RegionAspectRatio::free);
    EXPECT_TRUE(o.capturesSystemAudio);
    EXPECT_EQ(o.cursor, CursorConfiguration::defaultConfiguration());
    // An empty outputURL in the options means that no file was picked; the view's own outputURL()
    // still names the file it proposes in the remembered folder.
    EXPECT_FALSE(o.outputURL);
    const std::filesystem::path out(view->outputURL());
    EXPECT_EQ(out.parent_path().string(), outFolder());
    EXPECT_EQ(out.extension(), ".mov");
    // The label may draw a shortened name, so the text it was given is compared and not what fits
    // on screen.
    EXPECT_EQ(find<ElidedLabel>("outputFileName")->fullText().toStdString(), out.filename().string());
    EXPECT_EQ(view->width(), ScreenRecordingSetupView::sheetWidth);
    EXPECT_FALSE(shown("regionRatioRow"));
    EXPECT_FALSE(shown("regionHint"));
}

// Hiding the ratio row must not reset the ratio: the source question below is asked with the
// display kind and still carries 16:9 from the region.
TEST_F(SetupView, ARatioChosenForARegionStaysWhenSwitchingToTheDisplay) {
    view->show();
    auto* kind = find<QComboBox>("sourceKindPicker");
    kind->setCurrentIndex(2);  // Custom region
    EXPECT_EQ(kind->currentText(), "Custom region");
    EXPECT_TRUE(shown("regionRatioRow"));
    EXPECT_EQ(find<QLabel>("regionHint")->text(), "Drag a region on any one display. Return confirms, Escape cancels.");
    auto* ratio = find<QComboBox>("regionRatioPicker");
    ASSERT_EQ(ratio->count(), 6);
    EXPECT_EQ(ratio->itemText(1), "16:9");
    ratio->setCurrentIndex(1);
    kind->setCurrentIndex(0);  // Entire display
    EXPECT_FALSE(shown("regionRatioRow"));
    EXPECT_FALSE(shown("regionHint"));

    // The fake windows answer within this call, so what they were asked and the recorder's new
    // state can be read straight after it.
    view->startRecording();
    EXPECT_EQ(windows->kind, ScreenRecordingOptions::SourceKind::display);
    EXPECT_EQ(windows->ratio, RegionAspectRatio::wide16x9);
    EXPECT_TRUE(started());
}

// The saved device wins over the system's default: built-in is saved and usb-mic is the default,
// and built-in comes up selected. Both keys are written before show(), since that is when they are
// read.
TEST_F(SetupView, TheSavedMicrophoneComesBackOnWithItsDevice) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    settings->setValue(ScreenRecordingSetupView::microphoneDeviceIDKey, "built-in");
    systemDefault = "usb-mic";
    view->show();  // showing loads the microphones
    EXPECT_TRUE(view->microphoneEnabled());
    EXPECT_EQ(view->selectedMicrophoneID(), "built-in");
    EXPECT_TRUE(find<QCheckBox>("microphoneToggle")->isChecked());
    auto* device = find<QComboBox>("microphoneDevicePicker");
    EXPECT_TRUE(shown("microphoneDevicePicker"));
    EXPECT_TRUE(device->isEnabled());
    EXPECT_EQ(device->currentText(), "Built-in Microphone");
    EXPECT_EQ(find<QLabel>("microphoneNote")->text().toStdString(),
              "Recorded to its own track. If computer audio is on too, use headphones to avoid echo — Orvik doesn’t "
              "cancel echo.");

    // Index 0 is usb-mic in the fixture's list. The new pick has to reach both the request and the
    // settings, replacing the saved built-in.
    device->setCurrentIndex(0);
    view->startRecording();
    EXPECT_EQ(accessAsked, 1);
    ASSERT_TRUE(recorder->request());
    EXPECT_EQ(recorder->request()->microphone, MicrophoneConfiguration::device("usb-mic"));
    EXPECT_EQ(saved(ScreenRecordingSetupView::microphoneDeviceIDKey).toString(), "usb-mic");
    EXPECT_TRUE(saved(ScreenRecordingSetupView::microphoneEnabledKey).toBool());
    EXPECT_FALSE(recorder->errorMessage());
}

// Computer audio starts on at every presentation, whatever an earlier start chose, and Start
// keeps nothing of it.
TEST_F(SetupView, ComputerAudioStartsOnEachTimeAndIsNotKept) {
    const char* kOldKey = "screenRecording.capturesSystemAudio";
    struct Row {
        const char* name;
        std::optional<bool> leftOver;  // a value an older build may have left in the settings
    };
    // Each row needs a view of its own, because the default is judged at a new presentation. The
    // key is removed first so that no row inherits the value of the one before.
    for (const Row& row : std::vector<Row>{{"nothing kept", std::nullopt},
                                           {"off left over", false},
                                           {"on left over", true}}) {
        SCOPED_TRACE(row.name);
        settings->remove(kOldKey);
        if (row.leftOver) settings->setValue(kOldKey, *row.leftOver);
        settings->sync();
        makeView();
        view->show();
        auto* toggle = find<QCheckBox>("computerAudioToggle");
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_TRUE(view->options().capturesSystemAudio);
    }
    // The last row left true under the key; without this removal the final check would find that
    // value and could not tell whether Start had written one.
    settings->remove(kOldKey);
    settings->sync();
    // Off is the opposite of the starting value, so the request proves that the switch itself was
    // read.
    find<QCheckBox>("computerAudioToggle")->setChecked(false);
    view->startRecording();
    ASSERT_TRUE(recorder->request());
    EXPECT_FALSE(recorder->request()->capturesSystemAudio);
    EXPECT_FALSE(saved(kOldKey).isValid()) << "Start writes no Computer audio setting";
}

// A saved "on" with nothing to record from comes up as off, yet the user may still turn it on.
// Start then goes ahead without a microphone.
TEST_F(SetupView, MicrophoneOnWithoutADeviceRecordsWithoutOneAndAsksNothing) {
    devices.clear();
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    settings->setValue(ScreenRecordingSetupView::microphoneDeviceIDKey, "unplugged-mic");
    view->show();
    auto* toggle = find<QCheckBox>("microphoneToggle");
    EXPECT_FALSE(toggle->isChecked()) << "no microphone listed: the switch comes up off";
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(shown("microphoneDevicePicker"));
    toggle->setChecked(true);
    EXPECT_TRUE(shown("microphoneDevicePicker"));
    EXPECT_FALSE(find<QComboBox>("microphoneDevicePicker")->isEnabled());
    auto* note = find<QLabel>("microphoneNote");
    EXPECT_EQ(note->text(), "No microphone found. The screen recording will still work.");
    EXPECT_TRUE(readsInTone(*note, QColor(255, 149, 0))) << "orange, and readable";

    // With no device to ask about, access is never requested. The switch is saved as on, while the
    // saved device id stays as it was, because the empty list offers nothing to replace it with.
    view->startRecording();
    EXPECT_EQ(accessAsked, 0);
    ASSERT_TRUE(recorder->request());
    EXPECT_FALSE(recorder->request()->microphone.isEnabled());
    EXPECT_TRUE(saved(ScreenRecordingSetupView::microphoneEnabledKey).toBool());
    EXPECT_EQ(saved(ScreenRecordingSetupView::microphoneDeviceIDKey).toString(), "unplugged-mic");
}

// Turning the microphone off skips the access question and saves the switch as off, but leaves the
// device id, so the earlier choice is still there when it is turned on again.
TEST_F(SetupView, MicrophoneOffIsSavedOffAndKeepsTheSavedDevice) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    settings->setValue(ScreenRecordingSetupView::microphoneDeviceIDKey, "built-in");
    view->show();
    find<QCheckBox>("microphoneToggle")->setChecked(false);
    EXPECT_FALSE(shown("microphoneNote"));
    // Index 1 is the window source, as the kind handed to the fake windows confirms below.
    find<QComboBox>("sourceKindPicker")->setCurrentIndex(1);
    view->startRecording();
    EXPECT_EQ(accessAsked, 0);
    EXPECT_EQ(windows->kind, ScreenRecordingOptions::SourceKind::window);
    ASSERT_TRUE(recorder->request());
    EXPECT_FALSE(recorder->request()->microphone.isEnabled());
    EXPECT_FALSE(saved(ScreenRecordingSetupView::microphoneEnabledKey).toBool());
    EXPECT_EQ(saved(ScreenRecordingSetupView::microphoneDeviceIDKey).toString(), "built-in");
}

// The microphone is switched on first so that there is a change to lose. Closing takes the
// recorder back to idle, and both keys stay absent, which an invalid QVariant shows.
TEST_F(SetupView, NothingIsSavedBeforeStart) {
    view->show();
    find<QCheckBox>("microphoneToggle")->setChecked(true);
    find<QPushButton>("closeButton")->click();
    EXPECT_EQ(recorder->state().kind(), Kind::idle);
    EXPECT_FALSE(saved(ScreenRecordingSetupView::microphoneEnabledKey).isValid());
    EXPECT_FALSE(saved(ScreenRecordingSetupView::microphoneDeviceIDKey).isValid());
}

// A refusal takes the microphone out of this one request only. The settings keep it on with its
// device, so the next setup offers it again.
TEST_F(SetupView, ARefusedMicrophoneIsReportedAndTheRecordingGoesOn) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    // The fixture reads this when access is asked for, so setting it after the view was made is
    // early enough.
    accessAnswer = false;
    view->show();
    ASSERT_TRUE(view->microphoneEnabled());
    view->startRecording();
    EXPECT_EQ(accessAsked, 1);
    EXPECT_TRUE(started());
    ASSERT_TRUE(recorder->request());
    EXPECT_FALSE(recorder->request()->microphone.isEnabled());
    // One refusal has to show in three places: the recorder's error, the project's notice and the
    // view's footer.
    EXPECT_EQ(recorder->errorMessage(), std::optional<std::string>(kRefusedText));
    EXPECT_EQ(project->notice(), std::optional<std::string>(kRefusedText));
    EXPECT_EQ(find<QLabel>("footerError")->text().toStdString(), kRefusedText);
    EXPECT_TRUE(saved(ScreenRecordingSetupView::microphoneEnabledKey).toBool());
    EXPECT_EQ(saved(ScreenRecordingSetupView::microphoneDeviceIDKey).toString(), "usb-mic");
}

// Start is split in two by the access question. Until the answer comes the recorder stays in
// configuring and no source is asked for; the answer then runs the rest inside its own call.
TEST_F(SetupView, StartWaitsForALateMicrophoneAnswer) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    accessAnswer.reset();
    view->show();
    view->startRecording();
    // Fatal on purpose: calling an empty std::function would throw instead of giving a readable
    // failure.
    ASSERT_TRUE(pendingAccess);
    EXPECT_EQ(recorder->state().kind(), Kind::configuring) << "the recorder waits for the answer";
    EXPECT_FALSE(windows->kind);
    pendingAccess(true);
    EXPECT_TRUE(started());
    ASSERT_TRUE(recorder->request());
    EXPECT_EQ(recorder->request()->microphone, MicrophoneConfiguration::device("usb-mic"));
}

// The fixture holds the callback, so it outlives the view that made it. Calling it then must
// neither touch the destroyed view nor continue the start, and the recorder still configuring
// shows the latter.
TEST_F(SetupView, AnAnswerAfterTheViewWentIsDropped) {
    settings->setValue(ScreenRecordingSetupView::microphoneEnabledKey, true);
    accessAnswer.reset();
    view->show();
    view->startRecording();
    ASSERT_TRUE(pendingAccess);
    view.reset();
    pendingAccess(true);
    EXPECT_EQ(recorder->state().kind(), Kind::configuring);
}

// The first expectation is built from the project's own rate, so it holds whatever rate the
// project begins with. No events are run between a change and its check: the line has to update
// within setFrameRate.
TEST_F(SetupView, TheFrameRateLineFollowsTheProject) {
    auto* line = find<QLabel>("frameRateText");
    EXPECT_EQ(line->text().toStdString(), std::to_string(project->state().frameRate.fps()) +
                                              " fps  ·  follows the project");
    project->setFrameRate(ProjectFrameRate::fps60);
    EXPECT_EQ(line->text().toStdString(), "60 fps  ·  follows the project");
    project->setFrameRate(ProjectFrameRate::fps30);
    EXPECT_EQ(line->text().toStdString(), "30 fps  ·  follows the project");
}

// The message is sent straight to the recorder with no start involved, and the footer has to
// follow within that call.
TEST_F(SetupView, TheFooterShowsTheRecordersMessageWhileItHoldsOne) {
    auto* footer = find<QLabel>("footerError");
    EXPECT_FALSE(shown("footerError"));
    recorder->report("The disk is full.");
    EXPECT_TRUE(shown("footerError"));
    EXPECT_EQ(footer->text(), "The disk is full.");
    EXPECT_TRUE(readsInTone(*footer, QColor(255, 59, 48))) << "red, and readable";
}

// Start is the default button, which has its meaning only inside a QDialog, so the view is placed
// in one here.
TEST_F(SetupView, ReturnInTheSheetPressesStartRecording) {
    QDialog sheet;
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(&sheet);
    layout->addWidget(view.get());
    sheet.show();
    QCoreApplication::processEvents();
    auto* start = find<QPushButton>("startRecordingButton");
    EXPECT_TRUE(start->isDefault());
    EXPECT_TRUE(start->isEnabled());
    // Return goes to the sheet from whatever control has the focus (here the source picker).
    find<QComboBox>("sourceKindPicker")->setFocus();
    // The key is sent to the sheet itself, whose own handling of Return clicks the default button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(started());
    // The sheet is a local and deletes its children when it goes. Taking the view out first leaves
    // it to the fixture's unique_ptr alone; otherwise it would be deleted twice.
    view->setParent(nullptr);
}

// An empty badge stands for a button without a shortcut, so one comparison covers both a wrong
// badge and an unexpected one.
TEST_F(SetupView, TheButtonsCarryTheirInstantHelp) {
    struct Case {
        const char* button;
        const char* label;
        std::optional<std::string> badge;
    };
    const Case cases[] = {{"startRecordingButton", "Start recording with these settings", "Return"},
                          {"closeButton", "Close without recording", std::nullopt},
                          {"chooseOutputButton", "Where the recording is written", std::nullopt}};
    for (const Case& c : cases) {
        auto* help = find<QPushButton>(c.button)->findChild<InstantHelpModifier*>();
        ASSERT_NE(help, nullptr) << c.button;
        EXPECT_EQ(help->label().toStdString(), c.label);
        EXPECT_EQ(help->shortcut() ? std::optional<std::string>(help->shortcut()->display) : std::nullopt, c.badge)
            << c.button;
        // The badge is text only. Were a key set here, Return would have a second handler beside
        // the sheet's default button.
        if (help->shortcut()) {
            EXPECT_FALSE(help->shortcut()->key) << "Return is the sheet's own";
        }
    }
    EXPECT_EQ(find<QPushButton>("startRecordingButton")->text(), "Start Recording");
    EXPECT_FALSE(find<QPushButton>("startRecordingButton")->icon().isNull());
}

// Three answers in turn: a cancel changes nothing, "Demo" becomes "Demo.mov", and "Keep.MOV" is
// left alone because its extension already counts, whatever its case.
TEST_F(SetupView, TheSaveDialogStartsAtTheFileAndAddsTheMovieExtension) {
    const std::string before = view->outputURL();
    const std::filesystem::path takes = std::filesystem::path(outFolder()) / "Takes";
    std::filesystem::create_directories(takes);

    dialogAnswer.reset();  // cancelled
    view->chooseOutputLocation();
    // The dialog is offered the current file in two parts, its folder and its bare name, even
    // though this first round is cancelled.
    EXPECT_EQ(dialogFolder, outFolder());
    EXPECT_EQ(dialogName, std::filesystem::path(before).filename().string());
    EXPECT_EQ(view->outputURL(), before);

    dialogAnswer = (takes / "Demo").string();
    view->chooseOutputLocation();
    EXPECT_EQ(view->outputURL(), (takes / "Demo.mov").string());
    EXPECT_EQ(find<ElidedLabel>("outputFileName")->fullText(), "Demo.mov");

    dialogAnswer = (takes / "Keep.MOV").string();
    view->chooseOutputLocation();
    EXPECT_EQ(view->outputURL(), (takes / "Keep.MOV").string());

    // A picked file reaches the request exactly as chosen, capitals included.
    view->startRecording();
    ASSERT_TRUE(view->options().outputURL);
    EXPECT_EQ(*view->options().outputURL, (takes / "Keep.MOV").string());
    ASSERT_TRUE(recorder->request());
    EXPECT_EQ(recorder->request()->outputURL, (takes / "Keep.MOV").string());
}

// The view takes any folder the dialog gives; whether it can be written is the recorder's output
// check at Start, which fails the start in its own words.
TEST_F(SetupView, AFolderThatCantBeWrittenIsTakenAndRefusedAtStart) {
    const std::string notWritable = message(ScreenRecordingError::outputNotWritable());
    const std::string aFile = (std::filesystem::path(outFolder()) / "notes.txt").string();
    // The temporary stream closes at the end of this statement, so a regular file is in place
    // before a path is built beneath it.
    std::ofstream(aFile) << "x";
    struct Row {
        const char* name;
        std::string chosen;
    };
    for (const Row& row : std::vector<Row>{{"a folder that is missing", outFolder() + "/missing/Take.mov"},
                                           {"a file in place of the folder", aFile + "/Take.mov"}}) {
        SCOPED_TRACE(row.name);
        // The flag is on while the view takes the path and goes off just before Start, which ties
        // the refusal to Start and not to the choice. It also undoes what the previous row left
        // behind.
        m.writable = true;
        // Each row needs a recorder freshly in setup: the first finds the one from SetUp, the
        // second comes after a refused start. The old setup is cancelled before the new one
        // begins.
        recorder->cancelConfiguring();
        recorder->startSetup(*project);
        ASSERT_EQ(recorder->state().kind(), Kind::configuring);
        makeView();
        dialogAnswer = row.chosen;
        view->chooseOutputLocation();
        EXPECT_EQ(view->outputURL(), row.chosen);
        EXPECT_FALSE(shown("footerError"));
        m.writable = false;  // the recorder finds the folder as the disk has it
        view->startRecording();
        // Runs queued work first, so a start that went through only later would be caught as well.
        drain();
        EXPECT_FALSE(started());
        ASSERT_TRUE(recorder->errorMessage());
        EXPECT_EQ(*recorder->errorMessage(), notWritable);
    }
}

// Unlike a missing folder, which waits for Start, a relative path is turned down as soon as the
// dialog returns: the old file stays and the footer says why. A good choice afterwards clears that
// message.
TEST_F(SetupView, APathThatIsNotAPlaceIsRefusedInTheFooter) {
    const std::string before = view->outputURL();
    const std::string notWritable = message(ScreenRecordingError::outputNotWritable());
    dialogAnswer = std::string("relative/Take.mov");
    view->chooseOutputLocation();
    EXPECT_EQ(view->outputURL(), before);
    EXPECT_TRUE(shown("footerError"));
    EXPECT_EQ(find<QLabel>("footerError")->text().toStdString(), notWritable);
    dialogAnswer = outFolder() + "/Fine.mov";
    view->chooseOutputLocation();
    EXPECT_EQ(view->outputURL(), outFolder() + "/Fine.mov");
    EXPECT_FALSE(shown("footerError"));
}

// Home itself is shown as a bare "~", and a folder below it as "~" plus the rest of its path.
TEST_F(SetupView, TheFolderLineNamesHomeWithATilde) {
    const std::string home = platform::Places::home().string();
    std::filesystem::create_directories(home);
    dialogAnswer = home + "/Take.mov";
    view->chooseOutputLocation();
    ASSERT_EQ(view->outputURL(), home + "/Take.mov");
    EXPECT_EQ(view->outputFolderDisplay(), "~");
    EXPECT_EQ(find<ElidedLabel>("outputFolderLine")->fullText(), "~");
    dialogAnswer = outFolder() + "/Take.mov";
    view->chooseOutputLocation();
    // The expected text depends on where the temporary folder lies. With home /home/u,
    // /home/u/tmp/out becomes ~/tmp/out, while /tmp/out stays whole. The slash added to home keeps
    // /home/u2 from matching.
    EXPECT_EQ(find<ElidedLabel>("outputFolderLine")->fullText().toStdString(),
              outFolder().rfind(home + "/", 0) == 0 ? "~" + outFolder().substr(home.size()) : outFolder());
}

// The clicks switch must stay usable with the pointer off. In the expected pair the first value is
// the pointer and the second the clicks.
TEST_F(SetupView, PointerAndClicksAreIndependent) {
    find<QCheckBox>("showPointerToggle")->setChecked(false);
    auto* clicks = find<QCheckBox>("showClicksToggle");
    EXPECT_TRUE(clicks->isEnabled());
    clicks->setChecked(true);
    find<QCheckBox>("computerAudioToggle")->setChecked(false);
    EXPECT_EQ(view->options().cursor, (CursorConfiguration{false, true}));
    view->startRecording();
    ASSERT_TRUE(recorder->request());
    EXPECT_EQ(recorder->request()->cursor, (CursorConfiguration{false, true}));
    EXPECT_FALSE(recorder->request()->capturesSystemAudio);
}

TEST_F(SetupView, OnWaylandTheSourceSaysThePanelIsNotShown) {
    EXPECT_FALSE(shown("waylandNote"));
    const char* before = std::getenv("WAYLAND_DISPLAY");
    // Copied into a string of its own, because the pointer from getenv may no longer hold the old
    // value once setenv has run.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    // The variable is set only while the view is built and put back before the checks, so later
    // tests see the environment as it was. The note must therefore be settled when the view is
    // made.
    makeView();
    if (saved)
        ::setenv("WAYLAND_DISPLAY", saved->c_str(), 1);
    else
        ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(shown("waylandNote"));
    EXPECT_FALSE(find<QLabel>("waylandNote")->text().isEmpty());
}

// These services leave saveDialog unset, which makes the view open its own dialog. Access is left
// unset too, as this test never starts a recording.
TEST_F(SetupView, TheRealSaveDialogOffersMoviesFromTheCurrentFile) {
    ScreenRecordingSetupView::Services s;
    s.microphones = [] { return std::vector<ScreenRecordingMicrophoneDevice>{}; };
    s.defaultMicrophoneID = [] { return std::nullopt; };
    s.settings = settings.get();
    view->setServices(std::move(s));  // the dialog is the real one
    const std::string before = std::filesystem::path(view->outputURL()).filename().string();
    QString title, folder, typed;
    QStringList filters;
    bool seen = false;
    QObject timers;  // the timers end with the test
    // chooseOutputLocation returns only after the dialog has closed, so the code that works the
    // dialog is queued beforehand and runs from the dialog's event loop. It writes to locals of
    // this test, which is why the timers must not outlive it.
    QTimer::singleShot(0, &timers, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            // Everything is read before selectFile, which replaces the proposed name in the edit
            // field.
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) typed = name->text();
            dialog->selectFile(QString::fromStdString(outFolder() + "/Chosen"));
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    // Should the dialog not be found, it is closed rather than left waiting for a person.
    QTimer::singleShot(20000, &timers, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) QMetaObject::invokeMethod(dialog, "reject");
    });
    // Whichever timer closes the dialog, control comes back here; after the fallback seen is still
    // false and the test ends at the next line.
    view->chooseOutputLocation();
    ASSERT_TRUE(seen) << "no save dialog came up";
    EXPECT_EQ(title, "Choose where to save this screen recording.");
    EXPECT_EQ(folder.toStdString(), outFolder());
    EXPECT_EQ(typed.toStdString(), before);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.front().endsWith("(*.mov)")) << filters.front().toStdString();
    // The name was chosen without an extension, so the real dialog's path also ends up with .mov.
    EXPECT_EQ(view->outputURL(), outFolder() + "/Chosen.mov");
}

}  // namespace
}  // namespace tavlen
