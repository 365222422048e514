// The editor's toolbars against the project: switch states and their undo steps, which buttons
// are enabled for which selection and history, the playhead rules, zoom steps, the window
// toolbar's widths and export state, the frame-rate menu, and the clip fades' filter text.
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/VideoFadeFilter.h"
#include "Tavlen/editor/shell/MissingMediaBar.h"
#include "Tavlen/editor/shell/VideoEditProjectMenu.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/MenuRebuild.h"
#include "Tavlen/editor/toolbar/RecordingControls.h"
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/editor/toolbar/ToolbarPopover.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchActivityView.h"
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSlider>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Qt needs an application object before any widget or pixmap. As a base class this is constructed
// before the members of the derived fixture, which a call in the fixture's constructor body could
// not ensure.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

// A project, a clock and a settings store for one test. The store lives in memory, so switching
// things here leaves no stored settings behind. The tests create the fixture before their
// toolbars, so it is destroyed after them.
struct ToolbarFixture : ApplicationFirst {
    ToolbarFixture() {
        project.setSettings(settings);
    }
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    VideoEditProject project;
    PlayerClock clock{1.0 / 30};

    // Counts by undoing until nothing is left, then redoes as many steps, so the caller gets back
    // the state and the history position it had. Views that follow the project see every one of
    // these steps.
    int undoSteps() {
        int n = 0;
        while (project.canUndo()) {
            project.undo();
            ++n;
        }
        for (int i = 0; i < n; ++i) project.redo();
        return n;
    }
    // The fixture's clock is not the project's own. The toolbar's buttons follow the clock while
    // edits use the project's playhead, so a test that moved only one would check a button at one
    // time and act at another.
    void seek(double t) {
        clock.seek(t);
        project.setPlayheadTime(t);
    }
};

// The title a person reads: Qt drops a single "&" (the mnemonic mark) and shows "&&" as "&".
QString shown(const QAction* a) {
    QString out;
    const QString text = a->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps past the mark and lets the next line append whatever follows. "A && B" becomes "A
        // & B" and "&File" becomes "File"; a mark at the very end has nothing after it, so the
        // loop ends.
        if (text[i] == QLatin1Char('&') && ++i == text.size()) break;
        out += text[i];
    }
    return out;
}

// Separators appear as "--", so a comparison of the list also checks where the groups are divided.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("--") : shown(a));
    return out;
}

}  // namespace

TEST(TimelineToolbarToggles, MagnetIsOneUndoStepOthersNone) {
    ToolbarFixture f;
    TimelineToolbarToggles toggles(f.project);
    EXPECT_TRUE(toggles.magnet()->drawsMagnet());
    EXPECT_TRUE(toggles.magnet()->icon().isNull()) << "the magnet is drawn, never a theme icon";
    EXPECT_FALSE(toggles.magnet()->isChecked());

    toggles.magnet()->click();
    EXPECT_TRUE(f.project.magnetEnabled());
    EXPECT_TRUE(toggles.magnet()->isChecked());
    // Counting steps undoes and redoes the click, so the magnet is on again afterwards and the
    // undo below has that same step to take back.
    EXPECT_EQ(f.undoSteps(), 1);
    EXPECT_EQ(f.project.undoActionName(), "Edit Timeline");
    EXPECT_EQ(f.settings->boolValue("magnetEnabled"), true);
    f.project.undo();
    EXPECT_FALSE(toggles.magnet()->isChecked()) << "undo flips the switch back";

    struct Case {
        ToolbarToggle* toggle;
        const char* key;
        // A function and not a stored value, so each case reads the project both before and after
        // its click.
        std::function<bool()> value;
    };
    const Case cases[] = {
        {toggles.snapping(), "snappingEnabled", [&] { return f.project.snappingEnabled(); }},
        {toggles.linkage(), "linkageEnabled", [&] { return f.project.linkageEnabled(); }},
        {toggles.follow(), "timelineFollowsPlayhead", [&] { return f.project.timelineFollowsPlayhead(); }},
    };
    for (const Case& c : cases) {
        const bool before = c.value();
        EXPECT_EQ(c.toggle->isChecked(), before) << c.key;
        // The undo above left a step to redo. Comparing both flags therefore shows that these
        // switches neither add an undo step nor throw away the redo history, as a normal edit
        // would.
        const bool couldUndo = f.project.canUndo(), couldRedo = f.project.canRedo();
        c.toggle->click();
        EXPECT_EQ(c.value(), !before) << c.key;
        EXPECT_EQ(c.toggle->isChecked(), !before) << c.key;
        EXPECT_EQ(f.settings->boolValue(c.key), !before) << c.key;
        EXPECT_EQ(f.project.canUndo(), couldUndo) << c.key << " adds no undo step";
        EXPECT_EQ(f.project.canRedo(), couldRedo) << c.key;
    }
    // Remembered for the next project.
    VideoEditProject next;
    // A second project on the same store stands for the next one opened; the check that follows is
    // that the store holds a value for snapping.
    next.setSettings(f.settings);
    EXPECT_TRUE(f.settings->boolValue("snappingEnabled").has_value());
}

TEST(ToolbarControls, AnOnSwitchIsTintedTealInClassicAndWithTheAccentInForest) {
    ensureApplication();
    AppThemeStore& themes = AppThemeStore::shared();
    // The theme store is shared by the whole process, so the theme found here is put back at the
    // end for the tests that run later.
    const AppTheme before = themes.theme();
    bool on = true;
    ToolbarToggle toggle("link", "Linkage: what sits on a V1 clip moves and deletes with it", std::nullopt,
                         [&] { return on; }, [&](bool v) { on = v; });
    // No layout sizes a control that stands alone, so it gets its minimum size before it is
    // grabbed.
    toggle.resize(toggle.minimumSize());
    // The pixels of a colour's hue: the symbol takes the tint in the shade that reads on its
    // tinted fill, so its hue is the tint's whatever the shade.
    const auto near = [&](QColor want) {
        const QImage image = toggle.grab().toImage();
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Hue is an angle, so the distance has to be measured both ways round: 355 and 5
                // are 350 apart one way and 10 the other. Grey pixels have no hue, and the
                // saturation limit in the next line leaves them out.
                const int apart = std::abs(c.hsvHue() - want.hsvHue());
                hits += c.hsvSaturation() >= 100 && std::min(apart, 360 - apart) <= 8;
            }
        return hits;
    };
    struct Case {
        AppTheme theme;
        QColor tint, other;
    };
    // The two tints have hues of about 189 and 163. They are 26 apart, more than twice the
    // tolerance of 8, so no pixel can count for both.
    for (const Case& c : {Case{AppTheme::classic, QColor(48, 176, 199), QColor(18, 63, 50)},
                          Case{AppTheme::forest, QColor(18, 63, 50), QColor(48, 176, 199)}}) {
        themes.setThemeValue(c.theme);
        EXPECT_GT(near(c.tint), 4) << static_cast<int>(c.theme);
        EXPECT_EQ(near(c.other), 0) << static_cast<int>(c.theme);
    }
    themes.setThemeValue(before);
}

