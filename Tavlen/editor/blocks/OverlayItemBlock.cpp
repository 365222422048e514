/*
 * Draws one overlay block on the timeline and turns pointer input on it into edits. The
 * constructor fixes the rectangle from the model and the zoom, and painting and hit testing both
 * work from that rectangle. A press stores the zone that was hit in the gesture, moves then drag
 * the item or trim one edge according to the gesture's phase, and release or cancel returns the
 * phase to idle. The moving and trimming flags live in the host's block state under the item's id,
 * not in the block.
 */
#include "Tavlen/editor/blocks/OverlayItemBlock.h"

#include "Tavlen/editor/blocks/ItemBlockStyle.h"
#include "Tavlen/editor/blocks/ItemRowActions.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace tavlen {

using ItemBlockRules::ItemKind;

namespace {

constexpr double kBlockRadius = 4;
constexpr double kBlockHandleRadius = 2;
constexpr double kLabelPadding = 5;
constexpr double kLabelSpacing = 3;
constexpr int kLabelSymbolSize = 8;

// The return after the switch covers a value outside the enumerators and counts it as text.
const char* counterName(ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return "FilterBlockView";
        case ItemKind::shape: return "ShapeBlockView";
        case ItemKind::text: return "TextBlockView";
    }
    return "TextBlockView";
}

}  // namespace

OverlayItemBlock::OverlayItemBlock(TimelineViewHost& host, OverlayItemBlockModel model, double pps, double rowTop)
    : host_(host), model_(std::move(model)), pps_(pps) {
    // The offset counts only while hasOffset is set. With start 2, offset 0.5 and 50 pixels per
    // second the left edge is 50 * 2.5 = 125.
    const double shift = model_.hasOffset ? model_.offset : 0;
    const double x = pps_ * (model_.start + shift);
    // A start or zoom that is not finite would give a rectangle that can be neither drawn nor hit,
    // so x falls back to 0.
    frame_ = QRectF(std::isfinite(x) ? x : 0, rowTop + ItemBlockRules::kBlockTop,
                    ItemBlockRules::blockWidth(model_.duration, pps_), ItemBlockRules::kBlockHeight);
}

int OverlayItemBlock::stackOrder() const { return ItemBlockRules::stackOrder(model_.hasOffset, model_.markerHovered); }

bool OverlayItemBlock::showsHandles() const {
    return ItemBlockRules::showsTrimHandles(model_.duration, pps_, model_.canTrim);
}

QRectF OverlayItemBlock::handleRect(bool leading) const {
    // The empty rectangle contains no point, so without handles zoneAt answers body everywhere and
    // an edge can't start a trim.
    if (!showsHandles()) return {};
    // The width depends on the highlight, so the area that takes the pointer changes with it, not
    // just the drawn handle.
    const double w = ItemBlockRules::trimHandleWidth(model_.highlighted);
    return leading ? QRectF(frame_.left(), frame_.top(), w, frame_.height())
                   : QRectF(frame_.right() - w, frame_.top(), w, frame_.height());
}

ItemBlockGesture::Zone OverlayItemBlock::zoneAt(QPointF content) const {
    // The trailing handle wins where both overlap, as it is laid last.
    if (handleRect(false).contains(content))
        return ItemBlockGesture::Zone::trailingHandle;
    if (handleRect(true).contains(content))
        return ItemBlockGesture::Zone::leadingHandle;
    return ItemBlockGesture::Zone::body;
}

std::unique_ptr<TimelineItemLook> OverlayItemBlock::itemLook() const {
    // Model and scale go in together because painting depends on both. A new field that changes
    // the drawing belongs in the model, or the look will not carry it.
    return makeItemLook(model_.id, std::pair(model_, pps_), static_cast<int>(model_.kind));
}

