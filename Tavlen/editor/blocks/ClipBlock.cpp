/*
 * Draws one clip on the timeline and turns pointer input on it into trims, moves, selections,
 * seeks and splits. The constructor reads selection, drag offset and running motion from the host,
 * and the flags of a live gesture go back to the host's block state under the clip's id. Painting
 * works from drawnFrame(), which can follow a running motion, while hit tests work from frame(),
 * where the clip stands in the edit. press() picks a gesture, move() starts it once the pointer
 * has gone far enough, and release() or cancel() ends it; a press that never started a drag counts
 * as a tap on release.
 */
#include "Tavlen/editor/blocks/ClipBlock.h"

#include "Tavlen/editor/blocks/ClipBlockMedia.h"
#include "Tavlen/editor/blocks/ClipBlockMotion.h"
#include "Tavlen/editor/blocks/ClipBlockSymbols.h"
#include "Tavlen/editor/blocks/PaintLayer.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ProjectCommandRules.h"
#include "model/rules/ClipBlockRules.h"
#include "model/rules/LaneColors.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/thumbnails/ThumbnailPainter.h"
#include "Tavlen/media/waveform/WaveformPainter.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace R = ClipBlockRules;

// None of these values depends on a single clip, so one context can serve the blocks of a whole
// row.
ClipBlockContext ClipBlockContext::make(TrackSlot slot, const VideoEditProject& project) {
    const TimelineState& state = project.state();
    ClipBlockContext c;
    c.colorIndex = LaneColors::colorIndex(state, slot);
    c.trackGain = VolumeCurveSampling::trackVolume(state, slot);
    c.activeTool = project.activeTool();
    c.frameRate = state.frameRate;
    return c;
}

ClipBlock::ClipBlock(TimelineViewHost& host, EditClip clip, TrackSlot slot, double bandTop, double height,
                     const ClipBlockContext& context)
    : host_(host), clip_(std::move(clip)), slot_(slot), top_(bandTop), height_(height), context_(context) {
    isSelected_ = host_.project().selection().clipIDs.count(clip_.id) > 0;
    dragOffset_ = host_.dragOffset(clip_.id);
    // A dragged clip that starts at 4 s with an offset of 1.5 s is shown at 5.5 s. Without a drag
    // the offset counts as 0, and a running motion may then replace the value below.
    shownStart_ = clip_.timelineStart + dragOffset_.value_or(0);
    // A block that a drag carries or an edge drag reshapes follows the pointer at once.
    if (!dragOffset_ && !host_.blockState(clip_.id).isTrimming)
        if (const ClipBlockMotion* motion = host_.clipMotion())
            shownStart_ = motion->shownStart(clip_.id, clip_.timelineStart);
}

// Asked of the project on each call, so the geometry follows the current zoom. The value is not
// checked here; users that divide by it or hand it to a painter test it first.
double ClipBlock::pps() const { return host_.project().pixelsPerSecond(); }
double ClipBlock::width() const { return R::blockWidth(clip_, pps()); }

// Maps seconds to content pixels: at 24 pixels per second a start of 2.5 s gives x = 60. A zoom
// that is not finite puts the block at x = 0 instead of passing a broken rectangle on.
QRectF ClipBlock::frameAt(double start) const {
    const double p = pps();
    const double x = std::isfinite(p) ? p * start : 0;
    return QRectF(x, top_, width(), height_);
}

// Includes the drag offset but not the motion, so handles and taps answer at the clip's real place
// even while the drawn block is still on its way there.
QRectF ClipBlock::frame() const { return frameAt(clip_.timelineStart + dragOffset_.value_or(0)); }

QRectF ClipBlock::drawnFrame() const { return frameAt(shownStart_); }

// A dragged block goes above the others, and one with a hovered marker above its resting
// neighbours. The drag is tested first, so it wins when both hold.
int ClipBlock::stackOrder() const {
    if (dragOffset_) return 10;
    return host_.blockState(clip_.id).markerHovered ? 5 : 0;
}

bool ClipBlock::isHighlighted() const {
    // While a marquee runs the block looks selected exactly when the marquee covers it.
    if (const TimelineMarquee::Hit* hit = host_.marqueeHit()) return hit->clips.count(clip_.id) > 0;
    // Reached only without a marquee. A running marquee that covers nothing still decides above,
    // so a selected block looks unselected until the marquee ends.
    return isSelected_;
}