// A symbol (the icon theme's or a drawn one) is drawn in the application's ink, which follows
// the theme and the desktop: light on a dark desktop, dark on a light one; disabled, in the
// disabled ink.
TEST(SymbolIcons, TakeTheInkOfTheApplicationsPalette) {
    ensureApplication();
    // The palette belongs to the whole application. It is saved here and restored at the end, or
    // later tests would draw with the last one set.
    const QPalette before = QApplication::palette();
    // Active and disabled inks are set to clearly different colours, so a symbol drawn with the
    // wrong one cannot match by chance.
    QPalette dark = before;
    dark.setColor(QPalette::Active, QPalette::WindowText, QColor(252, 252, 252));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 160, 170));
    QPalette light = before;
    light.setColor(QPalette::Active, QPalette::WindowText, QColor(20, 30, 25));
    light.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    // The colour of the symbol's most opaque pixel.
    const auto inkOf = [](const QPixmap& pm) {
        const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::transparent);
        // Edge pixels of a smooth shape are partly transparent and may have lost colour precision,
        // so the most opaque pixel is the best witness of the ink. The first one wins a tie.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
        // The palette's colours are opaque and a colour comparison includes alpha, so what is left
        // of the pixel's transparency is dropped.
        best.setAlpha(255);
        return best;
    };
    for (const QPalette& palette : {dark, light}) {
        QApplication::setPalette(palette);
        for (const char* symbol : {"trash", "plus", "rectangle", "character.bubble.fill", "arrow.down.circle"}) {
            SCOPED_TRACE(symbol);
            // Asked for again after each palette change, and the pixmaps with it, so what is
            // compared is drawn under the palette now in force.
            const QIcon icon = SymbolIcon::icon(symbol);
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(inkOf(icon.pixmap(QSize(16, 16))), palette.color(QPalette::Active, QPalette::WindowText));
            EXPECT_EQ(inkOf(icon.pixmap(QSize(16, 16), QIcon::Disabled)), palette.color(QPalette::Disabled, QPalette::WindowText));
        }
    }
    QApplication::setPalette(before);
}

// A busy icon stays enabled and its click still runs the action. It also sets a real shortcut,
// which the button binds, against a caption that only shows a key.
TEST(ToolbarControls, BusyIconKeepsItsActionAndCaptionsBindOnlyKeys) {
    ensureApplication();
    int runs = 0;
    ToolbarIcon icon("snowflake", "Freeze the frame at the playhead",
                     HelpShortcut::withKey('f', Qt::ShiftModifier | Qt::ControlModifier), [&] { ++runs; });
    icon.setBusy(true);
    EXPECT_TRUE(icon.isEnabled());
    icon.click();
    EXPECT_EQ(runs, 1);
    // The shortcut's text has a fixed order of modifiers, so it reads Ctrl first although Shift
    // was given first above.
    EXPECT_EQ(icon.shortcut().toString().toStdString(), "Ctrl+Shift+F");
    EXPECT_EQ(helpLine(icon), "Freeze the frame at the playhead");
    EXPECT_NE(helpBadge(icon).find("Shift"), std::string::npos) << helpBadge(icon);
    // The button binds the key; its help only shows the badge, so the key is bound once.
    EXPECT_EQ(instantHelpOf(icon)->keyBinding(), nullptr);
    EXPECT_TRUE(icon.toolTip().isEmpty()) << "no plain tooltip beside the instant one";

    // The delete sign is translated to the word for the key in the badge, while the button's own
    // shortcut stays empty and takes no key press.
    ToolbarIcon caption("trash", "Delete the selection", HelpShortcut::captionOnly("\u232B"), [] {});
    EXPECT_TRUE(caption.shortcut().isEmpty());
    EXPECT_EQ(helpLine(caption), QStringLiteral("Delete the selection"));
    EXPECT_EQ(helpBadge(caption), "Backspace");
}

// Detach needs exactly one selected clip that is known to have sound, isn't muted and isn't audio
// only. Delete needs only a selection. Each clip below breaks one of Detach's conditions, apart
// from the first.
TEST(SelectionToolbarButtons, DeleteAndDetachFollowTheSelection) {
    ToolbarFixture f;
    EditClip video = makeClip(0, 4);
    video.info = videoInfo();
    EditClip silent = makeClip(4, 4);
    silent.info = videoInfo(1920, 1080, false);
    // Left without media information, so whether it has sound isn't known, and Detach stays off as
    // it does for a silent clip.
    EditClip unprobed = makeClip(8, 4);
    EditClip muted = makeClip(12, 4);
    muted.info = videoInfo();
    muted.isMuted = true;
    EditClip audio = makeClip(16, 4);
    audio.info = videoInfo();
    audio.isAudioOnly = true;
    TimelineState s;
    s.mainClips = {video, silent, unprobed, muted, audio};
    f.project.setState(s);
    SelectionToolbarButtons buttons(f.project);
    EXPECT_FALSE(buttons.deleteButton()->isEnabled());
    EXPECT_FALSE(buttons.detachButton()->isEnabled());

    struct Case {
        const char* what;
        std::set<platform::Uuid> ids;
        bool detach;
    };
    const Case cases[] = {
        {"video with sound", {video.id}, true},
        {"video without sound", {silent.id}, false},
        {"never probed", {unprobed.id}, false},
        {"muted", {muted.id}, false},
        {"audio only", {audio.id}, false},
        {"two clips", {video.id, muted.id}, false},
    };
    for (const Case& c : cases) {
        f.project.selectClips(c.ids);
        EXPECT_TRUE(buttons.deleteButton()->isEnabled()) << c.what;
        EXPECT_EQ(buttons.detachButton()->isEnabled(), c.detach) << c.what;
    }
    // The id is random and matches no marker in the clip, which has none. Delete goes by there
    // being a selected marker and doesn't look it up.
    f.project.selectMarker(MarkerRef{MarkerOwner::clip(video.id), platform::Uuid::random()});
    EXPECT_TRUE(buttons.deleteButton()->isEnabled()) << "a marker alone";

    f.project.selectClips({video.id});
    // Detaching puts the sound on a new audio track and mutes the clip it came from. The same clip
    // now fails the "not muted" condition, which turns the button off again.
    buttons.detachButton()->click();
    EXPECT_EQ(f.project.state().audioTracks.size(), 1u);
    EXPECT_FALSE(buttons.detachButton()->isEnabled()) << "the video clip is muted now";
}

