// The two decision sheets: which rows and buttons they show for which recording, their texts,
// the instant help of each button, Return on the default button, one decision per press, and a
// long file name kept on one line, shortened in the middle.
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"
#include "Tavlen/editor/recording/ScreenRecordingSheetRules.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/project/Localized.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavlen {
namespace {

using Choice = ScreenRecordingSheetChoice;
using Resolution = ScreenRecordingManifest::FileResolution;

// Builds a recording result marked as partial, filling four fields and leaving the rest at their
// defaults. The duration is in seconds: 75 is shown as 1:15, and 0 means no known length. A
// missing reason stays missing instead of turning into an empty text, which is what lets a test
// ask for a sheet without a reason row.
ScreenRecordingResult partialResult(std::optional<std::string> reason, double duration,
                                    std::string file = "/home/ada/Movies/Talk.mov") {
    ScreenRecordingResult r;
    r.mainURL = std::move(file);
    r.duration = duration;
    r.isPartial = true;
    r.partialReason = std::move(reason);
    return r;
}

// Builds a pending recovery for the sheet tests. The plan's action is the same offered salvage
// whatever the arguments, so the differences between sheets come from the kind, needsCommit and
// the two file resolutions. Leaving out micResolution means there is no microphone file to
// resolve.
PendingRecovery recovery(PendingRecovery::Kind kind, bool needsCommit, Resolution mainResolution,
                         std::optional<Resolution> micResolution = std::nullopt) {
    ScreenRecordingRecoveryPlan plan{ScreenRecordingRecoveryAction::offerSalvage("/tmp/.Talk.x.partial.mov", std::nullopt),
                                     mainResolution, micResolution};
    PendingRecovery p{ScreenRecordingManifest{}, plan, kind, needsCommit, 0, {}};
    // A microphone-only recovery points at the hidden temporary file, while the other kind points
    // at the movie's final name. The sheet's file row is taken from this path.
    p.result.mainURL = kind == PendingRecovery::Kind::microphoneOnly
                           ? "/home/ada/Movies/.Talk-Mic.3F2A.partial.m4a"
                           : "/home/ada/Movies/Talk.mov";
    // 75 seconds gives the 1:15 that the recovery test expects. The microphone-only kind has no
    // length to show and gets 0.
    p.result.duration = kind == PendingRecovery::Kind::microphoneOnly ? 0 : 75;
    p.result.partialReason = "This recording was saved but never added to the timeline.";
    return p;
}

// Lists the choices a sheet offers, relying on button() giving null for a choice the sheet does
// not have. The order is that of the loop, not of the layout, so comparing the result proves which
// buttons exist but says nothing about where they stand.
std::vector<Choice> shownButtons(const ScreenRecordingDecisionSheet& sheet) {
    std::vector<Choice> shown;
    for (Choice c : {Choice::discard, Choice::keepFile, Choice::addToTimeline})
        if (sheet.button(c)) shown.push_back(c);
    return shown;
}

// Fixture for the tests that build real widgets. Qt needs an application object before the first
// QWidget is constructed, so SetUp makes sure of one ahead of each test body. The
// RecordingSheetRules tests further down create no widgets and use plain TEST.
class DecisionSheets : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }
};

