// The clip context menu, the volume line with its live audio, the marker editor and the inline
#include "Tavlen/tests/editor/blocks/FakeFileManager.h"
// cue editor, each reached with the mouse through the editor's real timeline view.
#include "Tavlen/editor/blocks/CueEditorPopup.h"
#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "model/rules/VolumeCurveDrag.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <QScreen>

#include "TimelineEndToEndFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <cmath>

using namespace tavlen;
using namespace tavlen::testing;
namespace VCS = VolumeCurveSampling;

namespace {


class TimelineMenusEndToEnd : public TimelineEndToEnd {
protected:
    QPointF onClip(const platform::Uuid& id) {
        const std::optional<QRectF> f = frameOf<ClipBlock>(clipNamed(id));
        EXPECT_TRUE(f) << "clip not in view";
        // The label row, away from the volume line, the marker pins and the handles.
        return f ? QPointF(f->center().x() + 20, f->top() + 8) : QPointF();
    }
    // The gain the running audio engine plays for a clip at a timeline time.
    float engineGain(const platform::Uuid& clipID, double t) {
        if (!audio->hasEngine()) return -1;
        for (const auto& track : audio->engine()->config().tracks)
            for (const auto& segment : track.segments)
                if (segment.clipID == clipID) return segment.gainAt(t);
        return -1;
    }
};

TEST_F(TimelineMenusEndToEnd, ShowInFolderAsksTheFileManager) {
    ORVIK_REQUIRE_TOOL("dbus-daemon");
    FileManagerBus bus("e2eFileManager");
    ASSERT_TRUE(bus.start());
    const FakeFileManager& fake = bus.fake;

    ASSERT_TRUE(chooseInContextMenu(onClip(overlayID), "showInFolder"));
    EXPECT_TRUE(waitUntil([&] { return !fake.shown.isEmpty(); }));
    EXPECT_EQ(fake.shown,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(endToEndMedia().colour.string())).toString()});

}

TEST_F(TimelineMenusEndToEnd, TheClipMenuEntriesDoWhatTheySay) {
    // Split at Playhead: the main clip is cut in two where the playhead stands.
    project->clock().seek(2);
    std::size_t before = steps();
    QStringList titles;
    ASSERT_TRUE(chooseInContextMenu(onClip(mainID), "splitAtPlayhead", &titles));
    EXPECT_TRUE(titles.contains("Split at Playhead")) << titles.join(", ").toStdString();
    ASSERT_EQ(state().mainClips.size(), 3u);
    EXPECT_NEAR(state().mainClips[0].timelineDuration(), 2, 1e-6);
    EXPECT_EQ(steps(), before + 1);
    project->undo();
    ASSERT_EQ(state().mainClips.size(), 2u);

    // Hide: the overlay clip is hidden, and the menu of a hidden clip shows it again.
    before = steps();
    ASSERT_TRUE(chooseInContextMenu(onClip(overlayID), "toggleHidden"));
    EXPECT_TRUE(state().clip(overlayID)->isHidden);
    EXPECT_EQ(steps(), before + 1);
    ASSERT_TRUE(chooseInContextMenu(onClip(overlayID), "toggleHidden"));
    EXPECT_FALSE(state().clip(overlayID)->isHidden);

    // Detach Audio: the sound of the main clip goes to an audio lane of its own clip.
    before = steps();
    const std::size_t audioClips = [&] {
        std::size_t n = 0;
        for (const EditLane& l : state().audioTracks) n += l.clips.size();
        return n;
    }();
    ASSERT_TRUE(chooseInContextMenu(onClip(mainID), "detachAudio"));
    std::size_t audioAfter = 0;
    for (const EditLane& l : state().audioTracks) audioAfter += l.clips.size();
    EXPECT_EQ(audioAfter, audioClips + 1);
    EXPECT_EQ(steps(), before + 1);
    project->undo();

    // Move to Upper Track: the second main clip leaves the main track for a lane above.
    before = steps();
    ASSERT_TRUE(chooseInContextMenu(onClip(secondID), "moveToUpperTrack"));
    bool onLane = false;
    for (const EditLane& l : state().overlayTracks)
        for (const EditClip& c : l.clips) onLane = onLane || c.id == secondID;
    EXPECT_TRUE(onLane);
    EXPECT_EQ(state().mainClips.size(), 1u);
    EXPECT_EQ(steps(), before + 1);
    project->undo();

    // Delete: the clip is gone, in one step.
    before = steps();
    ASSERT_TRUE(chooseInContextMenu(onClip(overlayID), "delete"));
    EXPECT_EQ(state().clip(overlayID), nullptr);
    EXPECT_EQ(steps(), before + 1);
    project->undo();
    EXPECT_NE(state().clip(overlayID), nullptr);
}