QRectF ClipBlock::waveRect() const { return waveRectIn(frame()); }

// An audio block gives the wave all the height below the label except 2 pixels at the bottom. A
// picture block puts the wave under the thumbnail strip, with heights from the same split that
// paintBody() uses, so the two meet without a gap. An empty rectangle means there is no room, and
// drawWave then draws nothing.
QRectF ClipBlock::waveRectIn(QRectF f) const {
    if (R::audioLook(clip_, slot_)) {
        const double h = height_ - R::labelHeight - 2;
        return h > 0 ? QRectF(f.left(), f.top() + R::labelHeight, f.width(), h) : QRectF();
    }
    const bool withSound = clip_.info && clip_.info->hasAudio;
    const R::ContentSplit split = R::pictureSplit(height_, withSound, clip_.isMuted);
    if (!(split.wave > 0)) return {};
    return QRectF(f.left(), f.top() + R::labelHeight + split.strip, f.width(), split.wave);
}

QRectF ClipBlock::handleRect(bool leading) const { return handleRectIn(frame(), leading); }

// The zones exist on unselected blocks too, where paint() doesn't show them. They are 8 pixels
// wide there and 5 on a highlighted block: with edges at 100 and 200, the trailing zone runs from
// 192 or from 195. When trim handles are ruled out the rectangle is empty and contains no point,
// so press() falls through to the body gesture.
QRectF ClipBlock::handleRectIn(QRectF f, bool leading) const {
    if (!R::hasTrimHandles(width(), context_.activeTool)) return {};
    const double w = isHighlighted() ? 5 : 8;
    return leading ? QRectF(f.left(), f.top(), w, f.height()) : QRectF(f.right() - w, f.top(), w, f.height());
}

// MARK: - Painting