TEST_F(DecisionSheets, ThePartialSheetShowsItsRowsWithOrWithoutAReason) {
    struct Case {
        const char* what;
        std::optional<std::string> reason;
        double duration;
        const char* length;
    } cases[] = {
        {"a reason and a length", "The display went away.", 75, "1:15"},
        {"no reason, no length: the dash", std::nullopt, 0, "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRecordingPartialSheet sheet(partialResult(c.reason, c.duration), [](bool) {});
        EXPECT_EQ(sheet.width(), 420);
        EXPECT_EQ(sheet.titleLabel()->text(), "Recording is incomplete");
        EXPECT_FALSE(sheet.symbolLabel()->pixmap().isNull());
        // The sheet is never shown here, so isVisible() would be false for all of its children.
        // isVisibleTo(&sheet) asks instead whether the label would appear once the sheet does,
        // which is false only if the label itself, or something between it and the sheet, was
        // hidden.
        EXPECT_EQ(sheet.reasonLabel()->isVisibleTo(&sheet), c.reason.has_value());
        if (c.reason) {
            EXPECT_EQ(sheet.reasonLabel()->text().toStdString(), *c.reason);
        }
        // The length row stays even when the duration is 0 and then carries the dash. The recovery
        // sheet differs: it drops the whole row for a microphone-only recording.
        EXPECT_TRUE(sheet.lengthRow()->isVisibleTo(&sheet));
        EXPECT_EQ(sheet.lengthValue()->text(), c.length);
        EXPECT_EQ(sheet.fileValue()->fullText(), "Talk.mov");
        EXPECT_EQ(sheet.noteLabel()->text(),
                  "The file is already saved where you chose. Adding it to the timeline is optional.");
        EXPECT_EQ(shownButtons(sheet), (std::vector<Choice>{Choice::keepFile, Choice::addToTimeline}));
        EXPECT_EQ(sheet.button(Choice::keepFile)->text(), "Keep file only");
        EXPECT_EQ(sheet.button(Choice::addToTimeline)->text(), "Add to timeline");
        EXPECT_EQ(sheet.defaultButton(), sheet.button(Choice::addToTimeline));
        // Keep at the leading edge, Add at the trailing edge.
        sheet.adjustSize();
        // x() is relative to the button's parent and means something only after the layout has
        // placed the buttons, which is why the unshown sheet is given its size first.
        EXPECT_LT(sheet.button(Choice::keepFile)->x(), sheet.button(Choice::addToTimeline)->x());
    }
}

// The table ties each part of the sheet to its cause. The kind sets the title and the length row.
// needsCommit picks the note: true promises that keeping saves the file, false says it is already
// saved. Discard appears only while no file is committed, so one committed file, movie or
// microphone, is enough to remove it. Add is missing for microphone-only audio.
TEST_F(DecisionSheets, TheRecoverySheetShowsWhatCanBeDoneWithTheRecording) {
    struct Case {
        const char* what;
        PendingRecovery recovery;
        const char* title;
        bool lengthRow;
        const char* note;
        std::vector<Choice> buttons;
        // True in exactly the rows whose buttons include addToTimeline. Without that button the
        // sheet has no default, and neither Keep nor Discard takes its place.
        bool hasDefault;
    } cases[] = {
        {"a salvaged movie", recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true)),
         "Recover unfinished recording", true, "Keeping it saves the file where you originally chose.",
         {Choice::discard, Choice::keepFile, Choice::addToTimeline}, true},
        {"only the microphone",
         recovery(PendingRecovery::Kind::microphoneOnly, true, Resolution::notCommitted(true),
                  Resolution::notCommitted(true)),
         "Recover microphone audio", false, "Keeping it saves the file where you originally chose.",
         {Choice::discard, Choice::keepFile}, false},
        {"files already at their final names",
         recovery(PendingRecovery::Kind::recording, false, Resolution::committed()), "Recover unfinished recording",
         true, "The file is already saved where you chose.", {Choice::keepFile, Choice::addToTimeline}, true},
        {"a salvage whose movie is already committed",
         recovery(PendingRecovery::Kind::recording, true, Resolution::committed(), Resolution::notCommitted(true)),
         "Recover unfinished recording", true, "Keeping it saves the file where you originally chose.",
         {Choice::keepFile, Choice::addToTimeline}, true},
        {"a salvage whose microphone is already committed",
         recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true), Resolution::committed()),
         "Recover unfinished recording", true, "Keeping it saves the file where you originally chose.",
         {Choice::keepFile, Choice::addToTimeline}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRecordingRecoverySheet sheet(c.recovery, [](RecoveryDecision) {});
        EXPECT_EQ(sheet.width(), 440);
        EXPECT_EQ(sheet.titleLabel()->text(), c.title);
        EXPECT_FALSE(sheet.symbolLabel()->pixmap().isNull());
        EXPECT_EQ(sheet.reasonLabel()->text(), "This recording was saved but never added to the timeline.");
        EXPECT_EQ(sheet.lengthRow()->isVisibleTo(&sheet), c.lengthRow);
        // The value is checked only where its row is shown. 75 seconds is one minute and 15
        // seconds, hence 1:15.
        if (c.lengthRow) {
            EXPECT_EQ(sheet.lengthValue()->text(), "1:15");
        }
        EXPECT_EQ(sheet.noteLabel()->text(), c.note);
        EXPECT_EQ(shownButtons(sheet), c.buttons);
        EXPECT_EQ(sheet.defaultButton() != nullptr, c.hasDefault);
    }
    // Before the decision a microphone-only recovery names the microphone's temporary file.
    ScreenRecordingRecoverySheet mic(
        recovery(PendingRecovery::Kind::microphoneOnly, true, Resolution::notCommitted(true)), [](RecoveryDecision) {});
    // Only the directory is cut from the path; the leading dot and the .partial part stay.
    // fullText() is the name before any shortening to the label's width.
    EXPECT_EQ(mic.fileValue()->fullText(), ".Talk-Mic.3F2A.partial.m4a");
}

