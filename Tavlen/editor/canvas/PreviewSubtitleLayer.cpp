/*
 * Draws the subtitle blocks of the displayed time and turns presses into clicks on the edit layer
 * or drags of the box around the selected cue. Project and clock signals end a drag that lost its
 * cue, sync the edit layer and ask for a repaint. Painting runs in a fixed order: blocks, whose
 * heights are stored on the way, then the drag box, then the edit layer, which is placed by those
 * heights. Inside the layer, points are box points: widget coordinates less the video rectangle's
 * top-left corner. Blocks are cached until the project's state changes, placements and pixels
 * until their overlay differs.
 */
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// Room around a drawn line that still takes a click, in box points.
constexpr double kLineSlop = 3;

// Half-open: a cue from 2 to 5 is on at 2 and off at 5, so a neighbour starting at 5 never
// overlaps it.
bool onScreenAt(const SubtitleCue& cue, double t) { return cue.start <= t && t < cue.end; }

}  // namespace

PreviewSubtitleLayer::PreviewSubtitleLayer(VideoEditProject& project, PlayerClock& clock,
                                           std::shared_ptr<BurnInStyleSource> appWideStyle,
                                           EditingCueBinding editingCueID, QObject* parent)
    : QObject(parent),
      project_(project),
      projectAlive_(&project),
      clock_(clock),
      appWideStyle_(std::move(appWideStyle)),
      editingCueID_(std::move(editingCueID)),
      canvas_(project) {
    // Both the cache and the edit layer's copy are marked stale before changed() asks for the
    // blocks again.
    connect(&project_, &VideoEditProject::stateChanged, this, [this] {
        blocks_.reset();
        editLayerHasBlocks_ = false;
        changed();
    });
    // A selection cannot alter the blocks, so the cache stays; only the drag box may come or go.
    connect(&project_, &VideoEditProject::selectionChanged, this, &PreviewSubtitleLayer::changed);
    // A playing clock leaves the repaint to the picture's own pacing; the edit layer and the
    // drag box still follow every tick.
    connect(&clock_, &PlayerClock::timeChanged, this, [this] {
        // Told before the sync, which may let the edit layer go.
        if (editLayer_) editLayer_->displayedTimeChanged();
        endDragIfGone();
        syncEditLayer();
        repaintForTime(clock_.isPlaying());
    });
    connect(&clock_, &PlayerClock::peekTimeChanged, this, [this] {
        if (editLayer_) editLayer_->displayedTimeChanged();
        changed();
    });
    if (appWideStyle_) connect(appWideStyle_.get(), &BurnInStyleSource::styleChanged, this, &PreviewSubtitleLayer::changed);
}

// The binding's owner may be going away with the preview: leave the id alone. The editor
// goes with the layer and writes what was typed; a drag of the box ends with it.
PreviewSubtitleLayer::~PreviewSubtitleLayer() {
    // Left to QObject's own child cleanup, the edit layer would be deleted after this class's
    // members are gone.
    delete editLayer_.data();
    // The canvas was built on the project, so it is left alone once the project has been
    // destroyed.
    if (projectAlive_) cutOffDrag();
}

void PreviewSubtitleLayer::changed() {
    endDragIfGone();
    syncEditLayer();
    if (host_) host_->update();
}

// The target is looked up last and only during a drag, so a tick without one does not pay for the
// search.
void PreviewSubtitleLayer::endDragIfGone() {
    // The box went away under a drag: the drag ends now, not at some later edit.
    if ((canvas_.box().isTracking() || canvas_.dragStart()) && !canvasTarget()) cutOffDrag();
}

