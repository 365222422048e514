/*
 * Lays a subtitle cue out as a bar on the timeline, paints it and turns pointer events on it into
 * edits made through the host. The constructor fixes the bar's rectangle from the model, the zoom
 * and the row's top; hit testing, painting and click positions read that rectangle afterwards. A
 * press hands the zone under the pointer to the gesture object, whose phase then decides what
 * move, release and cancel do. A press that became neither a drag nor a trim counts as a click. In
 * a hidden row the bar is still painted, faintly, but turns presses away.
 */
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"

#include "Tavlen/editor/blocks/ItemBlockStyle.h"
#include "Tavlen/editor/blocks/ItemRowActions.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "core/subtitles/SubtitleSerializer.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavlen {

namespace {
constexpr double kCueRadius = 3;
constexpr double kCueHandleRadius = 2;
constexpr int kCueBadgeSize = 7;
}  // namespace

SubtitleCueBlock::SubtitleCueBlock(TimelineViewHost& host, SubtitleCueBlockModel model, double pps, double rowTop)
    : host_(host), model_(std::move(model)), pps_(pps) {
    // The offset is in seconds and is added before scaling: at 50 points per second, a start of 2
    // and an offset of 0.5 put the bar at x 125. The width below comes from the cue's own times,
    // so an offset moves the bar without resizing it.
    const double shift = model_.hasOffset ? model_.offset : 0;
    const double x = pps_ * (model_.cue.start + shift);
    frame_ = QRectF(std::isfinite(x) ? x : 0, rowTop + ItemBlockRules::kCueTop,
                    ItemBlockRules::cueWidth(model_.cue.start, model_.cue.end, pps_), ItemBlockRules::kCueHeight);
}

bool SubtitleCueBlock::showsHandles() const {
    return ItemBlockRules::cueShowsTrimHandles(model_.cue.start, model_.cue.end, pps_, model_.canTrim);
}

QRectF SubtitleCueBlock::handleRect(bool leading) const {
    // The empty rectangle contains no point, so without handles zoneAt falls through to the body
    // and a press can't start a trim.
    if (!showsHandles()) return {};
    const double w = ItemBlockRules::cueHandleWidth(model_.highlighted);
    return leading ? QRectF(frame_.left(), frame_.top(), w, frame_.height())
                   : QRectF(frame_.right() - w, frame_.top(), w, frame_.height());
}

ItemBlockGesture::Zone SubtitleCueBlock::zoneAt(QPointF content) const {
    // The trailing handle is tested first, so it wins wherever the two overlap.
    if (handleRect(false).contains(content))
        return ItemBlockGesture::Zone::trailingHandle;
    if (handleRect(true).contains(content))
        return ItemBlockGesture::Zone::leadingHandle;
    return ItemBlockGesture::Zone::body;
}

bool SubtitleCueBlock::contains(QPointF content) const { return !model_.rowHidden && frame_.contains(content); }

std::unique_ptr<TimelineItemLook> SubtitleCueBlock::itemLook() const {
    return makeItemLook(model_.cue.id, std::pair(model_, pps_), static_cast<int>(model_.track));
}

void SubtitleCueBlock::paint(QPainter& painter, const TimelinePaintContext& context) const {
    PerfCounters::countBody("SubtitleCueBlockView");
    const AppTheme theme = context.theme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double rowOpacity = model_.rowHidden ? 0.35 : 1.0;
    QColor fill = ItemBlockStyle::cueTint(theme, model_.track == SubtitleTrack::translation);
    // Scales the alpha the tint already has instead of replacing it.
    fill.setAlphaF(fill.alphaF() * static_cast<float>(ItemBlockStyle::cueFillOpacity(theme, model_.highlighted)));
    QColor badge(Qt::white);
    if (model_.isHidden) {
        fill = ItemBlockStyle::greyed(fill);
        badge = ItemBlockStyle::greyed(badge);
    }
    // The two dimmings multiply: a hidden cue in a hidden row is filled at 0.35 × 0.4 = 0.14.
    painter.setOpacity(rowOpacity * (model_.isHidden ? 0.4 : 1.0));
    QPainterPath bar;
    bar.addRoundedRect(frame_, kCueRadius, kCueRadius);
    painter.fillPath(bar, fill);
    if (model_.isHidden && ItemBlockRules::cueShowsHiddenBadge(model_.cue.start, model_.cue.end, pps_)) {
        // The pixmap is made for the screen's pixel ratio, so its size may exceed the badge's;
        // drawing its full pixel rectangle into the 7-point square keeps the badge the same size
        // on every screen.
        const QPixmap pm = ItemBlockStyle::symbol("eye.slash", badge, kCueBadgeSize, context.devicePixelRatio);
        if (!pm.isNull())
            painter.drawPixmap(QRectF(frame_.left() + 3, frame_.center().y() - kCueBadgeSize / 2.0, kCueBadgeSize, kCueBadgeSize),
                               pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    }
    // The border and the handles are not dimmed with a hidden cue.
    painter.setOpacity(rowOpacity);
    // An unselected bar shows by its tint alone; the border marks the selection.
    if (model_.highlighted) {
        // The pen straddles its path, so the path moves in by half the width, 0.6, to keep the
        // stroke inside the frame; the radius shrinks equally, from 3 to 2.4.
        const double w = 1.2;
        painter.setPen(QPen(ItemBlockStyle::cueBorderColor(theme), w));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame_.adjusted(w / 2, w / 2, -w / 2, -w / 2), kCueRadius - w / 2, kCueRadius - w / 2);
    }
    // Only the drawing depends on the highlight. zoneAt finds the handles on an unhighlighted cue
    // too, so its edges can be trimmed without selecting it first.
    if (showsHandles() && model_.highlighted) {
        QColor white(Qt::white);
        white.setAlphaF(0.85f);
        for (bool leading : {true, false}) {
            QPainterPath handle;
            handle.addRoundedRect(handleRect(leading), kCueHandleRadius, kCueHandleRadius);
            painter.fillPath(handle, white);
        }
    }
    painter.restore();
}