// Clicks the buttons of one sheet one after another. A sheet neither locks nor closes itself after
// a decision, so a later press on the same sheet is reported too, and whoever hosts the sheet has
// to take it away after the first answer.
TEST_F(DecisionSheets, EachButtonDecidesOnceWithItsOwnDecision) {
    std::vector<bool> partialDecisions;
    ScreenRecordingPartialSheet partial(partialResult("Cut short.", 4), [&](bool add) { partialDecisions.push_back(add); });
    partial.button(Choice::keepFile)->click();
    partial.button(Choice::addToTimeline)->click();
    // The partial sheet reports a plain bool: false for keeping the file, true for adding it.
    // Comparing the whole vector checks the values, their order and that no press reported twice.
    EXPECT_EQ(partialDecisions, (std::vector<bool>{false, true}));

    std::vector<RecoveryDecision> decisions;
    ScreenRecordingRecoverySheet sheet(recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true)),
                                       [&](RecoveryDecision d) { decisions.push_back(d); });
    sheet.button(Choice::discard)->click();
    sheet.button(Choice::keepFile)->click();
    sheet.button(Choice::addToTimeline)->click();
    EXPECT_EQ(decisions, (std::vector<RecoveryDecision>{RecoveryDecision::discard, RecoveryDecision::keepFile,
                                                        RecoveryDecision::addToTimeline}));
}

TEST_F(DecisionSheets, TheButtonsHaveInstantHelpAndOnlyAddShowsTheReturnBadge) {
    ScreenRecordingRecoverySheet sheet(recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true)),
                                       [](RecoveryDecision) {});
    struct Case {
        Choice choice;
        const char* help;
        bool mark;
    } cases[] = {
        {Choice::discard, "Delete the recovered file", false},
        {Choice::keepFile, "Leave the recovered file on disk without adding it to the timeline", false},
        {Choice::addToTimeline, "Put the recovered recording on the timeline", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        // The help object is a child of its button, so findChild reaches it without an accessor on
        // the sheet. The assertion after it ends the test before a null pointer could be used.
        auto* help = sheet.button(c.choice)->findChild<InstantHelpModifier*>();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->label(), c.help);
        if (c.mark) {
            ASSERT_TRUE(help->shortcut());
            EXPECT_EQ(*help->shortcut(), HelpShortcut::returnKey());
            EXPECT_FALSE(help->shortcut()->key);  // Return comes from the default button
            // The badge is only a display. The help binds no key of its own, so the Return press
            // has a single route, through the sheet's default button.
            EXPECT_EQ(help->keyBinding(), nullptr);
        } else {
            EXPECT_FALSE(help->shortcut());
        }
    }
    // The partial sheet has its own help wording, which speaks of the recording and not of a
    // recovered file, while the Return badge on Add is the same.
    ScreenRecordingPartialSheet partial(partialResult(std::nullopt, 4), [](bool) {});
    EXPECT_EQ(partial.button(Choice::keepFile)->findChild<InstantHelpModifier*>()->label(),
              "Leave the recording on disk without adding it to the timeline");
    auto* add = partial.button(Choice::addToTimeline)->findChild<InstantHelpModifier*>();
    EXPECT_EQ(add->label(), "Put the recording on the timeline");
    ASSERT_TRUE(add->shortcut());
    EXPECT_EQ(*add->shortcut(), HelpShortcut::returnKey());
}