void PreviewSubtitleLayer::syncEditLayer() {
    const double t = displayTime();
    const std::vector<SubtitleScreenBlock>& all = blocks();
    // Only whether something shows matters here, so no highlights are asked for.
    const bool shows = std::any_of(all.begin(), all.end(), [t](const SubtitleScreenBlock& b) {
        return SubtitleTimeSlicing::display(t, b.layers, false).has_value();
    });
    if (!shows) {
        if (editLayer_) {
            SubtitlePreviewEditLayer* gone = editLayer_;
            // Cleared before dismiss(), so a call that comes back here finds no edit layer;
            // deleteLater() keeps the object valid for calls still running in it.
            editLayer_ = nullptr;
            gone->dismiss();
            gone->deleteLater();
        }
        return;
    }
    // Until the first paint or press there is no geometry, and an empty box stands in; the next
    // paint syncs again with the real one.
    const QSizeF box = geometry_ ? geometry_->videoRect.size() : QSizeF();
    const QPointF origin = geometry_ ? geometry_->videoRect.topLeft() : QPointF();
    if (!editLayer_) {
        editLayer_ = new SubtitlePreviewEditLayer(project_, clock_, frames(box), all, editingCueID_, this);
        editLayerHasBlocks_ = true;
    }
    // The blocks are copied over only when they changed.
    if (editLayerHasBlocks_) {
        editLayer_->update(frames(box), host_, origin);
    } else {
        editLayer_->update(frames(box), all, host_, origin);
        editLayerHasBlocks_ = true;
    }
}

// Clearing boxPress_ makes the rest of the mouse gesture do nothing, and clearing canvasShown_
// takes the box out of hit tests and hover until frameCanvas() finds a target again.
void PreviewSubtitleLayer::cutOffDrag() {
    boxPress_ = false;
    canvasShown_ = false;
    canvas_.cutOff();
}

// A peeked time wins over the clock's own, and drawing, hit tests and the edit layer all ask here,
// so they agree on one moment.
double PreviewSubtitleLayer::displayTime() const { return clock_.peekTime().value_or(clock_.time()); }

BurnInStyle PreviewSubtitleLayer::style() const {
    if (const auto& own = project_.state().projectSubtitleStyle) return *own;
    return appWideStyle_ ? appWideStyle_->style() : BurnInStyle::defaultStyle();
}

// The reference holds only until the next state change empties the cache, which is why
// firstBlock() and CanvasTarget work with copies.
const std::vector<SubtitleScreenBlock>& PreviewSubtitleLayer::blocks() const {
    if (!blocks_) {
        blocks_ = subtitleScreenBlocks(project_.state());
        ++blockBuilds_;
    }
    return *blocks_;
}

std::vector<PreviewSubtitleLayer::DrawnBlock> PreviewSubtitleLayer::drawnBlocks(QSizeF box) const {
    std::vector<DrawnBlock> out;
    const double t = displayTime();
    const BurnInStyle s = style();
    // A box half as tall as the reference height gives 0.5, so an outline of 4 reaches 2 box
    // points.
    const double scale = box.height() / BurnInStyle::referenceHeight;
    for (const SubtitleScreenBlock& block : blocks()) {
        const auto shown = SubtitleTimeSlicing::display(t, block.layers, block.highlight.has_value());
        if (!shown) continue;
        DrawnBlock drawn{block.blockKey(), {shown->text, shown->highlights, block.highlight, s, scale, box, block.layout}, {}};
        // The translation may have no text at this time; the block then has no tail to measure.
        if (block.tracks.size() >= 2)
            if (auto translation = block.text(SubtitleTrack::translation, t))
                drawn.tail = BurnInSubtitleOverlay{*translation, {}, std::nullopt, s, scale, box, block.layout};
        out.push_back(std::move(drawn));
    }
    return out;
}

const std::optional<BurnInSubtitleOverlay::Placed>& PreviewSubtitleLayer::placed(
    const std::string& slot, const BurnInSubtitleOverlay& overlay) const {
    // A miss on the overlay's value replaces the entry in place. Map nodes do not move, so a
    // reference to another slot, such as the block's own beside its tail, stays valid.
    auto it = placements_.find(slot);
    if (it == placements_.end() || !(it->second.overlay == overlay))
        it = placements_.insert_or_assign(slot, Placement{overlay, overlay.place()}).first;
    return it->second.placed;
}

