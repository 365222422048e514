// The rows of looks, shapes, texts and subtitle cues: a background bar and one block per item
// that meets the visible time range, with the marker strips of the items that hold markers,
// and, on a cue row, the inline editor of the host's editing cue.

#include "Tavlen/editor/blocks/CueEditorPopup.h"
#include "Tavlen/editor/blocks/ItemBlockStyle.h"
#include "Tavlen/editor/blocks/ItemRowActions.h"
#include "Tavlen/editor/blocks/OverlayItemBlock.h"
#include "Tavlen/editor/blocks/SubtitleCueBlock.h"
#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/rules/ItemBlockRules.h"
#include "Tavlen/editor/timelineview/TimelineDragBox.h"
#include "Tavlen/editor/timelineview/TimelineRowBar.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace tavlen {

using ItemBlockRules::ItemKind;

namespace {

// The row's background bar; it takes no pointer, so clicks on empty row space reach the view.
class ItemRowBackground : public TimelineCanvasItem {
public:
    ItemRowBackground(QRectF frame, double opacity) : frame_(frame), opacity_(opacity) {}
    QRectF frame() const override { return frame_; }
    int stackOrder() const override { return -1000; }
    bool contains(QPointF) const override { return false; }
    void paint(QPainter& painter, const TimelinePaintContext& context) const override {
        // A long timeline's bar is far wider than what is redrawn: draw the exposed part only.
        QRectF bar = frame_;
        if (!context.exposed.isNull()) {
            const QRectF around = context.exposed.adjusted(-8, 0, 8, 0);
            bar.setLeft(std::max(bar.left(), around.left()));
            bar.setRight(std::min(bar.right(), around.right()));
        }
        if (bar.width() <= 0) return;
        TimelineRowBar::fill(painter, bar, 4, context.exposed, ItemBlockStyle::rowBackground(context.theme), opacity_);
    }

private:
    QRectF frame_;
    double opacity_;
};

void appendBackground(const TimelineRowRange& range, double opacity, TimelineItems& items) {
    const TimelineRowLayout& row = range.row;
    items.push_back(std::make_unique<ItemRowBackground>(
        QRectF(0, row.minY, std::max(range.contentWidth, 0.0), row.maxY - row.minY), opacity));
}

// The visible window widened by what a drag moves (one common offset) and by the blocks'
// minimum width, so a block drawn wider than its span, or carried in, is still made.
struct Window {
    double t0 = 0, t1 = 0;
};
Window window(TimelineViewHost& host, const TimelineRowRange& range, double pps, double minWidth) {
    Window w{range.t0, range.t1};
    if (pps > 0 && std::isfinite(pps)) w.t0 -= minWidth / pps;
    const DragOffsets& offsets = host.dragBox().offsets();
    if (offsets.isActive && std::isfinite(offsets.offset)) {
        w.t0 -= std::max(offsets.offset, 0.0);
        w.t1 -= std::min(offsets.offset, 0.0);
    }
    return w;
}

const std::set<platform::Uuid>& markedSet(const TimelineMarquee::Hit& hit, ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return hit.filters;
        case ItemKind::shape: return hit.shapes;
        case ItemKind::text: return hit.texts;
    }
    return hit.texts;
}

const std::set<platform::Uuid>& selectedSet(const EditSelection& selection, ItemKind kind) {
    switch (kind) {
        case ItemKind::filter: return selection.filterIDs;
        case ItemKind::shape: return selection.shapeIDs;
        case ItemKind::text: return selection.textIDs;
    }
    return selection.textIDs;
}

// Fills in what the host knows of the block now: highlight, drag offset, marker hover, tool.
void readViewState(TimelineViewHost& host, OverlayItemBlockModel& m) {
    const VideoEditProject& project = host.project();
    const TimelineMarquee::Hit* hit = host.marqueeHit();
    m.highlighted = hit ? markedSet(*hit, m.kind).count(m.id) > 0 : selectedSet(project.selection(), m.kind).count(m.id) > 0;
    m.canTrim = project.activeTool() == TimelineTool::select;
    m.markerHovered = host.blockState(m.id).markerHovered;
}

// The drag offset of an item that moves with the running drag, if any.
std::optional<double> offsetOf(TimelineViewHost& host, const platform::Uuid& id) {
    return host.isDragMember(id) ? host.dragOffset(id) : std::nullopt;
}