TEST(UndoRedoToolbarButtons, FollowTheHistory) {
    ToolbarFixture f;
    UndoRedoToolbarButtons buttons(f.project);
    EXPECT_FALSE(buttons.undoButton()->isEnabled());
    EXPECT_FALSE(buttons.redoButton()->isEnabled());
    // The first edit is made after the buttons exist and nothing else refreshes them, so they have
    // to hear of the change in the history themselves.
    f.project.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3)}; });
    EXPECT_TRUE(buttons.undoButton()->isEnabled()) << "after the first edit, with nothing else done";
    EXPECT_GT(buttons.stackChanges(), 0);
    buttons.undoButton()->click();
    EXPECT_TRUE(f.project.state().mainClips.empty());
    EXPECT_FALSE(buttons.undoButton()->isEnabled());
    EXPECT_TRUE(buttons.redoButton()->isEnabled());
    buttons.redoButton()->click();
    EXPECT_EQ(f.project.state().mainClips.size(), 1u);
}

TEST(UndoRedoToolbarButtons, TooltipsShowOnlyTheDeleteKeyAndBindNone) {
    ToolbarFixture f;
    UndoRedoToolbarButtons history(f.project);
    SelectionToolbarButtons selection(f.project);
    struct Case {
        QWidget* control;
        const char* help;
        std::string badge;
    };
    for (const Case& c : {Case{history.undoButton(), "Undo", ""}, Case{history.redoButton(), "Redo", ""},
                          Case{selection.deleteButton(), "Delete the selection", "Backspace"},
                          Case{selection.detachButton(), "Detach the audio onto its own track", ""}}) {
        EXPECT_EQ(helpLine(*c.control), c.help);
        EXPECT_EQ(helpBadge(*c.control), c.badge) << c.help;
        // Stops the test if a control has no instant help, since the next line reads through the
        // pointer.
        ASSERT_NE(instantHelpOf(*c.control), nullptr);
        EXPECT_EQ(instantHelpOf(*c.control)->keyBinding(), nullptr) << c.help << ": the badge only shows the key";
    }
}

// Each of the five playhead buttons is held by a playhead modifier of its own, asked again at
// every publish of the clock (a seek, a peek, play and pause), and a toolbar that is off keeps
// them off.
TEST(TimelineToolbar, EachPlayheadButtonCarriesItsPlayheadModifier) {
    ToolbarFixture f;
    TimelineState s;
    s.mainClips = {makeClip(0, 4)};
    f.project.setState(s);
    TimelineToolbar bar(f.project, f.clock);
    f.seek(2);
    struct Case {
        const char* button;
        ToolbarIcon* control;
    };
    const Case cases[] = {{"split", bar.splitButton()},           {"freeze", bar.freezeButton()},
                          {"marker", bar.markerButton()},         {"delete left", bar.deleteLeftButton()},
                          {"delete right", bar.deleteRightButton()}};
    for (const Case& c : cases) {
        // Looks only at direct children, so a modifier belonging to something deeper inside a
        // button can't be mistaken for the button's own.
        const auto modifiers = c.control->findChildren<PlayheadDisabledModifier*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(modifiers.size(), 1) << c.button;
        EXPECT_TRUE(c.control->isEnabled()) << c.button << ": a clip under the playhead";
        // Setting a peek time publishes once and clearing it publishes again, which makes the two
        // evaluations expected below. Clearing it also puts the buttons back at the playhead at 2.
        const int before = modifiers[0]->evaluations();
        f.clock.setPeekTime(1.0);
        f.clock.setPeekTime(std::nullopt);
        EXPECT_EQ(modifiers[0]->evaluations(), before + 2) << c.button << ": asked again at each peek";
    }
    // The only clip ends at 4, so at 6 there is nothing to split, freeze or trim.
    f.seek(6);
    for (const Case& c : cases) {
        if (c.control == bar.markerButton()) continue;  // the timeline's own markers lie anywhere
        EXPECT_FALSE(c.control->isEnabled()) << c.button << ": past the clip";
    }
    bar.setEnabled(false);
    // Goes back to 2, where each button was enabled before. The new evaluation must not switch a
    // button on inside a toolbar that is off.
    f.seek(2);
    for (const Case& c : cases) EXPECT_FALSE(c.control->isEnabled()) << c.button << ": the toolbar is off";
}