bool PreviewSubtitleLayer::measure(QSizeF box) {
    bool changed = false;
    for (const DrawnBlock& d : drawnBlocks(box)) {
        const std::string& key = d.key;
        // The compound assignment runs the setter for each block, even after an earlier one has
        // reported a change.
        if (const auto& at = placed(key, d.text)) changed |= measurements_.setHeight(at->block.height(), key);
        if (d.tail)
            if (const auto& at = placed(key + ".tail", *d.tail)) changed |= measurements_.setTailHeight(at->block.height(), key);
    }
    return changed;
}

SubtitlePreviewFrames PreviewSubtitleLayer::frames(QSizeF box) const {
    return SubtitlePreviewFrames{box, style(), measurements_.heights(), displayTime()};
}

std::optional<SubtitleScreenBlock> PreviewSubtitleLayer::firstBlock(SubtitleTrack track,
                                                                    const std::vector<SubtitleScreenBlock>& blocks) {
    for (const SubtitleScreenBlock& b : blocks)
        if (b.holds(track)) return b;
    return std::nullopt;
}

std::vector<std::pair<std::string, QRectF>> PreviewSubtitleLayer::lineAreas(QSizeF box) const {
    std::vector<std::pair<std::string, QRectF>> out;
    for (const DrawnBlock& d : drawnBlocks(box)) {
        const auto& at = placed(d.key, d.text);
        if (!at) continue;
        // An outline of 2 at scale 0.5 gives 2 * 0.5 + 3 = 4 points on each side. A negative width
        // counts as 0, so the area never gets smaller than the line plus its slop.
        const double edge = std::max(d.text.style.outlineWidth, 0.0) * d.text.scale + kLineSlop;
        for (const QRectF& line : at->lines)
            out.emplace_back(d.key, line.adjusted(-edge, -edge, edge, edge));
    }
    return out;
}

void PreviewSubtitleLayer::openEditor(const platform::Uuid& cueID) {
    // The call is a toggle, so without the test it would start a paused clock.
    if (clock_.isPlaying()) clock_.togglePlayback();
    if (editingCueID_.set) editingCueID_.set(cueID);
    changed();
}

std::optional<std::string> PreviewSubtitleLayer::blockAt(QPointF p, QSizeF box) {
    if (editLayer_)
        if (auto key = editLayer_->targetAt(p)) return key;
    // A line's outline can reach past its block's target.
    const auto areas = lineAreas(box);
    // Walked backwards because later blocks are drawn over earlier ones: the line on top wins.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        if (it->second.contains(p)) return it->first;
    return std::nullopt;
}

void PreviewSubtitleLayer::clickBlocks(QPointF p, QSizeF box, int clickCount) {
    // The order matters: heights are stored, the sync hands them to the edit layer, and only then
    // are its targets asked. The sync reads geometry_, so callers set that first.
    measure(box);
    syncEditLayer();
    if (!editLayer_) return;
    if (const auto key = blockAt(p, box)) editLayer_->click(*key, p.y(), clickCount);
}

std::optional<PreviewSubtitleLayer::CanvasTarget> PreviewSubtitleLayer::canvasTarget() const {
    const EditSelection& selection = project_.selection();
    // The first test rules out a cue selected together with other items, the second a single item
    // of another kind.
    if (selection.itemCount() != 1 || selection.subtitleCueIDs.size() != 1) return std::nullopt;
    const platform::Uuid cueID = *selection.subtitleCueIDs.begin();
    const TimelineState& state = project_.state();
    if (!state.subtitle) return std::nullopt;
    // Lets the lookup run for a project that has no companion.
    const SubtitleCompanion empty;
    const auto track = SubtitleTrackEditing::track(cueID, *state.subtitle, state.subtitleCompanion ? *state.subtitleCompanion : empty);
    if (!track) return std::nullopt;
    const auto block = firstBlock(*track, blocks());
    const double t = displayTime();
    if (!block || !block->text(*track, t)) return std::nullopt;
    // The box moves the track's lines; it stands only over the selected cue itself.
    bool onScreen = false;
    for (const auto& layer : block->layers)
        for (const SubtitleCue& cue : layer) onScreen = onScreen || (cue.id == cueID && onScreenAt(cue, t));
    if (!onScreen) return std::nullopt;
    return CanvasTarget{cueID, *track, *block};
}

