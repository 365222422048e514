#pragma once
// A project holding a look, shapes (a circle and a blur cover), a text with markers, a rolling
// number and subtitle cues with a translation, the rows that show them, and a test host whose
// block drags go through the project's own drag plan and application (one undo step).

#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/TimelineRowSpec.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "Tavlen/tests/editor/blocks/TimelineItemSet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavlen::testing {

// Drags applied as the timeline view applies them: the plan when the drag begins, the
// translation as the offset, the plan applied when it ends.
class DraggingHost : public BlockTestHost {
public:
    void beginShapeDrag(const platform::Uuid& id) override {
        BlockTestHost::beginShapeDrag(id);
        if (!project().selection().shapeIDs.count(id)) project().selectShapes({id});
        plan_ = project().shapeDragPlan(id);
    }
    void beginTextDrag(const platform::Uuid& id) override {
        BlockTestHost::beginTextDrag(id);
        if (!project().selection().textIDs.count(id)) project().selectTextOverlays({id});
        plan_ = project().textDragPlan(id);
    }
    void beginFilterDrag(const platform::Uuid& id) override {
        BlockTestHost::beginFilterDrag(id);
        if (!project().selection().filterIDs.count(id)) project().selectFilter(id, false);
        plan_ = project().filterDragPlan(id);
    }
    void beginCueDrag(const platform::Uuid& id) override {
        BlockTestHost::beginCueDrag(id);
        if (!project().selection().subtitleCueIDs.count(id)) project().selectSubtitleCues({id});
        plan_ = project().cueDragPlan(id);
        if (plan_) {
            ClipDragSession session;
            session.subject.kind = ClipDragSession::Subject::Kind::subtitleCue;
            session.plan = *plan_;
            dragBox().beginClipDrag(session, DragOffsets{session.movingIDs(), 0, true});
        }
    }
    void itemDragChanged(QSizeF translation, QPointF pointer) override {
        BlockTestHost::itemDragChanged(translation, pointer);
        delta_ = translation.width() / project().pixelsPerSecond();
    }
    void itemDragEnded() override {
        BlockTestHost::itemDragEnded();
        if (plan_) project().applyDrag(*plan_, DragResolution{delta_, {}, {}, {}}, std::nullopt);
        plan_.reset();
        dragBox().endClipDrag();
        dragBox().movingCueID.reset();
    }

private:
    std::optional<ClipDragPlan> plan_;
    double delta_ = 0;
};

// The application exists before the host's widget.
struct WithApplication {
    WithApplication() { app(); }
};

struct ItemBlockFixture : ::testing::Test, WithApplication, TimelineItemSet {
    void SetUp() override {
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps24;
        TimelineItemSet::Words words;
        words.blurStart = 3;
        words.blurHidden = true;
        words.title = "\n\n  Opening title of the film, first part\nsecond";
        words.titleMarkers = {ClipMarker{platform::Uuid::random(), 0.5, MarkerColor::orange, "note"},
                              ClipMarker{platform::Uuid::random(), 2.0, MarkerColor::blue, ""}};
        words.rollingText = "ignored";
        words.cueText = [](int i) { return "{\\an8}Line " + std::to_string(i + 1) + "\\Nsecond"; };
        words.hiddenCue = 2;
        addTo(s, words);

        // A main clip long enough that the timeline lasts 12 s.
        EditClip clip;
        clip.sourceURL = "file:///tmp/items-absent.mov";
        clip.sourceDuration = 12;
        clip.timelineStart = 0;
        s.mainClips = std::vector<EditClip>{clip};

        host.project().setState(s);
        host.project().setPixelsPerSecond(100);
    }

    static TimelineRowRange range(TimelineRowSpec spec, double minY = 0, double t0 = 0, double t1 = 12) {
        TimelineRowRange r;
        r.row.spec = spec;
        r.row.minY = minY;
        r.row.maxY = minY + spec.height;
        r.row.midY = minY + spec.height / 2;
        r.contentWidth = 1520;
        r.t0 = t0;
        r.t1 = t1;
        return r;
    }
    static TimelineRowSpec rowOfHeight(double height) {
        TimelineRowSpec s;
        s.height = height;
        return s;
    }
    static TimelineRowSpec filterRow() {
        TimelineRowSpec s = rowOfHeight(TimelineRowSpec::fixedRowHeight);
        s.filterLayer = 0;
        return s;
    }
    static TimelineRowSpec shapeRow() {
        TimelineRowSpec s = rowOfHeight(TimelineRowSpec::fixedRowHeight);
        s.isShapes = true;
        return s;
    }
    static TimelineRowSpec textRow() {
        TimelineRowSpec s = rowOfHeight(TimelineRowSpec::fixedRowHeight);
        s.textRow = 0;
        return s;
    }
    static TimelineRowSpec cueRow(SubtitleTrack track) {
        TimelineRowSpec s = rowOfHeight(TimelineRowSpec::subtitleRowHeight);
        s.subtitleKind = track;
        return s;
    }

    // The undo steps taken since `before`.
    int undoSteps(std::size_t before) const { return static_cast<int>(host.project().history().undoDepth() - before); }

    // Picks the entry titled `title` of the next menu that opens.
    static void chooseInNextMenu(const QString& title, bool* enabled = nullptr) {
        QTimer::singleShot(0, [title, enabled] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->text() == title) {
                    if (enabled) *enabled = a->isEnabled();
                    if (a->isEnabled()) a->trigger();
                }
            menu->close();
        });
    }

    mutable DraggingHost host;
};

}  // namespace tavlen::testing