// Whether the item (moved by its drag offset) meets the window; checked before anything of
// the block is made, so items off screen cost two comparisons.
bool onScreen(TimelineViewHost& host, const Window& w, const platform::Uuid& id, double start, double duration,
              std::optional<double>& offset) {
    // Without a drag nothing is displaced: the times alone decide, with no look-up per item.
    if (!host.dragBox().offsets().isActive) {
        offset.reset();
        return ItemBlockRules::meets(start, start + duration, w.t0, w.t1);
    }
    offset = offsetOf(host, id);
    const double shift = offset.value_or(0);
    return ItemBlockRules::meets(start + shift, start + shift + duration, w.t0, w.t1);
}

template <typename Item>
void appendOverlayBlock(TimelineViewHost& host, const TimelineRowRange& range, double pps, const Item& item,
                        std::optional<double> offset, OverlayItemBlockModel model, TimelineItems& items) {
    readViewState(host, model);
    model.hasOffset = offset.has_value();
    model.offset = offset.value_or(0);
    auto block = std::make_unique<OverlayItemBlock>(host, std::move(model), pps, range.row.minY);
    const OverlayItemBlock& made = *block;
    items.push_back(std::move(block));
    if (item.markers.empty()) return;
    MarkerStripPlacement strip{ItemRowActions::markerOwner(made.model().kind, made.model().id), made.frame(),
                               made.frame().left(), made.stackOrder(), made.model().canTrim};
    appendMarkerStripItems(host, strip, markerPins(item, std::isfinite(pps) ? pps : 0), items);
}

OverlayItemBlockModel baseModel(ItemKind kind, const platform::Uuid& id, double start, double duration, bool hidden) {
    OverlayItemBlockModel m;
    m.kind = kind;
    m.id = id;
    m.start = start;
    m.duration = duration;
    m.isHidden = hidden;
    m.symbol = std::string(ItemBlockRules::symbol(kind));
    return m;
}

}  // namespace

void appendFilterLayerItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    if (!range.row.spec.filterLayer) return;
    const int layer = *range.row.spec.filterLayer;
    appendBackground(range, 1.0, items);
    const VideoEditProject& project = host.project();
    const double pps = project.pixelsPerSecond();
    const Window w = window(host, range, pps, ItemBlockRules::kBlockMinWidth);
    for (const FilterClip& f : project.state().filters) {
        std::optional<double> offset;
        if (f.layer != layer || !onScreen(host, w, f.id, f.timelineStart, f.duration, offset)) continue;
        OverlayItemBlockModel m = baseModel(ItemKind::filter, f.id, f.timelineStart, f.duration, f.isHidden);
        m.label = QString::fromStdString(localized(title(f.preset)));
        appendOverlayBlock(host, range, pps, f, offset, std::move(m), items);
    }
}

void appendShapeItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    if (!range.row.spec.isShapes) return;
    appendBackground(range, 1.0, items);
    const VideoEditProject& project = host.project();
    const double pps = project.pixelsPerSecond();
    const Window w = window(host, range, pps, ItemBlockRules::kBlockMinWidth);
    for (const ShapeAnnotation& s : project.state().shapes) {
        std::optional<double> offset;
        if (!onScreen(host, w, s.id, s.timelineStart, s.duration, offset)) continue;
        OverlayItemBlockModel m = baseModel(ItemKind::shape, s.id, s.timelineStart, s.duration, s.isHidden);
        m.label = QString::fromStdString(localized(ItemBlockRules::shapeName(s.kind)));
        m.symbol = std::string(ItemBlockRules::shapeSymbol(s.kind));
        m.shapeKind = s.kind;
        m.shapeColor = s.color;
        appendOverlayBlock(host, range, pps, s, offset, std::move(m), items);
    }
}

void appendTextItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    if (!range.row.spec.textRow) return;
    const int row = *range.row.spec.textRow;
    appendBackground(range, 1.0, items);
    const VideoEditProject& project = host.project();
    const double pps = project.pixelsPerSecond();
    const Window w = window(host, range, pps, ItemBlockRules::kBlockMinWidth);
    for (const TextOverlay& t : project.state().textOverlays) {
        std::optional<double> offset;
        if (t.row != row || !onScreen(host, w, t.id, t.timelineStart, t.duration, offset)) continue;
        OverlayItemBlockModel m = baseModel(ItemKind::text, t.id, t.timelineStart, t.duration, t.isHidden);
        m.label = QString::fromStdString(t.displayTitle([](std::string_view s) { return localized(s); }));
        m.isRollingNumber = t.number.has_value();
        appendOverlayBlock(host, range, pps, t, offset, std::move(m), items);
    }
}

