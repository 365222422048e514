/*
 * Builds the timeline's widgets and turns project, clock and pointer changes into either a new
 * layout or a plain repaint. Changes that move rows go through invalidate() or relayoutRows(),
 * which drop the cached layout, rebuild it and pass it to the header and the scroll area; changes
 * of look repaint the viewport, and playhead moves repaint narrow strips. Item drags are handed to
 * the drag controller, while taps, hovers and ruler seeks go to the clock as times. The
 * interaction state is shared by reference with the pieces, so gestures are cancelled before it is
 * reset or destroyed.
 */
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"

#include "Tavlen/editor/timelineview/TextRowDropIndicator.h"
#include "Tavlen/editor/timelineview/TimelineAlignmentGuides.h"

#include "Tavlen/editor/blocks/ClipBlockMotion.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/rules/TimelineDragAim.h"
#include "model/rules/TimelineViewRules.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/TimelineItemImageCache.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/editor/timelineview/TimelineEmptyState.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/editor/timelineview/TimelinePlayheadLines.h"
#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/timelineview/TimelineZoomController.h"
#include "Tavlen/editor/toolbar/ProjectTimelineZoom.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

VideoEditTimelineView::VideoEditTimelineView(VideoEditProject& project, PlayerClock& clock, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock) {
    setObjectName("videoEditTimelineView");
    dragController_ = std::make_unique<TimelineDragController>(*this, interaction_);
    // The overlay's trim guides and text-row indicator are the view's, drawn between its layers.
    dragController_->paintTrimGuides = [this](QPainter& painter, const TimelinePaintContext& context) {
        const TimelineViewLayout& l = layout();
        // The guides reach the bottom of the exposed area when the rows end above it.
        TimelineTrimGuides::paint(painter, project_.trimGuides(), project_.pixelsPerSecond(),
                                  QRectF(0, 0, l.contentWidth, std::max(l.contentHeight, context.exposed.bottom())));
    };
    dragController_->paintTextRowIndicator = [this](QPainter& painter, const TimelinePaintContext& context) {
        const TimelineViewLayout& l = layout();
        TextRowDropIndicator::paint(painter, context.theme, interaction_.dragBox.textDropRow(), l.layouts, l.contentWidth);
    };
    zoom_ = new TimelineZoomController(ProjectTimelineZoom::target(project_), &interaction_.scrollGeometry, this);
    interaction_.changed = [this] { invalidate(); };
    // The reveal's own steps skip invalidate(), which would tell it to follow the open seam
    // without easing and so cut short the slide that is running.
    connect(&interaction_.gapReveal, &TimelineGapReveal::changed, this, [this] { relayoutRows(); });

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    empty_ = new TimelineEmptyState(this);
    rowsPane_ = new QWidget(this);
    rowsPane_->setObjectName("timelineRowsPane");
    auto* row = new QHBoxLayout(rowsPane_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    header_ = new TimelineHeaderColumn(project_, interaction_, rowsPane_);
    auto* divider = new QFrame(rowsPane_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    area_ = new TimelineCanvasArea(*this);
    area_->setParent(rowsPane_);
    zoom_->zoomOverScrollBars(*area_);
    row->addWidget(header_, 0, Qt::AlignTop);
    row->addWidget(divider);
    row->addWidget(area_, 1);
    // The header column runs the whole height beside the rows.
    row->setAlignment(header_, Qt::Alignment());
    stack_->addWidget(empty_);
    stack_->addWidget(rowsPane_);

    TimelinePlayheadFollow::Source follow;
    follow.pixelsPerSecond = [this] { return project_.pixelsPerSecond(); };
    follow.viewportWidth = [this] { return interaction_.viewportWidth; };
    follow.follows = [this] { return project_.timelineFollowsPlayhead(); };
    follow_ = new TimelinePlayheadFollow(clock_, interaction_.scrollGeometry, std::move(follow), this);

    // The clip blocks glide to the starts an edit gives them; the clip under an edge drag or
    // carried by the running drag takes its start at once.
    motion_ = new ClipBlockMotion(this);
    motion_->follow(project_.state(), nullptr);
    connect(motion_, &ClipBlockMotion::moved, area_->viewport(), [this] { area_->viewport()->update(); });
    auto relayout = [this] { invalidate(); };
    connect(&project_, &VideoEditProject::stateChanged, this, [this] {
        motion_->follow(project_.state(), [this](const platform::Uuid& id) {
            // Looked up with find, because blockState() would add an entry for every clip asked
            // about.
            const auto state = blockStates_.find(id);
            return (state != blockStates_.end() && state->second.isTrimming) || dragOffset(id).has_value();
        });
        invalidate();
        refreshMode();
    });
    // Another document shares no item with the one before: the main window's view, which lives
    // through every project the window shows, lets go of the old items' states and pictures.
    connect(&project_, &VideoEditProject::documentGenerationReplaced, this, [this] {
        blockStates_.clear();
        area_->itemImages().clear();
        motion_->clear();
        // After the clear, the new document's state is followed at once, so its next edit is
        // compared with its own clips.
        motion_->follow(project_.state(), nullptr);
    });
    connect(&project_, &VideoEditProject::pixelsPerSecondChanged, this, relayout);
    connect(&project_, &VideoEditProject::rowHeightsChanged, this, relayout);
    // These signals change how the rows look but not where they lie, so the cached layout stays.
    // The unqualified update() is this class's own, which repaints the scroll area's viewport; it
    // hides QWidget::update().
    for (auto signal : {&VideoEditProject::selectionChanged, &VideoEditProject::activeToolChanged,
                        &VideoEditProject::magnetEnabledChanged})
        connect(&project_, signal, this, [this] { update(); });
    connect(&project_.trimGuides(), &TrimGuideState::timesChanged, this, [this] { update(); });
    connect(header_, &TimelineHeaderColumn::reorderChanged, this, relayout);
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, [this] { update(); });
    TimelineDragBox& box = interaction_.dragBox;
    for (auto signal : {&TimelineDragBox::clipDragChanged, &TimelineDragBox::offsetsChanged,
                        &TimelineDragBox::marqueeChanged, &TimelineDragBox::marqueeHitChanged,
                        &TimelineDragBox::dragTargetRowChanged, &TimelineDragBox::textDropRowChanged})
        connect(&box, signal, this, [this] { update(); });
    connect(&clock_, &PlayerClock::timeChanged, this, [this](double t) {
        // While the picture plays the line moves with the next frame, in that frame's flush.
        clock_.player().pacedRepaints().request(this, [this, t] {
            // The shown time is replaced when the strip is repainted, not when the clock ticks, so
            // the old strip is where the line was last put.
            repaintPlayhead(shownPlayhead_, t);
            shownPlayhead_ = t;
        });
    });
    connect(&clock_, &PlayerClock::peekTimeChanged, this, [this](std::optional<double> peek) {
        // Without a peek the line falls back to the playhead: with the playhead at 2 s, a peek
        // starting at 5 s repaints the strips at 2 and 5, and its end repaints the same two.
        repaintPlayhead(shownPeek_.value_or(shownPlayhead_), peek.value_or(shownPlayhead_));
        shownPeek_ = peek;
    });
    shownPlayhead_ = clock_.time();
    // The stack starts on its first page, the empty state. An empty project therefore returns
    // early without a reset, and a filled one switches to the rows.
    refreshMode();
}

VideoEditTimelineView::~VideoEditTimelineView() {
    // The pieces refer to the interaction state, which goes with this object: they go first.
    area_->cancelGestures();
    // A late notification from the interaction state must not start a relayout while the header
    // and the area are being taken down.
    interaction_.changed = nullptr;
    interaction_.autoScroller.stop();
    delete follow_;
    delete rowsPane_;
}

bool VideoEditTimelineView::showsEmptyState() const { return stack_->currentWidget() == empty_; }

// Runs on every project change but acts just when the page has to change. The reset comes before
// the switch to the empty page, so no drag, peek or open seam outlives the rows it belonged to.
void VideoEditTimelineView::refreshMode() {
    const bool empty = project_.state().isEmpty();
    QWidget* want = empty ? static_cast<QWidget*>(empty_) : rowsPane_;
    if (stack_->currentWidget() == want) return;
    if (empty) resetTransientState();
    stack_->setCurrentWidget(want);
}

// Computed on first use and kept until relayoutRows() drops it. The returned reference points into
// that cache, so it must not be held across a relayout.
const TimelineViewLayout& VideoEditTimelineView::layout() const {
    if (layout_) return *layout_;
    TimelineViewLayout l;
    const TimelineState& state = project_.state();
    l.rows = project_.timelineRows();
    // The rows as drawn: an open seam's gap slides open and shut.
    const TimelineGapReveal& reveal = interaction_.gapReveal;
    const std::optional<TimelineSeam> seam = reveal.seam(interaction_.openSeam);
    const double open = reveal.gap(interaction_.openSeam);
    l.layouts = TimelineRowLayout::resolve(l.rows, seam, open);
    const TimelineDragAim::GapPlacement gap = TimelineDragAim::gapPlacement(l.rows, seam);
    l.gap = {gap.rowID, gap.top, gap.atEnd};
    l.duration = state.duration();
    // The drag tail widens the content while a drag needs room past the end; resetTransientState()
    // sets it back to 0.
    l.contentWidth = TimelineContent::width(l.duration, project_.pixelsPerSecond(), interaction_.dragTailWidth);
    const double bottom = l.layouts.empty() ? 2 : l.layouts.back().maxY;
    // A gap at the end lies below the last row, so its height is added here. With the last row
    // ending at 120 and the gap open by 30 the height is 152; without rows or a gap it is 4.
    l.contentHeight = bottom + 2 + (l.gap.atEnd ? open : 0);
    layout_ = std::move(l);
    return *layout_;
}

void VideoEditTimelineView::invalidate() {
    // A seam set or cleared without the drag's ease (a drop, a reset) shows at once.
    interaction_.gapReveal.follow(interaction_.openSeam, false);
    relayoutRows();
}

// The cache is dropped first, so the header, the scroll ranges and the listeners of layoutChanged
// all work from the rebuilt layout. Calling layout() here rebuilds it at once.
void VideoEditTimelineView::relayoutRows() {
    layout_.reset();
    header_->setGap(layout().gap.rowID, interaction_.gapReveal.gap(interaction_.openSeam));
    area_->updateRanges();
    area_->viewport()->update();
    emit layoutChanged();
}

double VideoEditTimelineView::rowOffset(const std::string& rowID) const { return header_->rowOffset(rowID); }

bool VideoEditTimelineView::isReorderedRow(const std::string& rowID) const {
    const std::optional<std::string> dragged = header_->reorderingRowID();
    return dragged && *dragged == rowID;
}

// MARK: - Host

std::optional<double> VideoEditTimelineView::dragOffset(const platform::Uuid& id) const {
    // An offset of 0 is not the same as none: a clip the drag carries but has not moved yet still
    // counts as carried, and the block motion gives it its start without a glide.
    const DragOffsets& o = interaction_.dragBox.offsets();
    if (o.isActive && o.movingIDs.count(id)) return o.offset;
    return std::nullopt;
}

const TimelineMarquee::Hit* VideoEditTimelineView::marqueeHit() const {
    const auto& hit = interaction_.dragBox.marqueeHit();
    return hit ? &*hit : nullptr;
}

bool VideoEditTimelineView::isDragMember(const platform::Uuid& id) const {
    return interaction_.dragMembers.count(id) > 0;
}

void VideoEditTimelineView::beginClipDrag(const platform::Uuid& clipID, TrackSlot slot) {
    dragController_->beginClipDrag(clipID, slot);
}
void VideoEditTimelineView::beginShapeDrag(const platform::Uuid& id) { dragController_->beginShapeDrag(id); }
void VideoEditTimelineView::beginTextDrag(const platform::Uuid& id) { dragController_->beginTextDrag(id); }
void VideoEditTimelineView::beginFilterDrag(const platform::Uuid& id) { dragController_->beginFilterDrag(id); }
void VideoEditTimelineView::beginCueDrag(const platform::Uuid& id) { dragController_->beginCueDrag(id); }
void VideoEditTimelineView::itemDragChanged(QSizeF translation, QPointF pointer) {
    dragController_->itemDragChanged(translation, pointer);
}
void VideoEditTimelineView::itemDragEnded() { dragController_->itemDragEnded(); }

void VideoEditTimelineView::setEditingCue(std::optional<TimelineEditingCue> cue) {
    // Setting the cue that is already being edited costs no repaint.
    if (cue == interaction_.editingCue) return;
    interaction_.editingCue = cue;
    update();
}

void VideoEditTimelineView::update(const QRectF& content) {
    // The default argument is a null rectangle and means the whole viewport.
    if (content.isNull()) {
        area_->viewport()->update();
        return;
    }
    // Content points become viewport points by taking off the scroll offset, then the rectangle is
    // rounded outwards and widened by a pixel on each side: content x 400 to 450 at offset 300
    // repaints 99 to 151.
    area_->viewport()->update(content.translated(-area_->offset()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

QPoint VideoEditTimelineView::globalPoint(QPointF content) const {
    return area_->viewport()->mapToGlobal((content - area_->offset()).toPoint());
}

// Repaints the strip the line leaves and the strip it enters, not the whole viewport, because this
// runs for each playhead step.
void VideoEditTimelineView::repaintPlayhead(double oldTime, double newTime) {
    if (!area_->isVisible()) return;
    const double pps = project_.pixelsPerSecond();
    const double left = area_->offset().x();
    const int h = area_->viewport()->height();
    for (double t : {oldTime, newTime}) {
        const double x = t * pps - left;
        // A time that is not finite is dropped before the cast to int, which would be undefined
        // for it. The margin of 8 keeps a line just outside the edge whose cap still reaches in.
        if (!std::isfinite(x) || x < -8 || x > area_->viewport()->width() + 8) continue;
        // The line and the ruler's cap with its glow.
        area_->viewport()->update(QRect(static_cast<int>(std::floor(x)) - 9, 0, 18, h));
    }
}

// MARK: - Gestures

void VideoEditTimelineView::backgroundTap(QPointF content) {
    project_.clearSelection();
    // The click is turned into a time with the project's zoom and the current duration.
    const double t = TimelineHoverPeek::timeAt(content.x(), project_.pixelsPerSecond(), layout().duration);
    clock_.seek(t, true);
}

void VideoEditTimelineView::hoverChanged(std::optional<QPointF> content) {
    if (!content) {
        // A marker's peek outlasts the pointer leaving the rows; it is ended by peekMarker() with
        // no time, or by a reset.
        if (!interaction_.markerPeekTime) clock_.endPeek();
        return;
    }
    const TimelineDragBox& box = interaction_.dragBox;
    // A pressed item (a volume-curve drag, a trim) never reaches here: its moves go to the item.
    if (clock_.isPlaying() || box.clipDrag() || box.marquee() || project_.isInLiveEdit() ||
        project_.isDraggingVolume() || interaction_.markerPeekTime)
        return;
    const std::optional<double> t = TimelineHoverPeek::target(content->x(), project_.pixelsPerSecond(),
                                                              layout().duration, clock_.peekTime());
    // No target leaves the current peek as it is; it does not end it.
    if (!t) return;
    clock_.setPeekTime(std::max(*t, 0.0));
    clock_.scrubSeek(*t);
}

void VideoEditTimelineView::peekMarker(std::optional<double> time) {
    // Stored before the checks below, so that a marker left during playback or a drag is still
    // forgotten. Otherwise hoverChanged() would go on treating it as the running peek.
    interaction_.markerPeekTime = time;
    const TimelineDragBox& box = interaction_.dragBox;
    if (clock_.isPlaying() || box.clipDrag() || box.marquee() || project_.isInLiveEdit()) return;
    if (!time) {
        clock_.endPeek();
        return;
    }
    const double t = std::max(*time, 0.0);
    clock_.setPeekTime(t);
    clock_.scrubSeek(t);
}

// Gestures are cancelled first and the relayout comes last, so the new layout has neither a drag
// tail nor an open seam. Closing the seam also cancels its dwell, which could otherwise still be
// waiting.
void VideoEditTimelineView::resetTransientState() {
    area_->cancelGestures();
    interaction_.autoScroller.stop();
    clock_.endPeek();
    interaction_.markerPeekTime.reset();
    interaction_.dragBox.endClipDrag();
    interaction_.dragBox.clearMarquee();
    interaction_.dragTailWidth = 0;
    interaction_.dragMembers.clear();
    interaction_.seamDwell.cancel();
    interaction_.openSeam.reset();
    dragController_->reset();
    header_->resetTransientState();
    invalidate();
}

void VideoEditTimelineView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimized, and keeps
    // the state; a hide made by the application resets it.
    if (!event->spontaneous()) resetTransientState();
}

void VideoEditTimelineView::seekFromRuler(bool exact, double time) {
    project_.selectRuler();
    const double end = std::max(layout().duration, 0.0);
    // The finite check comes first because min and max do not reliably clear a NaN. With a
    // duration of 12, a time of 15 seeks to 12, -1 seeks to 0 and NaN seeks to 0.
    const double t = std::isfinite(time) ? std::min(std::max(time, 0.0), end) : 0;
    clock_.seek(t, exact);
}

void VideoEditTimelineView::addMarkerHere() {
    // The marker goes to the time of the context click, or to the clock's time when there is none.
    const double at = TimelinePointerHit::contextClickTime(project_).value_or(clock_.time());
    ProjectItemCommands::addMarker(project_, MarkerOwner::ruler(), at);
}

bool VideoEditTimelineView::pasteAtPointer() {
    TimelineClipboard clipboard;
    const bool pasted = TimelineClipboardCommands::pasteTimelineItems(
        project_, clipboard, TimelineClipboardCommands::pasteContext(project_, true));
    if (!pasted) QApplication::beep();
    return pasted;
}

void VideoEditTimelineView::showPasteMenu(QPoint global) {
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing. As a child of the view it also goes if the view is destroyed first.
    auto* menu = new QMenu(this);
    menu->setObjectName("timelineRowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(localized("Paste")), this, [this] { pasteAtPointer(); });
    menu->popup(global);
}

// MARK: - Rows

void VideoEditTimelineView::appendRowItems(const TimelineRowSpec& row, const TimelineRowRange& range,
                                           TimelineItems& items) {
    // The first kind that matches wins, so the slot is tested last: a row that has a slot and also
    // another kind is built as that other kind.
    if (row.filterLayer) {
        appendFilterLayerItems(*this, range, items);
    } else if (row.isShapes) {
        appendShapeItems(*this, range, items);
    } else if (row.textRow) {
        appendTextItems(*this, range, items);
    } else if (row.subtitleKind) {
        appendSubtitleItems(*this, range, items);
    } else if (row.slot) {
        appendClipBlocks(*this, range, items);
        // A hidden main track still gets its clip blocks, but no transitions.
        if (row.slot->kind == TrackSlot::Kind::main && !row.isHidden) appendTransitionItems(*this, range, items);
    }
}

}  // namespace tavlen