SubtitleFrameCanvas* PreviewSubtitleLayer::frameCanvas(QSizeF box) {
    // Reset first, so that each early return leaves no box to hit; it is set again only once the
    // canvas has its new context.
    canvasShown_ = false;
    const std::optional<CanvasTarget> target = canvasTarget();
    if (!target) {
        if (canvas_.box().isTracking() || canvas_.dragStart()) cutOffDrag();
        return nullptr;
    }
    // Measured before the box is placed, so it sits on the lines it covers.
    measure(box);
    const platform::Uuid cueID = target->cueID;
    // The id is captured by value because the callback outlives `target`.
    canvas_.setContext(frames(box), target->block, target->track, [this, cueID] { openEditor(cueID); });
    canvasShown_ = true;
    return &canvas_;
}

void PreviewSubtitleLayer::paint(QPainter& painter, const PreviewCanvasGeometry& geometry) {
    const QRectF video = geometry.videoRect;
    // Returns before geometry_ is stored, so a collapsed video leaves the edit layer where it was.
    if (video.width() <= 1 || video.height() <= 1) return;
    const QSizeF box = video.size();
    painter.save();
    // Intersecting keeps whatever clip the caller had already set.
    painter.setClipRect(video, Qt::IntersectClip);
    painter.translate(video.topLeft());
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Only blocks drawn in this pass move over, so the pixels of those that left the screen are
    // freed with the old map.
    std::map<std::string, Rendered> kept;
    for (const DrawnBlock& d : drawnBlocks(box)) {
        const std::string& key = d.key;
        auto it = rendered_.find(key);
        // The overlay carries the text, style and box, so a resize renders anew just as a new text
        // does.
        Rendered r = it != rendered_.end() && it->second.overlay == d.text && it->second.ratio == ratio
                         ? std::move(it->second)
                         : render(d.text, ratio);
        if (!r.image.isNull()) painter.drawImage(r.at, r.image);
        measurements_.setHeight(r.blockSize.height(), key);
        if (d.tail)
            if (const auto& at = placed(key + ".tail", *d.tail)) measurements_.setTailHeight(at->block.height(), key);
        kept.emplace(key, std::move(r));
    }
    rendered_ = std::move(kept);
    if (SubtitleFrameCanvas* canvas = frameCanvas(box)) canvas->box().paint(painter, AppThemeStore::shared().theme());
    painter.restore();
    // The edit layer lies above the drawn blocks, placed with the heights just measured.
    geometry_ = geometry;
    // Must follow the assignment above, since the box and origin are read from geometry_.
    syncEditLayer();
}

SubtitleInlineEditor* PreviewSubtitleLayer::inlineEditor() const {
    return editLayer_ ? editLayer_->inlineEditor() : nullptr;
}

// Paints the block into a transparent image of the whole box, then crops it, so the cache holds
// only the drawn part.
PreviewSubtitleLayer::Rendered PreviewSubtitleLayer::render(const BurnInSubtitleOverlay& overlay, double ratio) {
    Rendered r;
    r.overlay = overlay;
    r.ratio = ratio;
    // Rounded up so a partial last pixel is kept: 360.3 points at ratio 1.5 are 540.45 pixels and
    // give 541.
    const QSize pixels(static_cast<int>(std::ceil(overlay.boxSize.width() * ratio)),
                       static_cast<int>(std::ceil(overlay.boxSize.height() * ratio)));
    if (pixels.isEmpty()) return r;
    QImage full(pixels, QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(ratio);
    full.fill(Qt::transparent);
    QPainter painter(&full);
    r.blockSize = overlay.paint(painter);
    painter.end();
    // Keep only the rows and columns that were drawn on. A row is first asked whether it holds
    // any alpha at all (a loop the compiler vectorises); only its ends are searched, and only
    // outside the columns already known to be drawn on.
    const int width = full.width(), height = full.height();
    // The bounds start inside out, so the first drawn row sets them all. If one row is drawn from
    // column 40 to 90 and the next from 30 to 70, the second moves left to 30; its search from the
    // right stops at column 91 and leaves 90 standing.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        QRgb any = 0;
        for (int x = 0; x < width; ++x) any |= line[x];
        if (qAlpha(any) == 0) continue;
        top = std::min(top, y), bottom = y;
        for (int x = 0; x < left; ++x)
            if (qAlpha(line[x]) != 0) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (qAlpha(line[x]) != 0) {
                right = x;
                break;
            }
    }
    // Nothing was drawn: the image stays null and paint() skips it, but the block's size is still
    // returned.
    if (right < 0) return r;
    // Both corners are inclusive, so columns 30 to 90 make a width of 61.
    const QRect drawn(QPoint(left, top), QPoint(right, bottom));
    r.image = full.copy(drawn);
    r.image.setDevicePixelRatio(ratio);
    // Back from pixels to box points: column 30 at ratio 2 lies at 15.
    r.at = QPointF(drawn.topLeft()) / ratio;
    return r;
}