namespace {

// The original track's cue index, kept while the document is unchanged: holding the
// document shares it, so any edit copies it first and never changes what was indexed.
struct CueIndexCache {
    SharedOptional<SubtitleDocumentModel> document;
    std::shared_ptr<ItemBlockRules::SortedSpans> spans;
};

std::shared_ptr<ItemBlockRules::SortedSpans> spansOf(const std::vector<SubtitleCue>& cues) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(cues.size());
    for (const SubtitleCue& c : cues) spans.emplace_back(c.start, c.end);
    return std::make_shared<ItemBlockRules::SortedSpans>(spans);
}

std::shared_ptr<ItemBlockRules::SortedSpans> originalIndex(const TimelineState& state) {
    static CueIndexCache cache;
    if (!state.subtitle) return nullptr;
    if (!cache.spans || !cache.document.sharesStorageWith(state.subtitle)) {
        cache.document = state.subtitle;
        cache.spans = spansOf(state.subtitle->cues);
    }
    return cache.spans;
}

}  // namespace

void appendSubtitleItems(TimelineViewHost& host, const TimelineRowRange& range, TimelineItems& items) {
    if (!range.row.spec.subtitleKind) return;
    const SubtitleTrack track = *range.row.spec.subtitleKind;
    VideoEditProject& project = host.project();
    const TimelineState& state = project.state();
    const bool translation = track == SubtitleTrack::translation;
    const bool rowHidden = translation ? state.translationHidden : state.subtitleHidden;
    appendBackground(range, rowHidden ? 0.35 : 1.0, items);

    const std::vector<SubtitleCue>* cues = nullptr;
    if (!translation && state.subtitle) cues = &state.subtitle->cues;
    if (translation && state.subtitleCompanion && state.subtitleCompanion->translation)
        cues = &state.subtitleCompanion->translation->cues;

    // The inline editor: shown on this row while the editing cue is one of its cues.
    const std::optional<TimelineEditingCue> editing = host.editingCue();
    const SubtitleCue* edited = nullptr;
    if (editing && editing->kind == track && cues)
        for (const SubtitleCue& c : *cues)
            if (c.id == editing->id) edited = &c;
    const double pps = project.pixelsPerSecond();
    if (edited) {
        const double unit = ItemBlockRules::cueEditorAnchorX(edited->start, edited->end, pps, range.contentWidth);
        const double x = range.contentWidth > 1 ? unit * range.contentWidth : unit;
        CueEditorPopup::present(host, edited->id, track, QPointF(x, range.row.minY), range.row.maxY);
    } else if (!editing || editing->kind == track) {
        CueEditorPopup::dismiss(host, track);
    }
    if (!cues || cues->empty()) return;

    static const std::unordered_set<platform::Uuid> kNoneHidden;
    const std::unordered_set<platform::Uuid>& hidden =
        state.subtitleCompanion ? state.subtitleCompanion->hiddenCueIDs : kNoneHidden;
    const EditSelection& selection = project.selection();
    const TimelineMarquee::Hit* hit = host.marqueeHit();
    const bool canTrim = project.activeTool() == TimelineTool::select;
    const Window w = window(host, range, pps, ItemBlockRules::kCueMinWidth);

    auto append = [&](const SubtitleCue& cue) {
        std::optional<double> offset;
        if (!onScreen(host, w, cue.id, cue.start, cue.end - cue.start, offset)) return;
        SubtitleCueBlockModel m;
        m.hasOffset = offset.has_value();
        m.offset = offset.value_or(0);
        m.cue = cue;
        m.track = track;
        m.isHidden = hidden.contains(cue.id);
        m.highlighted = hit ? hit->cues.count(cue.id) > 0 : selection.subtitleCueIDs.count(cue.id) > 0;
        m.canTrim = canTrim;
        m.rowHidden = rowHidden;
        items.push_back(std::make_unique<SubtitleCueBlock>(host, std::move(m), pps, range.row.minY));
    };

    if (!translation) {
        // The original cues: two binary searches over an index kept with the document.
        for (std::size_t i : originalIndex(state)->meeting(w.t0, w.t1)) append((*cues)[i]);
        return;
    }
    // The translation lives inside the companion, which is not shared between states, so it
    // has no identity to key an index by: it is scanned, in the start order its track
    // editing keeps, up to the first cue after the window.
    for (const SubtitleCue& cue : *cues) {
        if (cue.start > w.t1) break;
        append(cue);
    }
}

}  // namespace tavlen