Qt::CursorShape SubtitleCueBlock::cursor(const TimelinePointer& pointer) const {
    return zoneAt(pointer.content) == ItemBlockGesture::Zone::body ? Qt::ArrowCursor : Qt::SizeHorCursor;
}

QString SubtitleCueBlock::toolTip(const TimelinePointer&) const {
    return QString::fromStdString(SubtitleSerializer::plainText(model_.cue.text));
}

bool SubtitleCueBlock::press(const TimelinePointer& pointer) {
    if (model_.rowHidden || pointer.button != Qt::LeftButton) return false;
    gesture_.press(zoneAt(pointer.content), pointer.scroll);
    return true;
}

void SubtitleCueBlock::move(const TimelinePointer& pointer) {
    gesture_.move(pointer.scroll);
    if (gesture_.phase == ItemBlockGesture::Phase::dragging) {
        // A drag passes its translation on in points, while a trim is turned into seconds below:
        // 30 points at 60 points per second make 0.5. The check on pps_ keeps that division from a
        // zero scale.
        ItemRowActions::cueDragChanged(host_, model_.cue.id, gesture_.translation(pointer.scroll), pointer.scroll);
    } else if (gesture_.phase == ItemBlockGesture::Phase::trimming && pps_ > 0) {
        ItemRowActions::trim(host_, {model_.cue.id, TimelineTrim::Kind::cue}, gesture_.leading(),
                             gesture_.translation(pointer.scroll).width() / pps_);
    }
}

void SubtitleCueBlock::release(const TimelinePointer& pointer) {
    // The phase is copied and reset before the host is called, so the block is already idle while
    // the host reacts.
    const ItemBlockGesture::Phase phase = gesture_.phase;
    gesture_.phase = ItemBlockGesture::Phase::idle;
    switch (phase) {
        case ItemBlockGesture::Phase::dragging: host_.itemDragEnded(); break;
        case ItemBlockGesture::Phase::trimming: ItemRowActions::endTrim(host_); break;
        case ItemBlockGesture::Phase::pressed:
            ItemRowActions::tapCue(host_, model_.cue, model_.track, pointer.content.x() - frame_.left(),
                                   pointer.modifiers, 1);
            break;
        case ItemBlockGesture::Phase::idle: break;
    }
}

void SubtitleCueBlock::cancel() {
    // Only a trim has a live edit to drop here. Once the phase is idle, a release that still
    // arrives does nothing.
    if (gesture_.phase == ItemBlockGesture::Phase::trimming) host_.project().cancelLiveEdit();
    gesture_.phase = ItemBlockGesture::Phase::idle;
}

bool SubtitleCueBlock::doubleClick(const TimelinePointer& pointer) {
    if (model_.rowHidden) return false;
    // The second click of a pair: it selects and seeks as a click does, then opens the editor.
    ItemRowActions::tapCue(host_, model_.cue, model_.track, pointer.content.x() - frame_.left(), pointer.modifiers, 2);
    return true;
}

bool SubtitleCueBlock::contextMenu(const TimelinePointer& pointer) {
    if (model_.rowHidden) return false;
    auto menu = ItemRowActions::cueMenu(host_, model_.cue.id, model_.isHidden);
    // exec returns only when the menu has closed, so the menu has to live until then. No member of
    // the block is read after it.
    menu->exec(pointer.global);
    return true;
}

}  // namespace tavlen