// Takes one toolbar through an empty timeline, cuts, an overlay clip, edits made by its buttons
// and a rebuilt menu. The steps build on each other, so their order matters.
TEST(TimelineToolbar, PlayheadButtonsFollowThePlayhead) {
    ToolbarFixture f;
    TimelineToolbar bar(f.project, f.clock);
    EXPECT_FALSE(bar.splitButton()->isEnabled()) << "empty timeline";
    EXPECT_FALSE(bar.markerButton()->isEnabled());
    QAction* upper = bar.addMenu()->findChild<QAction*>("addToUpperTrack");
    ASSERT_NE(upper, nullptr);
    EXPECT_FALSE(upper->isEnabled());

    TimelineState s;
    // The main row holds clips from 0 to 4 and from 4 to 8. The overlay from 10 to 12 lies past
    // them, so at 10.5 it is the only clip there is.
    s.mainClips = {makeClip(0, 4), makeClip(4, 4)};
    EditClip overlay = makeClip(10, 2);
    s.overlayTracks = {laneOf({overlay})};
    f.project.setState(s);
    EXPECT_TRUE(upper->isEnabled());
    struct Case {
        double t;
        bool split;
    };
    // A split needs more than a sliver on each side: 0.9 ms after the cut at 4 is refused and 2 ms
    // is accepted, as is 2 ms before the end at 8. At 10.5 there is only an overlay clip that
    // isn't selected, which is no target.
    for (const Case& c : {Case{4.0, false}, Case{4.0009, false}, Case{4.002, true}, Case{0.0005, false},
                          Case{7.998, true}, Case{10.5, false}}) {
        f.seek(c.t);
        // The rule is asked directly and then through the three buttons, which shows that a seek
        // alone brings the buttons up to date.
        EXPECT_EQ(TimelineToolbar::canSplitAtPlayhead(f.project, c.t), c.split) << c.t;
        EXPECT_EQ(bar.splitButton()->isEnabled(), c.split) << c.t;
        EXPECT_EQ(bar.deleteLeftButton()->isEnabled(), c.split) << c.t;
        EXPECT_EQ(bar.deleteRightButton()->isEnabled(), c.split) << c.t;
    }
    // Selecting the overlay clip makes it the target, so the time refused in the last case above
    // is now accepted and the click cuts it in two.
    f.project.selectClips({overlay.id});
    EXPECT_TRUE(TimelineToolbar::canSplitAtPlayhead(f.project, 10.5)) << "a selected overlay clip";
    f.seek(10.5);
    bar.splitButton()->click();
    EXPECT_EQ(f.project.state().overlayTracks[0].clips.size(), 2u);

    // With the overlay still selected, the edit below would not be aimed at the main row.
    f.project.clearSelection();
    f.seek(2);
    EXPECT_TRUE(bar.markerButton()->isEnabled());
    // At 2 s this removes the first half of the clip from 0 to 4, leaving 2 s of its source.
    bar.deleteLeftButton()->click();
    EXPECT_NEAR(f.project.state().mainClips[0].sourceDuration, 2, 1e-9);
    EXPECT_EQ(bar.splitButton()->shortcut().toString().toStdString(), "Ctrl+B");
    EXPECT_TRUE(bar.markerButton()->shortcut().isEmpty()) << "M is handled by the editor's keys";
    EXPECT_TRUE(bar.freezeButton()->isEnabled()) << "a video clip under the playhead";
    EXPECT_EQ(bar.freezeButton()->shortcut().toString().toStdString(), "Ctrl+Shift+F");
    f.seek(20);
    EXPECT_FALSE(bar.freezeButton()->isEnabled()) << "nothing to freeze there";
    EXPECT_FALSE(bar.freezeButton()->isBusy());

    // The clock's ticks leave the add menu alone; the state still moves it, also once the menu
    // is built again for another language.
    bar.retranslate();
    // Retranslating builds the menu again, so the action found earlier is not used any more and is
    // looked up afresh by its object name.
    QAction* rebuilt = bar.addMenu()->findChild<QAction*>("addToUpperTrack");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->isEnabled());
    f.project.setState(TimelineState{});
    EXPECT_FALSE(rebuilt->isEnabled()) << "an empty main track";
    // The timeline was emptied just before. A seek makes the playhead buttons ask again, but must
    // not turn this menu action back on.
    f.seek(1);
    EXPECT_FALSE(rebuilt->isEnabled());
}

TEST(TimelineToolbar, ThePanelFollowsAThemeSwitch) {
    ToolbarFixture f;
    AppThemeStore& themes = AppThemeStore::shared();
    const AppTheme before = themes.theme();
    // Set before the toolbar is built, so the first check covers the colours it starts with and
    // the later ones the colours of a switch while it is open.
    themes.setThemeValue(AppTheme::forest);
    TimelineToolbar bar(f.project, f.clock);
    EXPECT_EQ(bar.palette().color(QPalette::Window), QColor(248, 246, 239));
    themes.setThemeValue(AppTheme::classic);
    EXPECT_EQ(bar.palette().color(QPalette::Window), AppThemes::windowBackground(AppTheme::classic))
        << "a switched theme repaints the open toolbar";
    themes.setThemeValue(AppTheme::forest);
    EXPECT_EQ(bar.palette().color(QPalette::Window), QColor(248, 246, 239));
    themes.setThemeValue(before);
}

// A step multiplies or divides the scale by 1.5, and the result is held between 4 and 4800 pixels
// per second. 4000 would go to 6000 and stops at 4800; 5 would go to about 3.33 and stops at 4.
TEST(TimelineToolbar, ZoomStepsAndSlider) {
    ToolbarFixture f;
    TimelineToolbar bar(f.project, f.clock);
    f.project.setPixelsPerSecond(100);
    bar.zoomIn();
    EXPECT_DOUBLE_EQ(f.project.pixelsPerSecond(), 150);
    bar.zoomOut();
    EXPECT_DOUBLE_EQ(f.project.pixelsPerSecond(), 100);
    f.project.setPixelsPerSecond(4000);
    bar.zoomIn();
    EXPECT_DOUBLE_EQ(f.project.pixelsPerSecond(), 4800);
    f.project.setPixelsPerSecond(5);
    bar.zoomOut();
    EXPECT_DOUBLE_EQ(f.project.pixelsPerSecond(), 4);
    // The slider works on the logarithm of the scale, so equal travel is an equal factor. A scale
    // of 2 is below the lowest one and is raised to 4 before the logarithm is taken.
    EXPECT_DOUBLE_EQ(TimelineToolbar::sliderValue(2), std::log(4.0));
    EXPECT_EQ(bar.zoomSlider()->value(), bar.zoomSlider()->minimum());
    bar.zoomSlider()->setValue(bar.zoomSlider()->maximum());
    // The scale comes back from a logarithm through the slider's whole-number positions, so it is
    // compared with a small tolerance.
    EXPECT_NEAR(f.project.pixelsPerSecond(), 4800, 1e-6);
}

