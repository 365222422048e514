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

struct ItemBlockFixture : ::testing::Test, WithApplication {

    void SetUp() override {
        TimelineState s;
        s.frameRate = ProjectFrameRate::fps24;
        FilterClip look;
        look.preset = FilterPreset::tealOrange;
        look.timelineStart = 1;
        look.duration = 3;
        look.layer = 0;
        lookID = look.id;
        s.filters.push_back(look);

        ShapeAnnotation circle;
        circle.kind = ShapeKind::circle;
        circle.timelineStart = 0.5;
        circle.duration = 2;
        circle.color = SubtitleColor(1, 0.2, 0.2, 1);
        circleID = circle.id;
        ShapeAnnotation blur;
        blur.kind = ShapeKind::blur;
        blur.timelineStart = 3;
        blur.duration = 2.5;
        blur.isHidden = true;
        blurID = blur.id;
        s.shapes = {circle, blur};

        TextOverlay title;
        title.text = "\n\n  Opening title of the film, first part\nsecond";
        title.timelineStart = 0.5;
        title.duration = 2.5;
        title.row = 0;
        title.markers.push_back(ClipMarker{platform::Uuid::random(), 0.5, MarkerColor::orange, "note"});
        title.markers.push_back(ClipMarker{platform::Uuid::random(), 2.0, MarkerColor::blue, ""});
        textID = title.id;
        TextOverlay rolling;
        rolling.text = "ignored";
        rolling.number = NumberRoll{};
        rolling.number->from = 0;
        rolling.number->to = 2500;
        rolling.number->prefix = "$";
        rolling.timelineStart = 4;
        rolling.duration = 2;
        rolling.row = 0;
        rollingID = rolling.id;
        s.textOverlays = {title, rolling};

        SubtitleDocumentModel doc;
        for (int i = 0; i < 4; ++i) {
            SubtitleCue c;
            c.start = 0.5 + 1.5 * i;
            c.end = c.start + 1.2;
            c.text = "{\\an8}Line " + std::to_string(i + 1) + "\\Nsecond";
            doc.cues.push_back(c);
            cueIDs.push_back(c.id);
        }
        s.subtitle = doc;
        SubtitleCompanion companion;
        SubtitleDocumentModel translation;
        SubtitleCue t;
        t.start = 0.5;
        t.end = 1.7;
        t.text = "Línea uno";
        translationID = t.id;
        translation.cues.push_back(t);
        companion.translation = translation;
        companion.hiddenCueIDs.insert(cueIDs[2]);
        s.subtitleCompanion = companion;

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
    static TimelineRowSpec filterRow() {
        TimelineRowSpec s;
        s.height = TimelineRowSpec::fixedRowHeight;
        s.filterLayer = 0;
        return s;
    }
    static TimelineRowSpec shapeRow() {
        TimelineRowSpec s;
        s.height = TimelineRowSpec::fixedRowHeight;
        s.isShapes = true;
        return s;
    }
    static TimelineRowSpec textRow() {
        TimelineRowSpec s;
        s.height = TimelineRowSpec::fixedRowHeight;
        s.textRow = 0;
        return s;
    }
    static TimelineRowSpec cueRow(SubtitleTrack track) {
        TimelineRowSpec s;
        s.height = TimelineRowSpec::subtitleRowHeight;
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
    platform::Uuid lookID, circleID, blurID, textID, rollingID, translationID;
    std::vector<platform::Uuid> cueIDs;
};

}  // namespace tavlen::testing