void OverlayItemBlock::paint(QPainter& painter, const TimelinePaintContext& context) const {
    PerfCounters::countBody(counterName(model_.kind));
    const AppTheme theme = context.theme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ItemBlockStyle::fill(theme, model_.kind, model_.shapeKind, model_.shapeColor);
    QColor ink = ItemBlockStyle::labelColor(theme, model_.kind);
    if (model_.isHidden) {
        // Hidden: the body and its label greyed at 40 %; outline and handles stay whole.
        fill = ItemBlockStyle::greyed(fill);
        ink = ItemBlockStyle::greyed(ink);
        painter.setOpacity(0.4);
    }
    QPainterPath body;
    body.addRoundedRect(frame_, kBlockRadius, kBlockRadius);
    painter.fillPath(body, fill);

    // The inner save confines the clip, font and pen to the label, so the outline and handles are
    // not clipped to the body.
    painter.save();
    painter.setClipPath(body);
    double x = frame_.left() + kLabelPadding;
    const double right = frame_.right() - kLabelPadding;
    const double midY = frame_.center().y();
    auto drawSymbol = [&](std::string_view name) {
        // A symbol that does not fit is skipped and leaves x where it was. The half unit absorbs
        // rounding, since the badge after a full-width label ends exactly at the right padding.
        if (x + kLabelSymbolSize > right + 0.5) return;
        const QPixmap pm = ItemBlockStyle::symbol(name, ink, kLabelSymbolSize, context.devicePixelRatio);
        if (!pm.isNull()) painter.drawPixmap(QRectF(x, midY - kLabelSymbolSize / 2.0, kLabelSymbolSize, kLabelSymbolSize), pm,
                                             QRectF(QPointF(0, 0), QSizeF(pm.size())));
        // The advance happens even when the pixmap is null, so the label starts at the same place
        // with or without its symbol.
        x += kLabelSymbolSize + kLabelSpacing;
    };
    drawSymbol(model_.symbol);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Room for the hidden badge is set aside before the label is elided. A block 60 wide has 60 -
    // 10 - 11 = 39 for its label, and 28 when hidden.
    const double badge = model_.isHidden ? kLabelSymbolSize + kLabelSpacing : 0;
    const double room = right - x - badge;
    if (room > 0) {
        const QString text = metrics.elidedText(model_.label, Qt::ElideRight, room);
        painter.setPen(ink);
        const QRectF textRect(x, frame_.top(), room, frame_.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        x += metrics.horizontalAdvance(text) + kLabelSpacing;
    }
    if (model_.isHidden) drawSymbol("eye.slash");
    painter.restore();

    // The restore above brings back 0.4 for a hidden block, because that opacity was set before
    // the inner save. It has to be raised here for the outline and handles to be drawn whole.
    painter.setOpacity(1);
    if (model_.highlighted) {
        const double w = 1.5;
        painter.setPen(QPen(ItemBlockStyle::outlineColor(theme, model_.kind), w));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the pen width (0.75) keeps the stroke inside the frame, and the radius
        // shrinks by the same amount so the outer edge still follows the body's corner.
        painter.drawRoundedRect(frame_.adjusted(w / 2, w / 2, -w / 2, -w / 2), kBlockRadius - w / 2, kBlockRadius - w / 2);
    }
    // Unhighlighted handles are invisible but still take the pointer.
    if (showsHandles() && model_.highlighted) {
        QColor white(Qt::white);
        white.setAlphaF(0.85f);
        for (bool leading : {true, false}) {
            QPainterPath handle;
            handle.addRoundedRect(handleRect(leading), kBlockHandleRadius, kBlockHandleRadius);
            painter.fillPath(handle, white);
        }
    }
    painter.restore();
}

Qt::CursorShape OverlayItemBlock::cursor(const TimelinePointer& pointer) const {
    return zoneAt(pointer.content) == ItemBlockGesture::Zone::body ? Qt::ArrowCursor : Qt::SizeHorCursor;
}

bool OverlayItemBlock::press(const TimelinePointer& pointer) {
    if (pointer.button != Qt::LeftButton) return false;
    // The zone is settled at the press and not tested again during moves, so a trim continues when
    // the pointer leaves the handle.
    gesture_.press(zoneAt(pointer.content), pointer.scroll);
    return true;
}

void OverlayItemBlock::move(const TimelinePointer& pointer) {
    const bool started = gesture_.move(pointer.scroll);
    TimelineBlockState& state = host_.blockState(model_.id);
    if (gesture_.phase == ItemBlockGesture::Phase::dragging) {
        // The flag and beginDrag belong to the first dragging move only, and beginDrag comes
        // before the first itemDragChanged.
        if (started) {
            state.isMoving = true;
            ItemRowActions::beginDrag(host_, model_.kind, model_.id);
        }
        host_.itemDragChanged(gesture_.translation(pointer.scroll), pointer.scroll);
    } else if (gesture_.phase == ItemBlockGesture::Phase::trimming) {
        if (started) state.isTrimming = true;
        // Dividing by the scale turns pixels into seconds: 30 pixels at 60 per second trim by 0.5.
        // A scale of zero or less skips the trim.
        if (pps_ > 0)
            ItemRowActions::trim(host_, {model_.id, ItemRowActions::trimKind(model_.kind)}, gesture_.leading(),
                                 gesture_.translation(pointer.scroll).width() / pps_);
    }
}

void OverlayItemBlock::release(const TimelinePointer& pointer) {
    // The phase is copied because the field is reset before the switch that needs it.
    const ItemBlockGesture::Phase phase = gesture_.phase;
    gesture_.phase = ItemBlockGesture::Phase::idle;
    TimelineBlockState& state = host_.blockState(model_.id);
    state.isMoving = false;
    state.isTrimming = false;
    switch (phase) {
        case ItemBlockGesture::Phase::dragging: host_.itemDragEnded(); break;
        case ItemBlockGesture::Phase::trimming: ItemRowActions::endTrim(host_); break;
        case ItemBlockGesture::Phase::pressed:
            // A press that became neither drag nor trim is a click. The x passed on is measured
            // from the block's left edge, not from the content's origin.
            ItemRowActions::tapItem(host_, model_.kind, model_.id, model_.start, model_.duration,
                                    pointer.content.x() - frame_.left(), pointer.modifiers);
            break;
        case ItemBlockGesture::Phase::idle: break;
    }
}

void OverlayItemBlock::cancel() {
    // The view resets its own drag when it cancels; a trim goes back to where it began.
    if (gesture_.phase == ItemBlockGesture::Phase::trimming) host_.project().cancelLiveEdit();
    gesture_.phase = ItemBlockGesture::Phase::idle;
    TimelineBlockState& state = host_.blockState(model_.id);
    state.isMoving = false;
    state.isTrimming = false;
}

bool OverlayItemBlock::doubleClick(const TimelinePointer&) {
    // Only text has an editor to open here; for the other kinds the double click is reported as
    // not handled.
    if (model_.kind != ItemKind::text) return false;
    ItemRowActions::editText(host_, model_.id);
    return true;
}

bool OverlayItemBlock::contextMenu(const TimelinePointer& pointer) {
    auto menu = ItemRowActions::itemMenu(host_, {model_.kind, model_.id, model_.start, model_.duration, model_.isHidden});
    // exec blocks until the menu closes, and no member is read after it returns.
    menu->exec(pointer.global);
    return true;
}

}  // namespace tavlen