TEST(TimelineToolbar, MouseToolMenuAndAddMenu) {
    ToolbarFixture f;
    TimelineToolbar bar(f.project, f.clock);
    QMenu* tools = bar.toolMenuButton()->menu();
    EXPECT_EQ(titles(tools), (QStringList{"Select (A)", "Split (B)"}));
    EXPECT_TRUE(tools->actions()[0]->isChecked());
    tools->actions()[1]->trigger();
    EXPECT_EQ(f.project.activeTool(), TimelineTool::split);
    // Asks the button for its menu again instead of using the pointer from above, so the check
    // holds even if choosing a tool replaces the menu.
    EXPECT_TRUE(bar.toolMenuButton()->menu()->actions()[1]->isChecked());
    const QStringList add = titles(bar.addMenu());
    EXPECT_EQ(add.mid(0, 3), (QStringList{"Add Media…", "Add to Upper Track…", "Add Subtitle File…"}));
    EXPECT_TRUE(add.contains("Mosaic"));
    EXPECT_EQ(add.last(), "Filter");
    QMenu* looks = bar.addMenu()->actions().last()->menu();
    ASSERT_NE(looks, nullptr);
    EXPECT_EQ(looks->actions().size(), 10);
    // The title is compared as a person reads it. In a Qt action a lone "&" would vanish as the
    // mnemonic mark, so this also shows that the ampersand is escaped.
    EXPECT_EQ(shown(looks->actions().front()), "Teal & Orange");
    // The timeline has no clips here, and choosing a look still adds a filter to it.
    looks->actions().front()->trigger();
    EXPECT_EQ(f.project.state().filters.size(), 1u);
}

TEST(VideoEditWorkbenchToolbar, ProjectMenuWidths) {
    struct Case {
        double width;
        bool idle;
        double expected;
    };
    // The width stays between 100 and 380 however narrow or wide the window is. The flag matters
    // in between: at 900 the menu gets 220 when idle and only the minimum of 100 when not.
    for (const Case& c : {Case{1200, true, 380}, Case{900, true, 220}, Case{700, true, 100}, Case{1200, false, 360},
                          Case{900, false, 100}, Case{700, false, 100}, Case{5000, true, 380}})
        EXPECT_EQ(VideoEditWorkbenchToolbar::projectMenuWidth(c.width, c.idle), c.expected) << c.width;
}

TEST(VideoEditWorkbenchToolbar, ExportStateBelongsToItsProject) {
    ToolbarFixture f;
    // The toolbar's services hold a pointer to this, so it is declared before the toolbar and
    // outlives it.
    ExportActivity exporter;
    WorkbenchServices services;
    services.exporter = &exporter;
    bool library = true;
    int exports = 0;
    VideoEditWorkbenchToolbar::Switches switches{[&] { return library; }, [&](bool on) { library = on; },
                                                 [&] { ++exports; }};
    VideoEditWorkbenchToolbar bar(f.project, switches, services);
    EXPECT_FALSE(bar.exportButton()->isEnabled()) << "empty timeline";
    EXPECT_FALSE(bar.subtitlesButton()->isEnabled());
    EXPECT_TRUE(bar.libraryButton()->isEnabled());
    TimelineState s;
    s.mainClips = {makeClip(0, 4)};
    f.project.setState(s);
    EXPECT_TRUE(bar.exportButton()->isEnabled());

    // An export is matched to its project by the document's generation number. One higher is some
    // other document, and an export with no owner belongs to none, so both leave this project's
    // export button usable.
    exporter.setState(true, f.project.documentGeneration() + 1, 0.5);
    EXPECT_FALSE(bar.isExportingThisProject()) << "another document";
    EXPECT_TRUE(bar.exportButton()->isEnabled());
    exporter.setState(true, std::nullopt, 0.5);
    EXPECT_FALSE(bar.isExportingThisProject()) << "no owner";
    exporter.setState(true, f.project.documentGeneration(), 0.5);
    EXPECT_TRUE(bar.isExportingThisProject());
    EXPECT_FALSE(bar.exportButton()->isEnabled());

    bar.libraryButton()->click();
    EXPECT_FALSE(library);
    bar.subtitlesButton()->click();
    EXPECT_TRUE(f.project.showsSubtitleList());
    // The running export disabled the button, and clicking a disabled button does nothing. It has
    // to end before the click below can reach the callback.
    exporter.setState(false, std::nullopt, 0);
    bar.exportButton()->click();
    EXPECT_EQ(exports, 1);
}

// What the AI area hands in: a banner that is active or not.
class StandInBanner : public WorkbenchActivityView {
public:
    using WorkbenchActivityView::WorkbenchActivityView;
    bool active = false;
    bool isActive() const override { return active; }
    void setActive(bool on) {
        // Stored before the signal goes out, because whoever receives it asks isActive for the new
        // value.
        active = on;
        emit activeChanged();
    }
};