TEST_F(TimelineMenusEndToEnd, AVolumePointIsAddedDraggedWithItsLabelAndRemovedAndTheEngineHearsIt) {
    // The engine the preview builds for the timeline (this editor has no video engine to start it).
    audio->install(project->state());
    ASSERT_TRUE(waitUntil([&] { return audio->hasEngine() && engineGain(toneID, 2.5) > 0; }))
        << "no audio engine for the timeline";
    ASSERT_TRUE(waitUntil([&] { return !project->isRebuilding(); }));
    auto line = [&] {
        return frameOf<VolumeCurveOverlay>([&](const VolumeCurveOverlay& v) { return v.drawnClip().id == toneID; });
    };
    std::optional<QRectF> wave = line();
    ASSERT_TRUE(wave);
    const double h = wave->height();
    const QPointF onLine(wave->left() + 200, wave->top() + VCS::y(0, h));

    // A double click on the line adds a point (Alt-click does too, but window managers take Alt).
    std::size_t before = steps();
    moveTo(onLine);
    doubleClick(onLine);
    ASSERT_TRUE(waitUntil([&] { return state().clip(toneID)->volumeCurve.keys.size() == 1; }));
    EXPECT_NEAR(state().clip(toneID)->volumeCurve.keys[0].time, 2, 0.02);
    EXPECT_EQ(steps(), before + 1);
    ASSERT_TRUE(waitUntil([&] { return !project->isRebuilding(); }));

    // Dragging the handle down: the live label shows the dB with a true minus, the engine plays
    // the new gain before the release, the state waits for the release.
    before = steps();
    const double target = VCS::gainDB(VCS::y(0, h) + 8, h);
    moveTo(onLine);
    press(onLine);
    moveTo(onLine + QPointF(0, 4));
    QApplication::processEvents();
    const QPointF dragged = onLine + QPointF(0, 8);
    moveTo(dragged);
    QApplication::processEvents();
    // The engine hears at most one move per 0.05 s; a move that comes sooner is not heard until
    // the next one. So the pointer stays at the new height (a pixel to the side and back, as a
    // hand holds still: a move to the same place is no move), each move the same gain, until a
    // move is let through: whichever it is, the engine plays the new gain. (Moving between two
    // heights instead heard only the first on a busy machine: once a round of the two moves
    // took longer than 0.05 s, the first move of every round was let through and the second,
    // a moment later, never.)
    QString label;
    bool heard = std::fabs(engineGain(toneID, 2.5) - std::pow(10, target / 20)) < 1e-3;
    QDeadlineTimer deadline(20000);
    for (int step = 1; !heard && !deadline.hasExpired(); ++step) {
        moveTo(dragged + QPointF(step % 2, 0));
        QApplication::processEvents();
        heard = std::fabs(engineGain(toneID, 2.5) - std::pow(10, target / 20)) < 1e-3;
        QThread::msleep(5);
    }
    // Back onto the column of the point, where the removal below double-clicks it.
    moveTo(dragged);
    QApplication::processEvents();
    EXPECT_TRUE(heard) << "the engine plays " << engineGain(toneID, 2.5) << ", not " << std::pow(10, target / 20);
    EXPECT_TRUE(project->isDraggingVolume());
    withItem<VolumeCurveOverlay>([&](const VolumeCurveOverlay& v) { return v.drawnClip().id == toneID; },
                              [&](VolumeCurveOverlay& v) {
                                  label = v.labelText();
                                  EXPECT_FALSE(v.labelRect().isNull());
                                  EXPECT_TRUE(area().visibleContent().contains(v.labelRect()));
                              });
    EXPECT_EQ(label.toStdString(), VolumeCurveDrag::labelText(target));
    EXPECT_NE(label.indexOf(QChar(0x2212)), -1);
    EXPECT_NEAR(state().clip(toneID)->volumeCurve.keys[0].value, 0, 1e-9);
    shoot("volume-drag.png");
    release(onLine + QPointF(0, 8));
    QApplication::processEvents();
    EXPECT_FALSE(project->isDraggingVolume());
    EXPECT_NEAR(state().clip(toneID)->volumeCurve.keys[0].value, target, 1e-6);
    EXPECT_EQ(steps(), before + 1);

    // A double click on the handle removes the point again, as the line's help says.
    before = steps();
    const QPointF handle(onLine.x(), wave->top() + VCS::y(target, h));
    withItem<VolumeCurveOverlay>([&](const VolumeCurveOverlay& v) { return v.drawnClip().id == toneID; },
                                 [&](VolumeCurveOverlay& v) {
                                     const QString help = v.toolTip(TimelinePointer{});
                                     EXPECT_NE(help.indexOf("Double-click the line to add a point"), -1) << help.toStdString();
                                     EXPECT_EQ(help.indexOf("Alt"), -1) << help.toStdString();
                                 });
    moveTo(handle);
    doubleClick(handle);
    ASSERT_TRUE(waitUntil([&] { return state().clip(toneID)->volumeCurve.keys.empty(); }));
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(TimelineMenusEndToEnd, AMarkerIsRecolouredAndNotedInItsEditorAndDeleted) {
    for (const bool onRuler : {false, true}) {
        SCOPED_TRACE(onRuler ? "ruler" : "clip");
        const MarkerOwner owner = onRuler ? MarkerOwner::ruler() : MarkerOwner::clip(mainID);
        auto marker = [&]() -> const ClipMarker* {
            const std::vector<ClipMarker>& list =
                onRuler ? state().rulerMarkers : state().clip(mainID)->markers.get();
            return list.empty() ? nullptr : &list.front();
        };
        std::optional<QRectF> pin;
        withItem<MarkerStrip>([&](const MarkerStrip& s) { return s.owner() == owner && !s.pins().empty(); },
                              [&](MarkerStrip& s) { pin = s.hitSquare(s.pins().front()); });
        ASSERT_TRUE(pin);
        moveTo(pin->center());
        doubleClick(pin->center());
        ClipMarkerEditor* popup = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            popup = window->findChild<ClipMarkerEditor*>();
            return popup && popup->isVisible();
        }));
        // The popup hangs at the pin: under it, or over it when the screen has no room below.
        const QPoint pinOnScreen = viewport()->mapToGlobal((pin->center() - area().offset()).toPoint());
        const QRect placed = popup->geometry().translated(popup->parentWidget() && !popup->isWindow()
                                                              ? popup->parentWidget()->mapToGlobal(QPoint())
                                                              : QPoint());
        // Where the window reaches past its screen (the offscreen platform's is smaller than the
        // window) and the pin lies beyond it, the popup is kept on the screen, away from the pin:
        // the placement on a short screen is measured under a window manager (PopupsOnX).
        const QRect screen = popup->screen()->availableGeometry();
        if (screen.contains(pinOnScreen)) {
            const bool below = placed.top() >= pinOnScreen.y() && placed.top() <= pinOnScreen.y() + 40;
            const bool above = placed.bottom() <= pinOnScreen.y() && placed.bottom() >= pinOnScreen.y() - 40;
            EXPECT_TRUE(below || above) << placed.top() << "…" << placed.bottom() << " for a pin at "
                                        << pinOnScreen.y();
            EXPECT_TRUE(placed.left() <= pinOnScreen.x() && pinOnScreen.x() <= placed.right());
        }
        shoot(onRuler ? "marker-editor-ruler.png" : "marker-editor-clip.png");

        std::size_t before = steps();
        QTest::mouseClick(popup->swatch(MarkerColor::blue), Qt::LeftButton);
        ASSERT_TRUE(marker());
        EXPECT_EQ(marker()->color, MarkerColor::blue);
        EXPECT_EQ(steps(), before + 1);

        before = steps();
        popup->noteField()->setFocus();
        popup->noteField()->selectAll();
        QTest::keyClicks(popup->noteField(), "new note");
        QTest::keyClick(popup->noteField(), Qt::Key_Return);
        EXPECT_EQ(marker()->text, "new note");
        EXPECT_EQ(steps(), before + 1);

        before = steps();
        const std::size_t count = onRuler ? state().rulerMarkers.size() : state().clip(mainID)->markers.size();
        QTest::mouseClick(popup->deleteButton(), Qt::LeftButton);
        EXPECT_EQ(onRuler ? state().rulerMarkers.size() : state().clip(mainID)->markers.size(), count - 1);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_TRUE(waitUntil([&] {
            auto* open = window->findChild<ClipMarkerEditor*>();
            return !open || !open->isVisible();
        }));
    }
}