namespace {

QPainterPath rounded(QRectF r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// The hue comes in degrees and Qt wants 0 to 1, so 180 becomes 0.5. The colour handed to the theme
// is translucent, which is why blockColours() lays the result over the window background before it
// picks an ink.
QColor clipColor(const ClipBlockContext& context, bool audio, AppTheme theme) {
    QColor base = QColor::fromHsvF(static_cast<float>(R::hue(context.colorIndex, audio) / 360.0), 0.55f, 0.82f, 1.0f);
    base.setAlphaF(0.42f);
    return AppThemes::laneFill(theme, context.colorIndex, audio, base);
}

// The name's ink on its block. The name is 9-pixel type: in a name of round letters ("cocoa")
// no stem covers a whole pixel, and at small-text contrast its darkest pixels fall short of
// text contrast; this much on the ink keeps them there.
constexpr double kNameContrast = 7.5;

// The block's fill as drawn on the timeline's ground and its name's ink. The desktop's own
// palette decides how light the classic blocks are: their names take the ink that reads on the
// block as drawn. Ink and fill keep their theme's colours in the shades that read together at
// the name's contrast.
AppThemes::LabelColours blockColours(const ClipBlockContext& context, bool audio, AppTheme theme) {
    const QColor fill = AppThemes::composite(clipColor(context, audio, theme), AppThemes::windowBackground(theme));
    return AppThemes::labelOnFill(AppThemes::blockFill(theme, AppThemes::inkOn(fill)), fill, kNameContrast);
}

}  // namespace

// Works in two passes: first it adds up the width the badges need, then it draws from left to
// right with x as the running position. The photo symbol stands before the name, so it moves x
// instead of counting among the badges.
void ClipBlock::paintLabel(QPainter& painter, const TimelinePaintContext& context, QRectF block) const {
    const QColor ink = blockColours(context_, R::audioLook(clip_, slot_), context.theme).ink;
    const QColor capsuleInk = AppThemes::blockFill(context.theme, withAlpha(Qt::white, 0.92));  // on a dark capsule
    const R::LabelBadges b = R::badges(clip_);
    QFont nameFont = painter.font();
    nameFont.setPixelSize(9);
    nameFont.setWeight(QFont::Medium);
    QFont speedFont = nameFont;
    speedFont.setPixelSize(8);
    speedFont.setWeight(QFont::DemiBold);
    QFont upscaleFont = speedFont;
    upscaleFont.setWeight(QFont::Bold);

    const double midY = block.top() + R::labelHeight / 2;
    const double right = block.right() - 5;
    double x = block.left() + 5;
    // Leaves 3 pixels on each side of the text. Measuring and drawing share this function, so the
    // reserved width matches the drawn one.
    auto capsuleWidth = [](const QFont& f, const QString& text) { return QFontMetricsF(f).horizontalAdvance(text) + 6; };
    const QString speed = b.speed ? QString::fromStdString(*b.speed) : QString();
    const QString upscale = b.upscale ? QString::fromStdString(*b.upscale) : QString();
    // The name gives way to the badges when the block is short.
    double badges = 0;
    // Each sum must match the step that the drawing below takes for the same badge, or the name
    // and the badges would collide. A speed text 14 pixels wide makes a capsule of 20 and reserves
    // 24. The transition reserves 2 more than the other symbols, for the extra gap before it.
    if (b.speed) badges += capsuleWidth(speedFont, speed) + 4;
    if (b.speakerSlash) badges += ClipBlockSymbols::size + 4;
    if (b.upscale) badges += capsuleWidth(upscaleFont, upscale) + 4;
    if (b.eyeSlash) badges += ClipBlockSymbols::size + 4;
    if (b.soundScene) badges += ClipBlockSymbols::size + 4;
    if (b.transition) badges += ClipBlockSymbols::size + 6;

    painter.save();
    painter.setPen(ink);
    if (b.photo) {
        ClipBlockSymbols::draw(painter, "photo", QPointF(x, midY), ink);
        x += ClipBlockSymbols::size + 4;
    }
    painter.setFont(nameFont);
    const QFontMetricsF nameMetrics(nameFont);
    // With 110 pixels left and 24 reserved, the name gets 86. On a very short block the room stops
    // at 0 while the badges are still drawn, and the clip set in paintBody() cuts off what sticks
    // out.
    const double room = std::max(0.0, right - x - badges);
    const QString name = nameMetrics.elidedText(QString::fromStdString(R::fileName(clip_)), Qt::ElideRight, room);
    painter.drawText(QRectF(x, block.top() + 2, room, R::labelHeight - 4), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Moves on by the width of the shortened name, not by the room, so the badges stand right
    // behind the text.
    x += nameMetrics.horizontalAdvance(name) + 4;
    auto capsule = [&](const QFont& f, const QString& text) {
        const double w = capsuleWidth(f, text);
        // The radius is half of the 11-pixel height, which makes the ends fully round.
        const QRectF r(x, midY - 5.5, w, 11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::black, 0.45));
        painter.drawRoundedRect(r, 5.5, 5.5);
        painter.setPen(capsuleInk);
        painter.setFont(f);
        painter.drawText(r, Qt::AlignCenter, text);
        x += w + 4;
    };
    auto symbol = [&](const char* name) {
        ClipBlockSymbols::draw(painter, name, QPointF(x, midY), ink);
        x += ClipBlockSymbols::size + 4;
    };
    if (b.speed) capsule(speedFont, speed);
    if (b.speakerSlash) symbol("speaker.slash");
    if (b.upscale) capsule(upscaleFont, upscale);
    if (b.eyeSlash) symbol("eye.slash");
    if (b.soundScene) symbol(b.soundScene->c_str());
    if (b.transition) {
        // Sits at the right end of the label, unless earlier badges already reach further; then it
        // follows them.
        x = std::max(x + 2, right - ClipBlockSymbols::size);
        ClipBlockSymbols::draw(painter, "square.filled.and.line.vertical.and.square", QPointF(x, midY), ink);
    }
    painter.restore();
}

// Only the outline and the clips are cut to the part in view. Label, strip and wave get the
// geometry of the whole block, so their contents stay in place while the timeline scrolls.
void ClipBlock::paintBody(QPainter& painter, const TimelinePaintContext& context, QRectF visible) const {
    const QRectF block = drawnFrame();
    const QRectF shown = shownPart(block, visible);
    const bool audio = R::audioLook(clip_, slot_);
    const QPainterPath outline = rounded(shown, R::cornerRadius);
    painter.fillPath(outline, blockColours(context_, audio, context.theme).fill);

    painter.save();
    // Intersecting keeps the clip already set on the painter; replacing it would let the block
    // draw outside it.
    painter.setClipPath(outline, Qt::IntersectClip);
    paintLabel(painter, context, block);

    const double p = pps();
    auto drawWave = [&](QRectF wave) {
        const WaveformPeaks* peaks = ClipBlockMedia::shared().peaks(clip_);
        // Peaks may not be there yet, and the block is then drawn without a wave.
        if (!peaks || !(peaks->sampleRate > 0) || !(p > 0) || wave.isEmpty()) return;
        WaveformPainter w;
        w.clip = clip_;
        w.pps = p;
        w.trackGain = context_.trackGain;
        w.peaks = *peaks;
        // The size of one device pixel in logical units: 0.5 at a ratio of 2. The floor of 1 also
        // prevents a division by zero.
        w.pixel = 1.0 / std::max(context.devicePixelRatio, 1.0);
        w.normalColor = AppThemes::waveformColor(context.theme);
        painter.save();
        painter.translate(wave.topLeft());
        // The painter's origin now lies at the wave's corner, so the visible area must shift
        // along: for a wave at x = 300, a view from 350 to 500 becomes 50 to 200. The strip below
        // does the same.
        w.draw(painter, wave.size(), visible.translated(-wave.topLeft()).intersected(QRectF(QPointF(), wave.size())));
        painter.restore();
    };

    if (audio) {
        drawWave(waveRectIn(block));
    } else {
        const bool withSound = clip_.info && clip_.info->hasAudio;
        const R::ContentSplit split = R::pictureSplit(height_, withSound, clip_.isMuted);
        if (split.strip > 0 && p > 0) {
            const QRectF strip(block.left() + 2, block.top() + R::labelHeight, std::max(block.width() - 4, 0.0), split.strip);
            ThumbnailPainter t;
            t.clip = clip_;
            t.pps = p;
            // Without a still the painter keeps its default and draws with what it has.
            if (const QImage* still = ClipBlockMedia::shared().still(clip_)) t.still = *still;
            painter.save();
            painter.setClipPath(rounded(shownPart(strip, visible), 3), Qt::IntersectClip);
            painter.translate(strip.topLeft());
            t.draw(painter, strip.size(), visible.translated(-strip.topLeft()).intersected(QRectF(QPointF(), strip.size())));
            painter.restore();
        }
        drawWave(waveRectIn(block));
    }
    painter.restore();
}

void ClipBlock::paint(QPainter& painter, const TimelinePaintContext& context) const {
    PerfCounters::countBody("ClipBlockView");
    const QRectF block = drawnFrame();
    // A null exposed area means the whole block is wanted. The extra pixel on each side takes in
    // antialiased edges.
    const QRectF visible = context.exposed.isNull() ? block : block.intersected(context.exposed.adjusted(-1, -1, 1, 1));
    if (visible.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // Only the body fades for a hidden clip. Ring, keyframes and handles are painted afterwards at
    // full strength, so a hidden clip can still be seen as selected.
    paintFaded(painter, visible, clip_.isHidden ? 0.4 : 1, clip_.isHidden, context.devicePixelRatio,
               [&](QPainter& p) { paintBody(p, context, visible); });

    const QRectF shown = shownPart(block, visible);
    if (isHighlighted()) {
        // A pen 2 pixels wide is centred on its path, so the inset of 1 keeps the ring inside the
        // block's edge.
        const QRectF ring = shown.adjusted(1, 1, -1, -1);
        if (context.theme == AppTheme::classic) {
            // A soft teal glow around the ring.
            for (int i = 3; i >= 1; --i) {
                // Goes from wide and faint to narrow and strong: widths 8, 6 and 4 with opacities
                // 0.225, 0.45 and 0.675. The layers add up towards the ring, which is drawn last.
                painter.setPen(QPen(QColor::fromRgbF(0.19f, 0.69f, 0.78f, static_cast<float>(0.9 * 0.25 * (4 - i))), 2 + 2 * i));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(ring, R::cornerRadius, R::cornerRadius);
            }
            painter.setPen(QPen(Qt::white, 2));
        } else {
            painter.setPen(QPen(AppThemes::accentColor(context.theme), 2));
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, R::cornerRadius - 1, R::cornerRadius - 1);
    }

    if (height_ > 26) {
        const std::vector<double> xs = R::keyframeXs(clip_, pps(), context_.frameRate.fps(), block.width());
        if (!xs.empty()) {
            painter.save();
            painter.setClipPath(rounded(shown, R::cornerRadius), Qt::IntersectClip);
            for (double x : xs) {
                const double cx = block.left() + x;
                // A diamond reaches 3 pixels to each side of its centre, so the margin of 6 keeps
                // those that are only partly in view.
                if (cx < visible.left() - 6 || cx > visible.right() + 6) continue;
                const double bottom = block.bottom() - 2;
                QPolygonF diamond{QPointF(cx, bottom - 6), QPointF(cx + 3, bottom - 3), QPointF(cx, bottom),
                                  QPointF(cx - 3, bottom - 3)};
                painter.setPen(Qt::NoPen);
                painter.setBrush(withAlpha(Qt::black, 0.7));
                // A dark copy slightly lower gives the light diamond an edge on bright pictures.
                painter.drawPolygon(diamond.translated(0, 0.7));
                painter.setBrush(withAlpha(Qt::white, 0.95));
                painter.drawPolygon(diamond);
            }
            painter.restore();
        }
    }

    if (isHighlighted())
        for (bool leading : {true, false}) {
            const QRectF h = handleRectIn(block, leading);
            if (h.isEmpty() || !h.intersects(visible)) continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(Qt::white, 0.85));
            painter.drawRoundedRect(h, 2, 2);
        }
    painter.restore();
}

namespace {

// What a clip block shows besides its frame and the zoom: the clip, its row, the row's
// shared values, the ring, and what has arrived from its files.
struct ClipBlockLook {
    EditClip clip;
    TrackSlot slot;
    double height = 0;
    double pps = 0;
    ClipBlockContext context;
    bool highlighted = false;
    // One counter for the media of all clips, so a change in it makes the look of every block
    // differ, not only that of the clip whose file arrived.
    std::uint64_t media = 0;
    // Compares all fields. Anything new that the painting depends on must become a field here, or
    // two looks that paint differently would count as equal.
    friend bool operator==(const ClipBlockLook&, const ClipBlockLook&) = default;
};

}  // namespace

std::unique_ptr<TimelineItemLook> ClipBlock::itemLook() const {
    return makeItemLook(clip_.id, ClipBlockLook{clip_, slot_, height_, pps(), context_, isHighlighted(),
                                                ClipBlockMedia::shared().generation()});
}

// MARK: - Pointer

Qt::CursorShape ClipBlock::cursor(const TimelinePointer& pointer) const {
    // The split tool cuts anywhere on the block, so its cursor comes before the handles are
    // considered.
    if (context_.activeTool == TimelineTool::split) return Qt::CrossCursor;
    for (bool leading : {true, false})
        if (handleRect(leading).contains(pointer.content))
            return Qt::SplitHCursor;
    return Qt::ArrowCursor;
}

QString ClipBlock::toolTip(const TimelinePointer&) const { return QString::fromStdString(R::fileName(clip_)); }

// Only notes where and on what the press landed; the project stays untouched until move() passes
// the minimum distance or release() makes it a tap. The leading handle is tested first and wins
// where both contain the pointer.
bool ClipBlock::press(const TimelinePointer& pointer) {
    if (pointer.button != Qt::LeftButton) return false;
    pressed_ = pointer;
    started_ = false;
    gesture_ = Gesture::body;
    if (handleRect(true).contains(pointer.content))
        gesture_ = Gesture::trimLeading;
    else if (handleRect(false).contains(pointer.content))
        gesture_ = Gesture::trimTrailing;
    return true;
}

void ClipBlock::move(const TimelinePointer& pointer) {
    if (gesture_ == Gesture::none) return;
    VideoEditProject& project = host_.project();
    if (gesture_ == Gesture::trimLeading || gesture_ == Gesture::trimTrailing) {
        // Measured on the screen, so the edge follows the pointer even as the content scrolls.
        const QPointF d = QPointF(pointer.global - pressed_.global);
        // The distance counts only until the gesture starts. After that, going back close to the
        // press point still trims, so the edge can return to where it was.
        if (!started_ && std::hypot(d.x(), d.y()) < R::trimMinimumDistance) return;
        if (!started_) {
            started_ = true;
            project.clock().endPeek();
            host_.blockState(clip_.id).isTrimming = true;
        }
        const double p = pps();
        if (!(p > 0)) return;
        // The offset is the whole way since the press, not the step since the last move: 48 pixels
        // to the right at 24 pixels per second is 2 s, and to the left it is negative.
        project.liveTrim({clip_.id, TimelineTrim::Kind::clip}, gesture_ == Gesture::trimLeading, d.x() / p);
        return;
    }
    // With another tool a body press never starts a drag, so release() treats it as a tap even if
    // the pointer wandered.
    if (context_.activeTool != TimelineTool::select) return;
    const QPointF d = pointer.scroll - pressed_.scroll;
    if (!started_ && std::hypot(d.x(), d.y()) < R::moveMinimumDistance) return;
    if (!started_) {
        started_ = true;
        host_.blockState(clip_.id).isMoving = true;
        // The drag has to be announced to the host before the first itemDragChanged() below
        // reports a distance for it.
        host_.beginClipDrag(clip_.id, slot_);
    }
    host_.itemDragChanged(QSizeF(d.x(), d.y()), pointer.scroll);
}

void ClipBlock::release(const TimelinePointer&) {
    if (gesture_ == Gesture::none) return;
    // A press that never became a drag is a tap where it was pressed.
    if (started_)
        endGesture(false);
    else
        tap(pressed_);
    gesture_ = Gesture::none;
}

// Unlike release(), a press that never started a drag is dropped here without a tap, so nothing is
// selected, sought or split.
void ClipBlock::cancel() {
    if (started_) endGesture(true);
    gesture_ = Gesture::none;
    started_ = false;
}

// Reads gesture_ to know what to close, so the callers reset it only afterwards. The flag
// `cancelled` matters only for a body drag.
void ClipBlock::endGesture(bool cancelled) {
    if (gesture_ == Gesture::trimLeading || gesture_ == Gesture::trimTrailing) {
        host_.blockState(clip_.id).isTrimming = false;
        // The whole trim is one undo step, none when it changed nothing.
        host_.project().endLiveEdit(true);
    } else if (gesture_ == Gesture::body) {
        host_.blockState(clip_.id).isMoving = false;
        // A drag the view abandons (it went away mid-drag) drops nothing: the view clears the
        // drag itself and the timeline stays as it was.
        if (!cancelled) host_.itemDragEnded();
    }
    started_ = false;
}

void ClipBlock::tap(const TimelinePointer& pointer) {
    VideoEditProject& project = host_.project();
    const double x = std::max(pointer.content.x() - frame().left(), 0.0);
    const double p = pps();
    const platform::Uuid id = clip_.id;
    // The duration is read when the seek runs, so after a split the limit comes from the state
    // that the split left.
    auto seek = [&](double t) { project.clock().seek(R::clampedSeek(t, project.state().duration()), true); };
    if (context_.activeTool == TimelineTool::split) {
        // The playhead moves to the cut, and the selection is not set on this path.
        const double t = R::splitTime(clip_, x, p);
        project.splitClip(id, t);
        seek(t);
        return;
    }
    const bool extending =
        pointer.modifiers.testAnyFlags(Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // With Control, Shift or Meta held the tap only changes the selection. The playhead stays
    // where it is, so it doesn't jump while several clips are being collected.
    project.selectClips(selectionToggling(project.selection().clipIDs, id, extending));
    if (extending) return;
    seek(R::tapSeekTime(clip_, x, p, context_.frameRate.fps()));
}

bool ClipBlock::contextMenu(const TimelinePointer& pointer) {
    std::unique_ptr<QMenu> menu = makeContextMenu(host_.widget());
    // exec() runs its own event loop until the menu closes, and the project may change meanwhile.
    // Nothing of the block is used after it, and the menu is destroyed on return.
    menu->exec(pointer.global);
    return true;
}

}  // namespace tavlen