TEST(VideoEditWorkbenchToolbar, TheAIBannerTakesRoomOnlyWhileItShowsSomething) {
    ToolbarFixture f;
    WorkbenchServices services;
    StandInBanner* banner = nullptr;
    // The toolbar calls this while it is being built and passes the parent for the new widget. The
    // pointer is kept so the test can switch the banner on later.
    services.makeAIBanner = [&](VideoEditProject& project, QWidget* parent) {
        EXPECT_EQ(&project, &f.project);
        return banner = new StandInBanner(parent);
    };
    VideoEditWorkbenchToolbar bar(f.project, {}, services);
    ASSERT_EQ(bar.aiBanner(), banner);
    bar.setAvailableWidth(1200);
    QAction* item = nullptr;
    QAction* exportItem = nullptr;
    // A tool bar wraps each widget in an action, and it is the action's visibility that gives or
    // takes the room. The loop therefore finds the action that belongs to each widget.
    for (QAction* a : bar.actions()) {
        if (bar.widgetForAction(a) == banner) item = a;
        if (bar.widgetForAction(a) == bar.exportButton()) exportItem = a;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_LT(bar.actions().indexOf(item), bar.actions().indexOf(exportItem)) << "beside the export button, before it";
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(bar.projectMenu()->width(), 380);
    // With 1200 available, the menu narrows from 380 to 360 while the banner shows. These are the
    // idle and not idle widths for 1200 in the test of the menu's widths.
    banner->setActive(true);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(bar.projectMenu()->width(), 360);
    banner->setActive(false);
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(bar.projectMenu()->width(), 380);

    // With no factories in the services the toolbar makes neither widget, and its getters return
    // null.
    VideoEditWorkbenchToolbar plain(f.project, {}, WorkbenchServices{});
    EXPECT_EQ(plain.aiBanner(), nullptr) << "no AI area, no banner";
    EXPECT_EQ(plain.cloudTasksButton(), nullptr) << "no cloud area, no task button";
}

TEST(VideoEditWorkbenchToolbar, TheCloudTaskButtonSitsBetweenTheBannerAndTheExportRing) {
    ToolbarFixture f;
    WorkbenchServices services;
    QWidget* banner = nullptr;
    QWidget* cloud = nullptr;
    services.makeAIBanner = [&](VideoEditProject&, QWidget* parent) {
        auto* made = new StandInBanner(parent);
        banner = made;
        return made;
    };
    services.makeCloudTasksButton = [&](VideoEditProject& project, QWidget* parent) {
        EXPECT_EQ(&project, &f.project);
        return cloud = new QToolButton(parent);
    };
    VideoEditWorkbenchToolbar bar(f.project, {}, services);
    ASSERT_EQ(bar.cloudTasksButton(), cloud);
    // Gives a widget's place among the tool bar's actions, or -1 when it isn't there. Hidden
    // actions keep their place in that list, so the inactive banner can still be used as a
    // neighbour.
    const auto at = [&](QWidget* w) {
        for (int i = 0; i < bar.actions().size(); ++i)
            if (bar.widgetForAction(bar.actions()[i]) == w) return i;
        return -1;
    };
    ASSERT_GE(at(cloud), 0);
    EXPECT_EQ(at(cloud), at(banner) + 1);
    EXPECT_EQ(at(bar.progressRing()), at(cloud) + 1);
}

TEST(ToolbarPopover, StaysOnTheScreenAndPointsAtItsAnchor) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize size(336, 120);
    struct Case {
        const char* what;
        QRect anchor;
        QPoint at;
        bool above;
    };
    // In the first case the anchor's centre is 749, and half of 336 less gives 581. In the second
    // the centre 1564 would give 1396, and the panel would end past 1600, so it moves to 1600 -
    // 336 = 1264. In the last, 120 pixels don't fit below the anchor, so the panel goes above: 940
    // - 120, less one for the gap, is 819.
    for (const Case& c : {Case{"centred under the anchor", QRect(700, 20, 100, 30), QPoint(581, 51), false},
                          Case{"kept left of the screen's right edge", QRect(1540, 20, 50, 30), QPoint(1264, 51), false},
                          Case{"kept right of its left edge", QRect(0, 20, 40, 30), QPoint(0, 51), false},
                          Case{"over the anchor where the screen ends below it", QRect(700, 940, 100, 30),
                               QPoint(581, 819), true}}) {
        const ToolbarPopover::Placement p = ToolbarPopover::placement(c.anchor, size, screen);
        EXPECT_EQ(p.at, c.at) << c.what;
        EXPECT_EQ(p.above, c.above) << c.what;
        EXPECT_TRUE(screen.contains(QRect(p.at, size))) << c.what;
        EXPECT_FALSE(QRect(p.at, size).intersects(c.anchor)) << c.what << ": the panel leaves its anchor free";
        // The arrow's position is relative to the panel, so the panel's left edge is added to
        // compare it with the anchor on the screen. A panel pushed in from an edge may keep its
        // arrow a little off the anchor's centre, hence the tolerance.
        const int tip = c.at.x() + p.arrowX;
        EXPECT_LE(std::abs(tip - c.anchor.center().x()), 18) << c.what << ": the arrow points at the anchor";
        EXPECT_GE(p.arrowX, ToolbarPopover::kArrowWidth / 2) << c.what << ": the arrow stays on the panel";
        EXPECT_LE(p.arrowX, size.width() - ToolbarPopover::kArrowWidth / 2) << c.what;
    }
}

TEST(WorkbenchChrome, MoreMenuListsTheToolsOnly) {
    ensureApplication();
    bool aiProjects = false;
    WorkbenchServices services;
    services.hasAIProjects = [&] { return aiProjects; };
    WorkbenchMoreMenu more(services);
    EXPECT_EQ(titles(more.menu()), (QStringList{"Compress Video", "Burn In Subtitles", "Batch Convert"}));
    aiProjects = true;
    // The services offer a plain function that announces nothing, so the menu learns of the new
    // answer only when it is built again.
    more.rebuild();
    EXPECT_EQ(titles(more.menu()).mid(3), (QStringList{"--", "AI Projects"}));
    // Triggers "Batch Convert", the third tool. It writes the section to the state shared by the
    // whole process, which the last lines of this test set back to the editor.
    more.menu()->actions()[2]->trigger();
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::batchConvert);

    QToolBar toolbar;
    WorkbenchToolToolbar tools(&toolbar, services);
    tools.setSection(ToolSection::videoEdit);
    EXPECT_FALSE(tools.hasItems());
    for (ToolSection s : {ToolSection::compress, ToolSection::burnIn, ToolSection::batchConvert}) {
        // Each section fills the tool bar again, so the title label is looked up inside the loop
        // and not kept from one round to the next.
        tools.setSection(s);
        EXPECT_EQ(tools.title(), QString(sectionTitle(s)));
        const QLabel* shown = toolbar.findChild<QLabel*>("toolTitle");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), QString(sectionTitle(s)));
        EXPECT_FALSE(shown->font().bold()) << "the title is plain text";
    }
    toolbar.findChild<QToolButton*>("backToEditor")->click();
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::videoEdit);
}