bool PreviewSubtitleLayer::hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const {
    const QRectF video = geometry.videoRect;
    if (!video.contains(point)) return false;
    const QPointF p = point - video.topLeft();
    // Uses the box as frameCanvas() last left it, since a const test cannot refresh it.
    if (canvasShown_ && canvas_.box().hitTest(p)) return true;
    for (const auto& area : lineAreas(video.size()))
        if (area.second.contains(p)) return true;
    return false;
}

bool PreviewSubtitleLayer::takesLeftover(QPointF point, const PreviewCanvasGeometry& geometry) const {
    const QRectF video = geometry.videoRect;
    return editLayer_ && video.contains(point) && editLayer_->targetAt(point - video.topLeft());
}

void PreviewSubtitleLayer::mousePress(QMouseEvent* event, const PreviewCanvasGeometry& geometry) {
    if (event->button() != Qt::LeftButton) return;
    const QSizeF box = geometry.videoRect.size();
    const QPointF p = event->position() - geometry.videoRect.topLeft();
    // The box lies on top, so it is refreshed and asked first; a press it refuses falls through to
    // the blocks as a single click.
    if (SubtitleFrameCanvas* canvas = frameCanvas(box); canvas && canvas->box().press(p)) {
        boxPress_ = true;
        return;
    }
    geometry_ = geometry;
    clickBlocks(p, box, 1);
}

void PreviewSubtitleLayer::mouseMove(QMouseEvent* event, const PreviewCanvasGeometry& geometry) {
    if (!boxPress_) return;
    canvas_.box().move(event->position() - geometry.videoRect.topLeft());
    // If the cue is no longer on screen this ends the drag and clears boxPress_, so later moves
    // stop at the test above.
    changed();
}

void PreviewSubtitleLayer::mouseRelease(QMouseEvent* event, const PreviewCanvasGeometry& geometry) {
    if (!boxPress_) return;
    boxPress_ = false;
    canvas_.box().release(event->position() - geometry.videoRect.topLeft());
    changed();
}

void PreviewSubtitleLayer::mouseDoubleClick(QMouseEvent* event, const PreviewCanvasGeometry& geometry) {
    if (event->button() != Qt::LeftButton) return;
    const QSizeF box = geometry.videoRect.size();
    const QPointF p = event->position() - geometry.videoRect.topLeft();
    if (SubtitleFrameCanvas* canvas = frameCanvas(box); canvas && canvas->box().hitTest(p)) {
        // Qt delivers the first click as an ordinary press and release. boxPress_ is not set here,
        // so the release that follows does nothing.
        canvas->tapped(2);
        return;
    }
    geometry_ = geometry;
    clickBlocks(p, box, 2);
}

void PreviewSubtitleLayer::hover(QPointF point, const PreviewCanvasGeometry& geometry) {
    if (!host_) return;
    // Off the box no shape is passed, which gives the cursor back if this layer had set it.
    const auto hit = canvasShown_ ? canvas_.box().hitTest(point - geometry.videoRect.topLeft()) : std::nullopt;
    FrameHandles::showHoverCursor(host_, hit ? std::optional(FrameHandles::cursor(hit->handle)) : std::nullopt, cursorSet_);
}

}  // namespace tavlen
