/*
 * Draws a clip's volume line over its waveform and turns pointer input on it into volume edits. A
 * press stores a drag session in the host's block state under the clip's id, not in the overlay.
 * Moves update that session and send an edited copy of the timeline to the audio preview; release
 * then writes the result to the project in one mutation, or handles a press that never became a
 * drag as a click. Painting, hit testing and the label all read the session while it exists, so
 * they follow the pointer together. Release, cancel and double click drop it through endSession().
 */
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ProjectCommandRules.h"
#include "model/edits/VolumeCurveEdits.h"
#include "model/project/Localized.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/timelineview/VolumeCurveHitPath.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tavlen {

namespace VCS = VolumeCurveSampling;

namespace {

constexpr double kMinimumHeight = 10;
const QColor kVolumeLineColour = QColor::fromRgbF(1.0f, 0.82f, 0.3f);

QFont volumeLabelFont() {
    QFont f;
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

}  // namespace

// The scale is read once here, so the overlay keeps the zoom it was built with; another zoom needs
// a new overlay.
VolumeCurveOverlay::VolumeCurveOverlay(TimelineViewHost& host, EditClip clip, QRectF wave, TimelineTool tool, int stackOrder)
    : host_(host),
      clip_(std::move(clip)),
      wave_(wave),
      tool_(tool),
      stackOrder_(stackOrder),
      pps_(host.project().pixelsPerSecond()) {}

// Null when no press is running. The pointer doesn't own the session, so it must not be used after
// endSession().
VolumeCurveDrag::Session* VolumeCurveOverlay::session() const { return host_.blockState(clip_.id).volumeSession.get(); }

// The reference points into the session or into clip_, so take it anew after the session starts or
// ends.
const EditClip& VolumeCurveOverlay::drawnClip() const {
    if (const VolumeCurveDrag::Session* s = session()) return s->edited;
    return clip_;
}

// Gates input, not drawing: with another tool the line is still painted but takes no presses,
// hovers or tool tips.
bool VolumeCurveOverlay::active() const { return tool_ == TimelineTool::select && wave_.height() >= kMinimumHeight; }

QRectF VolumeCurveOverlay::labelRect() const {
    // A press that has not yet become a drag has a session but no label; the null rectangle tells
    // frame() and paint() to leave it out.
    const VolumeCurveDrag::Session* s = session();
    if (!s || !s->isDragging) return {};
    const QFontMetricsF metrics(volumeLabelFont());
    // The extra width and height leave 5 points beside the text and 1 above and below it.
    const QSizeF size(metrics.horizontalAdvance(labelText()) + 10, metrics.height() + 2);
    // 10 points right of and 20 above the pointer, never above the overlay's top edge.
    return {wave_.left() + s->x + 10, wave_.top() + std::max(s->y - 20, 0.0), size.width(), size.height()};
}

QString VolumeCurveOverlay::labelText() const {
    const VolumeCurveDrag::Session* s = session();
    return s ? QString::fromStdString(VolumeCurveDrag::labelText(s->labelDecibels)) : QString();
}

// The label may reach past the waveform, so the frame grows to take it in during a drag.
QRectF VolumeCurveOverlay::frame() const {
    const QRectF label = labelRect();
    return label.isNull() ? wave_ : wave_.united(label);
}

// Built from the same points and height as paint(), so the area that reacts matches the line and
// handles on screen.
QPainterPath VolumeCurveOverlay::hitPath() const {
    const EditClip& c = drawnClip();
    const double h = wave_.height();
    return VCS::hitPath(VCS::linePoints(c, pps_, h), VCS::handlePoints(c, pps_, h));
}

bool VolumeCurveOverlay::contains(QPointF content) const {
    if (!active()) return false;
    return hitPath().contains(local(content));
}

QString VolumeCurveOverlay::toolTip(const TimelinePointer&) const {
    if (!active()) return {};
    return QString::fromStdString(
        localized("Drag to change the volume. Double-click the line to add a point, double-click a point to remove it."));
}

std::unique_ptr<TimelineItemLook> VolumeCurveOverlay::itemLook() const {
    // While a press or drag runs the line changes with every move and shows its label.
    if (session()) return nullptr;
    // The look has to carry every clip or view value that paint() draws from outside a session; a
    // new one must join the tuple, or two different pictures would compare as equal. Only the size
    // of the waveform goes in, so a block that merely moves keeps its look.
    const bool emphasised = active() && host_.blockState(clip_.id).volumeLineHovered;
    return makeItemLook(clip_.id, std::tuple(clip_, wave_.size(), pps_, tool_, emphasised));
}

void VolumeCurveOverlay::paint(QPainter& p, const TimelinePaintContext& context) const {
    PerfCounters::countBody("VolumeCurveOverlay");
    const double h = wave_.height();
    if (h < kMinimumHeight) return;
    PerfCounters::countCanvas("VolumeCurveOverlay");
    const EditClip& c = drawnClip();
    const std::vector<VCS::LinePoint> line = VCS::linePoints(c, pps_, h);
    if (line.size() < 2) return;
    // Only the run of line points that covers the exposed rectangle is stroked.
    const QRectF exposed = context.exposed.isNull() ? frame() : context.exposed;
    // The exposed range is in content coordinates, the line points are relative to the waveform's
    // left edge.
    const double left = exposed.left() - wave_.left(), right = exposed.right() - wave_.left();
    // Neither loop stops early, so the last match wins: the nearest point at or left of the range,
    // and the nearest at or right of it. This relies on x rising along the line. With points at 0,
    // 100, 200 and 300 and a range of 120 to 180, first becomes 1 and last 2, so the one segment
    // that crosses the range is drawn.
    std::size_t first = 0, last = line.size() - 1;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i].x <= left) first = i;
    for (std::size_t i = line.size(); i-- > 0;)
        if (line[i].x >= right) last = i;
    if (last <= first) return;

    const VolumeCurveDrag::Session* s = session();
    const bool emphasised = active() && (s || host_.blockState(clip_.id).volumeLineHovered);
    const double u = c.isMuted ? 0.4 : 1.0;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(wave_.topLeft());
    QPainterPath path;
    path.moveTo(line[first].x, line[first].y);
    for (std::size_t i = first + 1; i <= last; ++i) path.lineTo(line[i].x, line[i].y);
    p.setBrush(Qt::NoBrush);
    // The dark stroke goes down first and is 1.5 wider than the coloured one in both states, which
    // leaves a 0.75 point edge on each side that sets the line off from the waveform.
    p.setPen(QPen(withOpacity(Qt::black, 0.45 * u), emphasised ? 3.5 : 2.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(withOpacity(kVolumeLineColour, u), emphasised ? 2.0 : 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);

    for (const VCS::HandlePoint& handle : VCS::handlePoints(c, pps_, h)) {
        // A handle reaches 4.25 points from its centre (radius 3.5 plus half the 1.5 pen), so a
        // margin of 8 keeps those that are only partly exposed.
        if (handle.x < left - 8 || handle.x > right + 8) continue;
        const QRectF circle(handle.x - 3.5, handle.y - 3.5, 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::white, u));
        p.drawEllipse(circle);
        p.setPen(QPen(withOpacity(kVolumeLineColour, u), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    p.restore();

    // labelRect() is in content coordinates, so the label is drawn after restore() has undone the
    // shift to the waveform's corner.
    const QRectF label = labelRect();
    if (label.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 191));
    p.drawRoundedRect(label, label.height() / 2, label.height() / 2);
    p.setPen(Qt::white);
    p.setFont(volumeLabelFont());
    p.drawText(label, Qt::AlignCenter, labelText());
    p.restore();
}

bool VolumeCurveOverlay::press(const TimelinePointer& pointer) {
    if (!active() || pointer.button != Qt::LeftButton) return false;
    // The clip as the project holds it now; the host's copy when the state has none.
    const EditClip* current = host_.project().state().clip(clip_.id);
    const QPointF at = local(pointer.content);
    // Replaces any session still stored for this clip.
    host_.blockState(clip_.id).volumeSession = std::make_shared<VolumeCurveDrag::Session>(
        VolumeCurveDrag::begin(current ? *current : clip_, at.x(), at.y(), pps_, wave_.height()));
    host_.update(wave_);
    return true;
}

void VolumeCurveOverlay::move(const TimelinePointer& pointer) {
    VolumeCurveDrag::Session* s = session();
    if (!s) return;
    // Taken before the update moves the label; joined with the new frame below, it also repaints
    // the place the label has left.
    const QRectF before = frame();
    const QPointF at = local(pointer.content);
    const bool keepTime = pointer.modifiers.testFlag(Qt::ShiftModifier);
    // The project is marked as dragging only when update() returns true, not on the press, so a
    // plain click never sets the flag.
    if (VolumeCurveDrag::update(*s, at.x(), at.y(), pps_, wave_.height(), keepTime)) {
        host_.project().setDraggingVolume(true);
        // The picture goes back to the playhead while the sound is shaped.
        host_.clock().endPeek();
    }
    if (!s->isDragging) return;
    previewAudio(s->edited);
    host_.update(before.united(frame()));
}

// Works on a copy of the state, so the project's own state stays untouched until release. Both go
// through setClipVolume(), so the preview has the same volume that release commits.
void VolumeCurveOverlay::previewAudio(const EditClip& edited) {
    VideoEditProject& project = host_.project();
    TimelineState preview = project.state();
    VolumeCurveEdits::setClipVolume(preview, edited.id, edited);
    project.previewLiveAudio(preview);
}

void VolumeCurveOverlay::release(const TimelinePointer& pointer) {
    // A shared copy keeps the session alive after endSession() has removed it from the block
    // state.
    std::shared_ptr<VolumeCurveDrag::Session> s = host_.blockState(clip_.id).volumeSession;
    if (s && s->isDragging) {
        const EditClip edited = s->edited;
        const platform::Uuid id = clip_.id;
        // Ends the session before the mutation, so the dragging flag is already off and
        // drawnClip() is back on clip_ when the state changes.
        endSession();
        host_.project().mutate([&](TimelineState& st) { VolumeCurveEdits::setClipVolume(st, id, edited); }, true);
    } else if (s) {
        endSession();
        // Shift held during a drag keeps the point's time; on a click without a drag it extends
        // the selection instead, as Ctrl does.
        if (pointer.modifiers.testFlag(Qt::AltModifier)) {
            addOrRemovePoint(local(pointer.content));
        } else {
            VideoEditProject& project = host_.project();
            const bool extending =
                pointer.modifiers.testFlag(Qt::ShiftModifier) || pointer.modifiers.testFlag(Qt::ControlModifier);
            project.selectClips(selectionToggling(project.selection().clipIDs, clip_.id, extending));
        }
    } else {
        // No session is left, but the project's dragging flag is still cleared.
        endSession();
    }
    host_.update();
}

void VolumeCurveOverlay::cancel() {
    if (!session()) return;
    endSession();
    // The engine plays the state as it is again; nothing is committed.
    host_.project().liveApplyAudio();
    host_.update();
}

// Does no harm without a session, since resetting an empty pointer does nothing; release() and
// doubleClick() count on that.
void VolumeCurveOverlay::endSession() {
    host_.blockState(clip_.id).volumeSession.reset();
    host_.project().setDraggingVolume(false);
}

bool VolumeCurveOverlay::doubleClick(const TimelinePointer& pointer) {
    if (!active()) return false;
    // Drops a session left by the press, so the line is drawn from the clip again and not from the
    // session's copy.
    endSession();
    addOrRemovePoint(local(pointer.content));
    host_.update();
    return true;
}

void VolumeCurveOverlay::addOrRemovePoint(QPointF at) {
    VideoEditProject& project = host_.project();
    const EditClip* current = project.state().clip(clip_.id);
    const EditClip& c = current ? *current : clip_;
    const platform::Uuid id = clip_.id;
    // Handles are tried before the line, so a double click on a point removes it and doesn't add a
    // second one there. The test asks whether there is an index, not for its value, so handle 0
    // counts too. The index belongs to the clip looked up above, so the lookup must use the
    // project's current points.
    if (const auto handle = VCS::handleIndex({at.x(), at.y()}, c, pps_, wave_.height())) {
        ProjectClipCommands::removeVolumePoint(project, id, *handle);
        return;
    }
    const double t = VolumeCurveDrag::pressedTime(c, at.x(), pps_);
    ProjectClipCommands::addVolumePoint(project, id, t);
}

void VolumeCurveOverlay::hover(const TimelinePointer&) {
    // A reference into the block state, which itemLook() and paint() read. Only the change to
    // hovered asks for a repaint, not each pointer move.
    bool& hovered = host_.blockState(clip_.id).volumeLineHovered;
    if (hovered || !active()) return;
    hovered = true;
    host_.update(wave_);
}

void VolumeCurveOverlay::hoverLeave() {
    // Doesn't ask active(), so the highlight is also cleared when the line no longer takes input.
    bool& hovered = host_.blockState(clip_.id).volumeLineHovered;
    if (!hovered) return;
    hovered = false;
    host_.update(wave_);
}

}  // namespace tavlen