TEST(ProjectFrameRateMenu, ChoosingARateIsOneStepAndTheRecorderLocksIt) {
    ToolbarFixture f;
    ScreenRecordingStatus recorder;
    ProjectFrameRateMenu menu(f.project, recorder);
    RecordScreenButton record(f.project, recorder);
    EXPECT_EQ(titles(menu.menu()), (QStringList{"24 fps", "30 fps", "60 fps"}));
    EXPECT_EQ(menu.text(), "24 fps");
    // Choosing the rate the project already has must leave the history alone, or a look through
    // the menu would cost an undo step.
    menu.menu()->actions()[0]->trigger();
    EXPECT_FALSE(f.project.canUndo()) << "the current rate";
    menu.menu()->actions()[2]->trigger();
    EXPECT_EQ(menu.text(), "60 fps");
    for (int i = 0; i < 3; ++i) {
        // Read from the menu in each round. Only the chosen rate, at index 2, may be checkable and
        // carry an icon.
        QAction* item = menu.menu()->actions()[i];
        EXPECT_EQ(item->isChecked(), i == 2) << i;
        // The others show their title alone: no empty check box, no icon.
        EXPECT_EQ(item->isCheckable(), i == 2) << i;
        EXPECT_EQ(item->icon().isNull(), i != 2) << i;
    }
    EXPECT_EQ(f.undoSteps(), 1);
    f.project.undo();
    EXPECT_EQ(menu.text(), "24 fps");

    // No set-up to open: the button stays off instead of leaving the recorder waiting unseen.
    EXPECT_FALSE(record.isEnabled());
    int setups = 0;
    // The record button becomes usable as soon as there is something to start, with no edit of the
    // project in between. A busy recorder later turns both controls off.
    recorder.setStartSetup([&](VideoEditProject&) { ++setups; });
    EXPECT_TRUE(record.isEnabled());
    record.click();
    EXPECT_EQ(setups, 1);
    recorder.setBusy(true);
    EXPECT_FALSE(menu.isEnabled());
    EXPECT_FALSE(record.isEnabled());
    recorder.setBusy(false);
    EXPECT_TRUE(menu.isEnabled());
}

TEST(VideoEditProjectMenu, ItsInstantHelpIsTheDocumentPathOrTheUnsavedNote) {
    ToolbarFixture f;
    VideoEditProjectMenu menu(f.project);
    // The help object is a child of the menu and stays the same one throughout: the check after
    // the path is set reads the new label through this pointer.
    auto* help = menu.findChild<InstantHelpModifier*>();
    ASSERT_TRUE(help);
    EXPECT_TRUE(menu.toolTip().isEmpty()) << "no delayed desktop tooltip";
    EXPECT_EQ(help->label(), "This project hasn’t been saved yet");
    EXPECT_FALSE(help->shortcut());
    f.project.setDocumentURL("/projects/Holiday/cut.orvik");
    EXPECT_EQ(help->label(), "/projects/Holiday/cut.orvik");
}

// A menu filled again at every change lets go of the submenus it made for the fill before, and of
// nothing it was only handed.
TEST(VideoEditProjectMenu, RefillingItKeepsOnlyTheLatestOpenRecentMenu) {
    ToolbarFixture f;
    VideoEditProjectMenu menu(f.project);
    // Each round changes the document and then refreshes by hand, so the menu is filled at least
    // twenty times and leftovers would pile up.
    for (int i = 0; i < 20; ++i) {
        f.project.setDocumentURL("/projects/cut " + std::to_string(i) + ".orvik");
        menu.refresh();
    }
    // Qt carries out deleteLater only when its event is delivered, and no event loop runs here.
    // Without this line the old submenus would still be children and the count would be wrong.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QMenu*> submenus = menu.menu()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(submenus.size(), 1);
    EXPECT_EQ(submenus[0]->objectName(), "openRecent");
    bool listed = false;
    // Checks that the submenu left over is the one the menu shows, not an old one that survived in
    // its place.
    for (QAction* a : menu.menu()->actions()) listed = listed || a->menu() == submenus[0];
    EXPECT_TRUE(listed);
}