TEST_F(TimelineMenusEndToEnd, ACueIsEditedInPlaceByDoubleClick) {
    std::optional<QRectF> cue = frameOf<SubtitleCueBlock>([&](const SubtitleCueBlock& b) {
        return b.model().cue.id == cueIDs[1];
    });
    ASSERT_TRUE(cue);
    moveTo(cue->center());
    doubleClick(cue->center());
    CueEditorPopup* popup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        popup = CueEditorPopup::current(*timeline);
        return popup && popup->isVisible() && popup->editor();
    }));
    EXPECT_EQ(popup->cueID(), cueIDs[1]);
    // Above the cue, its middle under the popup.
    const QPoint cueTop = viewport()->mapToGlobal((QPointF(cue->center().x(), cue->top()) - area().offset()).toPoint());
    const QRect placed(popup->mapToGlobal(QPoint()), popup->size());
    EXPECT_LE(placed.bottom(), cueTop.y() + 2);
    EXPECT_TRUE(placed.left() <= cueTop.x() && cueTop.x() <= placed.right());
    shoot("cue-editor.png");

    const std::size_t before = steps();
    QPlainTextEdit* field = popup->editor()->field();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "Edited line");
    // A click elsewhere commits and closes.
    click(QPointF(cue->right() + 400, cue->center().y()));
    ASSERT_TRUE(waitUntil([&] { return !timeline->editingCue(); }));
    std::string text;
    for (const SubtitleCue& c : state().subtitle->cues)
        if (c.id == cueIDs[1]) text = c.text;
    EXPECT_EQ(text, "Edited line");
    EXPECT_EQ(steps(), before + 1);
}

}  // namespace