// The sheets as the presenter hosts them: in a dialog, with the focus on another button.
TEST_F(DecisionSheets, ReturnPressesAddToTimelineWhereItIsShown) {
    std::vector<bool> partialDecisions;
    std::vector<RecoveryDecision> decisions;
    struct Case {
        const char* what;
        // A factory, because each sheet has to be created inside the loop, next to the dialog that
        // will own it. The count function reads the list that the case's callback fills.
        std::function<ScreenRecordingDecisionSheet*()> make;
        std::function<std::size_t()> count;
        bool pressesAdd;
    } cases[] = {
        {"partial",
         [&] { return new ScreenRecordingPartialSheet(partialResult(std::nullopt, 3), [&](bool a) { partialDecisions.push_back(a); }); },
         [&] { return partialDecisions.size(); }, true},
        {"recovered movie",
         [&] {
             return new ScreenRecordingRecoverySheet(
                 recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true)),
                 [&](RecoveryDecision d) { decisions.push_back(d); });
         },
         [&] { return decisions.size(); }, true},
        {"recovered microphone: no default button",
         [&] {
             return new ScreenRecordingRecoverySheet(
                 recovery(PendingRecovery::Kind::microphoneOnly, true, Resolution::notCommitted(true)),
                 [&](RecoveryDecision d) { decisions.push_back(d); });
         },
         [&] { return decisions.size(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog host;
        auto* layout = new QVBoxLayout(&host);
        ScreenRecordingDecisionSheet* sheet = c.make();
        // Adding the sheet to the dialog's layout makes it a child of the dialog, so host deletes
        // it at the end of the iteration and the raw pointer from make() needs no delete.
        layout->addWidget(sheet);
        host.show();
        QPushButton* keep = sheet->button(Choice::keepFile);
        // In a QDialog, a focused button with autoDefault on would take Return for itself. With
        // the focus on Keep, the key press shows that Return still goes to Add, or to nothing
        // where there is no default button.
        keep->setFocus();
        // The two recovery cases share one list, so counts are compared with the value before the
        // keys. The movie case takes it from 0 to 2, and the microphone case starts at 2 and must
        // stay there.
        const std::size_t before = c.count();
        QTest::keyClick(keep, Qt::Key_Return);
        EXPECT_EQ(c.count(), before + (c.pressesAdd ? 1 : 0));
        // Enter on the keypad is a separate key in Qt, and this time it is sent to the dialog and
        // not to the focused button.
        QTest::keyClick(&host, Qt::Key_Enter);
        EXPECT_EQ(c.count(), before + (c.pressesAdd ? 2 : 0));
        EXPECT_TRUE(host.isVisible());  // the presenter closes the sheet, never the key
    }
    // The counts above cannot tell which button answered. These lists do: two presses of Add per
    // sheet that has it, and nothing from the microphone sheet.
    EXPECT_EQ(partialDecisions, (std::vector<bool>{true, true}));
    EXPECT_EQ(decisions, (std::vector<RecoveryDecision>{RecoveryDecision::addToTimeline, RecoveryDecision::addToTimeline}));
}

TEST_F(DecisionSheets, ALongFileNameStaysOnOneLineShortenedInTheMiddle) {
    const std::string name = "Screen Recording of the quarterly planning meeting with every team in the building "
                             "2026-12-19 14.05.09 final take.mov";
    ScreenRecordingPartialSheet sheet(partialResult(std::nullopt, 4, "/home/ada/Movies/" + name), [](bool) {});
    sheet.show();
    // Lets the pending layout and resize events run, so the label shortens its text to the width
    // it really has on screen.
    QCoreApplication::processEvents();
    ElidedLabel* file = sheet.fileValue();
    EXPECT_EQ(file->fullText().toStdString(), name);
    const QString shown = file->text();
    // 0x2026 is the ellipsis character. Together with the two checks below, which find both ends
    // of the name intact, it shows that the cut was made in the middle.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Screen Recording")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("take.mov")) << shown.toStdString();
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_LE(QFontMetrics(file->font()).horizontalAdvance(shown), file->width());
    // Strictly less than two lines. With a line spacing of 16 pixels, for example, the label may
    // be at most 31 high.
    EXPECT_LE(file->height(), 2 * QFontMetrics(file->font()).lineSpacing() - 1);
    EXPECT_EQ(sheet.width(), 420);  // the sheet does not grow with the name
}

TEST_F(DecisionSheets, AChangeOfTheInterfaceLanguageReachesEveryFixedText) {
    ScreenRecordingPartialSheet sheet(partialResult("The display went away.", 4), [](bool) {});
    const std::map<std::string, std::string> german = {
        {"Recording is incomplete", "Aufnahme ist unvollständig"},
        {"Length", "Länge"},
        {"File", "Datei"},
        {"Keep file only", "Nur Datei behalten"},
        {"Put the recording on the timeline", "Aufnahme in die Zeitleiste legen"},
    };
    // The installed function refers to the local map, so it must be removed again before this test
    // returns. A text missing from the map comes back in English, as Add to timeline does here.
    // The key is turned into a std::string because this map cannot be searched with a string_view.
    setLocalizedLookup([&german](std::string_view english) {
        const auto it = german.find(std::string(english));
        return it == german.end() ? std::string(english) : it->second;
    });
    // The sheet was built with the English texts. This call makes it fetch its fixed texts again
    // through the lookup now in place.
    sheet.retranslate();
    EXPECT_EQ(sheet.titleLabel()->text(), "Aufnahme ist unvollständig");
    EXPECT_EQ(sheet.button(Choice::keepFile)->text(), "Nur Datei behalten");
    EXPECT_EQ(sheet.reasonLabel()->text(), "The display went away.");  // the recording's own text stays
    EXPECT_EQ(sheet.fileValue()->fullText(), "Talk.mov");
    EXPECT_EQ(sheet.button(Choice::addToTimeline)->findChild<InstantHelpModifier*>()->label(),
              "Aufnahme in die Zeitleiste legen");
    // An empty function takes the lookup out, and the sheet falls back to the English source
    // texts. It also keeps the German texts from leaking into later tests.
    setLocalizedLookup({});
    sheet.retranslate();
    EXPECT_EQ(sheet.titleLabel()->text(), "Recording is incomplete");
}

// The reason and the file name are shown as they are, however long: the file row's label
// shortens a long name in the middle on screen, and the reason wraps.
TEST(RecordingSheetRules, TheReasonAndTheFileNameReachTheSheetAsTheyAre) {
    // A file name of the 255 bytes a Linux name may take, of two-byte letters, and a failure
    // that quotes a long output path (a path may take 4096 bytes).
    const std::string longestName = std::string(1, 'x') + [] {
        // The sum is 1 + 121 × 2 + 8 + 4 = 255 bytes. The single x in front puts each two-byte
        // letter at an odd offset, so cutting the name after an even number of bytes within that
        // run would split a letter.
        std::string s;
        for (int i = 0; i < 121; ++i) s += "å";
        return s;
    }() + "take.mov" + std::string(4, 'y');
    // 11 + 2100 + 9 = 2120 bytes. It is used as text only; no such file is created.
    const std::string longPath = "/media/ada/" + std::string(2100, 'p') + "/Talk.mov";
    const std::string longReason = "Orvik couldn’t write " + longPath + ": No space left on device";
    struct Row {
        std::string location, reason, file;
    };
    const std::vector<Row> rows = {
        {"/a/b/Talk.mov", "Cut short.", "Talk.mov"},
        {"file:///a/b/Tal%20k.mov", "Cut short.", "Tal%20k.mov"},
        {"/home/ada/" + longestName, longReason, longestName},
        {longPath, longReason, "Talk.mov"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location.substr(0, 40));
        EXPECT_EQ(ScreenRecordingSheetRules::displayFileName(row.location), row.file);
        ScreenRecordingResult r = partialResult(row.reason, 1, row.location);
        const ScreenRecordingSheetContent partial = ScreenRecordingSheetRules::partialSheet(r);
        EXPECT_EQ(partial.reason, row.reason);
        EXPECT_EQ(partial.fileName, row.file);
        PendingRecovery p = recovery(PendingRecovery::Kind::recording, true, Resolution::notCommitted(true));
        // Replaces the fixed path and reason set by recovery() with those of the row, so both
        // kinds of sheet are checked against the same input.
        p.result = r;
        const ScreenRecordingSheetContent recovered = ScreenRecordingSheetRules::recoverySheet(p);
        EXPECT_EQ(recovered.reason, row.reason);
        EXPECT_EQ(recovered.fileName, row.file);
    }
}

TEST(RecordingSheetRules, EachSheetShowsOnItsWindowOnly) {
    using Rules = ScreenRecordingSheetRules::Situation;
    using Kind = ScreenRecordingState::Kind;
    using Driver = ScreenRecordingSession::Driver;
    // Two locals give two distinct, non-null addresses to stand for projects. The pointers may
    // only be compared: there is no VideoEditProject behind them to read.
    int a = 0, b = 0;
    const auto* first = reinterpret_cast<const VideoEditProject*>(&a);
    const auto* second = reinterpret_cast<const VideoEditProject*>(&b);
    // The arguments are the window asked about, the target and the main window. With second as the
    // target, second matches and first does not, although first is the main window.
    EXPECT_TRUE(ScreenRecordingSheetRules::isTargetWindow(second, second, first));
    EXPECT_FALSE(ScreenRecordingSheetRules::isTargetWindow(first, second, first));
    EXPECT_TRUE(ScreenRecordingSheetRules::isTargetWindow(first, nullptr, first));  // no target: the main window
    EXPECT_FALSE(ScreenRecordingSheetRules::isTargetWindow(second, nullptr, first));

    struct Case {
        const char* what;
        // After the state and the driver come four flags, as the rows use them: this window is the
        // target, it is the main window, a partial result waits, a recovery waits.
        Rules situation;
        bool setup, partial, recovery;
    } cases[] = {
        {"user set-up on the target", {Kind::configuring, Driver::user, true, false, false, false}, true, false, false},
        {"user set-up elsewhere", {Kind::configuring, Driver::user, false, true, false, false}, false, false, false},
        {"AI set-up", {Kind::configuring, Driver::ai, true, true, false, false}, false, false, false},
        {"choosing a source", {Kind::choosingSource, Driver::user, true, true, false, false}, false, false, false},
        {"partial on the target", {Kind::partialRecovery, Driver::user, true, false, true, false}, false, true, false},
        {"partial elsewhere", {Kind::partialRecovery, Driver::user, false, true, true, false}, false, false, false},
        {"recovery on the main window", {Kind::partialRecovery, Driver::user, true, true, false, true}, false, false,
         true},
        {"recovery on a project window", {Kind::partialRecovery, Driver::user, true, false, false, true}, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three questions are put to every row, so a row also proves that the other sheets
        // stay away. Set-up needs the configuring state, a user as driver and the target window;
        // the partial sheet follows the target too, while the recovery sheet follows the main
        // window.
        EXPECT_EQ(ScreenRecordingSheetRules::showsSetup(c.situation), c.setup);
        EXPECT_EQ(ScreenRecordingSheetRules::showsPartial(c.situation), c.partial);
        EXPECT_EQ(ScreenRecordingSheetRules::showsRecovery(c.situation), c.recovery);
    }
}

}  // namespace
}  // namespace tavlen