// Qt makes the menu the parent of a submenu it creates from a title, but takes no ownership of one
// passed in by pointer. Clearing has to keep the two apart.
TEST(ClearMenu, DeletesTheSubmenusTheMenuMadeAndKeepsOneItWasHanded) {
    ApplicationFirst app;
    QMenu menu;
    // Lives on the stack, so deleting it while clearing would destroy it twice.
    QMenu handed("Handed");
    menu.addAction("Item");
    // A QPointer turns null when its object is deleted, so it can be asked after the deletion,
    // where a plain pointer would dangle.
    QPointer<QMenu> own = menu.addMenu("Own");
    own->addAction("Inner");
    menu.addMenu(&handed);
    clearMenu(menu);
    EXPECT_TRUE(menu.actions().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ(handed.title(), "Handed");
    EXPECT_TRUE(menu.findChildren<QMenu*>().isEmpty());
}

TEST(MissingMediaBar, Messages) {
    // A single missing file is named by its last path component; several are only counted.
    EXPECT_EQ(MissingMediaBar::message({"file:///media/clip.mov"}), "“clip.mov” could not be found.");
    EXPECT_EQ(MissingMediaBar::message({"/a/1.mov", "/a/2.mov", "/b/3.mov"}), "3 media files could not be found.");
    // A file URL's escapes are the file's own characters; a plain path's percent sign is its own.
    EXPECT_EQ(MissingMediaBar::message({"file:///media/Summer%20at%20the%20lake%20%25.mov"}),
              "“Summer at the lake %.mov” could not be found.");
    EXPECT_EQ(MissingMediaBar::message({"/media/100%20.mov"}), "“100%20.mov” could not be found.");
    ToolbarFixture f;
    MissingMediaBar bar(f.project);
    EXPECT_TRUE(bar.isHidden());
    f.project.setMissingMedia({"/a/1.mov", "/a/2.mov"});
    EXPECT_FALSE(bar.isHidden());
    // The button's menu has an entry for each file, so one can be chosen even when the message
    // gives only a number.
    EXPECT_EQ(titles(bar.relinkButton()->menu()), (QStringList{"1.mov", "2.mov"}));
    // A file name's ampersand is shown, not taken as a mnemonic.
    f.project.setMissingMedia({"/a/Cats & Dogs.mov", "file:///a/Two%20words.mov"});
    EXPECT_EQ(titles(bar.relinkButton()->menu()), (QStringList{"Cats & Dogs.mov", "Two words.mov"}));
    f.project.setMissingMedia({});
    EXPECT_TRUE(bar.isHidden());
}

TEST(MissingMediaBar, TheMessageIsCutToTheRoomItHasAfterEveryResize) {
    ToolbarFixture f;
    MissingMediaBar bar(f.project);
    // No event loop here: the project would find that no clip uses the file and clear the list.
    f.project.setMissingMedia({"/media/A very long holiday video file name from the summer at the lake house.mp4"});
    const std::string full = bar.messageText().toStdString();
    // Sized before it is shown, so the first text is fitted to a known width. After that the bar
    // is visible and each resize is handled inside the call, with no event loop needed.
    bar.resize(1000, bar.sizeHint().height());
    bar.show();
    const QLabel& label = *bar.messageLabel();
    EXPECT_EQ(label.text().toStdString(), full) << "a wide bar shows the whole message";
    bar.resize(300, bar.height());
    EXPECT_NE(label.text().toStdString(), full);
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << "cut in the middle";
    // Measures the shortened text with the label's own font, so it has to fit in pixels and not
    // merely have fewer letters.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.width());
    bar.resize(1000, bar.height());
    EXPECT_EQ(label.text().toStdString(), full) << "and whole again when it widens";
}

// First the fade lengths that really apply to a clip, limited by its length on the timeline, and
// then the filter text made from such lengths.
TEST(ClipVideoFades, EffectiveFadesAndTheirFilterText) {
    struct Case {
        const char* what;
        double source, speed, in, out;
        double expectIn, expectOut;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"shared in proportion", 8, 2, 3, 3, 2, 2},
        {"fade-in only", 10, 1, 1, 0, 1, 0},
        {"negative and not finite", 10, 1, -1, nan, 0, 0},
        {"under a millisecond", 10, 1, 0.0004, 1, 0, 1},
        {"speed 0 measured at 0.05", 1, 0, 30, 0, 20, 0},
        {"no length", 0, 1, 1, 1, 0, 0},
    };
    // The limit is the source length divided by the speed. 8 s at speed 2 last 4 s, so fades of 3
    // and 3 share them as 2 and 2. Speed 0 is taken as 0.05, so 1 s lasts 20 s and a fade of 30 is
    // cut to 20.
    for (const Case& c : cases) {
        EditClip clip = makeClip(0, 1);
        clip.sourceDuration = c.source;
        clip.speed = c.speed;
        clip.videoFadeInDuration = c.in;
        clip.videoFadeOutDuration = c.out;
        const FadeWindow f = clip.effectiveVideoFades();
        EXPECT_NEAR(f.fadeIn, c.expectIn, 1e-9) << c.what;
        EXPECT_NEAR(f.fadeOut, c.expectOut, 1e-9) << c.what;
    }
    // The text starts with a comma because it is appended to a filter chain that already has an
    // entry. A fade of zero length is left out, and with none the text is empty.
    EXPECT_EQ(VideoFadeFilter::text(1, 0, 10), ",fade=t=in:st=0:d=1:alpha=1");
    // The fade-out starts at the length less its duration: 10 - 1.25 = 8.75. In the next case 2 -
    // 3 would be negative, so it starts at 0.
    EXPECT_EQ(VideoFadeFilter::text(0.5, 1.25, 10), ",fade=t=in:st=0:d=0.5:alpha=1,fade=t=out:st=8.75:d=1.25:alpha=1");
    EXPECT_EQ(VideoFadeFilter::text(0, 3, 2), ",fade=t=out:st=0:d=3:alpha=1");
    EXPECT_EQ(VideoFadeFilter::text(0, 0, 10), "");
    // The fourth decimal is dropped, and so are the zeros left after it.
    EXPECT_EQ(VideoFadeFilter::number(2.0004), "2");
}

TEST(ClipVideoFades, FfmpegAcceptsTheFilterAndFadesTheAlpha) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // Opaque white for 2 s, faded in over 0.5 s and out over 0.5 s: the first frame is clear,
    // the middle one opaque, the last nearly clear.
    const std::string chain = "format=rgba" + VideoFadeFilter::text(0.5, 0.5, 2);
    // Renders the fade with ffmpeg and returns the alpha at one moment. The picture's alpha is
    // turned into a grey image, shrunk to one pixel and written raw, so the output is a single
    // byte from 0 to 255.
    auto alphaAt = [&](double t) {
        const mediatest::ToolResult r = mediatest::runTool(
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=white:s=16x16:r=10:d=2", "-vf",
             chain + ",trim=start=" + std::to_string(t) + ",alphaextract,scale=1:1", "-frames:v", "1", "-f", "rawvideo",
             "-pix_fmt", "gray", "-"});
        EXPECT_EQ(r.exitCode, 0) << chain;
        // Converted to unsigned first, because a plain char may be signed and a full alpha of 255
        // would then come out as -1, the value returned for no output.
        return r.out.empty() ? -1 : static_cast<unsigned char>(r.out[0]);
    };
    EXPECT_LT(alphaAt(0), 10);
    EXPECT_GT(alphaAt(1), 245);
    // The fade-out runs from 1.5 to 2, so at 1.9 a fifth of the opacity is left, about 51 of 255.
    // The limit of 80 leaves room for rounding.
    EXPECT_LT(alphaAt(1.9), 80);
}

// Qt's pixmap cache names an icon's scaled pictures after the icon object and keeps the names:
// a drawn symbol, and a theme's, is one icon for the whole run, whichever window asks for it.
TEST(SymbolIcons, ADrawnSymbolIsOneIconForEveryWindow) {
    ensureApplication();
    for (const char* symbol : {"rectangle", "circle", "line.diagonal", "plus", "scissors"}) {
        const QIcon first = SymbolIcon::icon(symbol), again = SymbolIcon::icon(symbol);
        ASSERT_FALSE(first.isNull()) << symbol;
        // Copies of a QIcon share its cache key, while an icon built anew gets another. Equal keys
        // therefore mean both calls gave out the same icon, not two that look alike.
        EXPECT_EQ(first.cacheKey(), again.cacheKey()) << symbol;
    }
    // Guards against the opposite mistake, a store that hands one icon to different symbols. A
    // name with no symbol gives a null icon.
    EXPECT_NE(SymbolIcon::icon("rectangle").cacheKey(), SymbolIcon::icon("circle").cacheKey());
    EXPECT_NE(SymbolIcon::icon("plus").cacheKey(), SymbolIcon::icon("scissors").cacheKey());
    EXPECT_TRUE(SymbolIcon::icon("no.such.symbol").isNull());
}
