#pragma once
// The transparent layer exactly over the video picture of a project's preview: a click
// selects the clip under it, a click with the cycling modifier steps through the clips that
// lie on top of each other, and the frame box of the selected clip moves and resizes it as
// live edits of the project (one undo step per drag, a preview rebuild at its end).
// The cycling modifier is Alt, as on other desktops, or Ctrl, since many window managers
// take Alt with the mouse for moving windows.

#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "Tavlen/editor/canvas/ResizableFrameBox.h"
#include "model/timeline/TimelineState.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace tavlen {

struct TooltipAnchorBox;

class PlayerClock;
class VideoEditProject;

class ClipTransformCanvas : public QObject, public PreviewCanvasLayer {
    Q_OBJECT
public:
    // A visible clip as the canvas hit-tests it, in canvas points.
    struct ClipFrame {
        platform::Uuid id;
        QRectF frame;
        double rotationDegrees = 0;
    };
    struct CenterGuides {
        bool vertical = false;
        bool horizontal = false;
        friend bool operator==(const CenterGuides&, const CenterGuides&) = default;
    };

    ClipTransformCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent = nullptr);

    // The clock's peek time when one is set, else its time.
    double displayTime() const;

    // Shown at t: not audio-only, no still awaiting conversion, and within its span.
    static bool isVisible(const EditClip& clip, double t);
    // In hit order: overlay lanes last to first (hidden lanes skipped), each in list order,
    // then the first shown main-track clip unless the main track is hidden.
    static std::vector<EditClip> visibleClips(const TimelineState& state, double t);
    static QRectF frame(const EditClip& clip, double t, QSizeF box);
    static double rotationDegrees(const EditClip& clip, double t);
    static std::vector<ClipFrame> clipFrames(const TimelineState& state, double t, QSizeF box);
    // Whether `p` lies on the clip's picture, its rotation included.
    static bool hits(const ClipFrame& clip, QPointF p);
    // The clip a click at `p` selects: none when no clip is hit; with `cycling` and the
    // selected clip among the hits, the next hit after it (wrapping).
    static std::optional<platform::Uuid> chosenClip(const std::vector<ClipFrame>& visible, QPointF p,
                                                    const std::optional<platform::Uuid>& selected, bool cycling);
    static bool isCyclingModifier(Qt::KeyboardModifiers modifiers);

    void handleTap(QPointF canvasPoint, Qt::KeyboardModifiers modifiers, QSizeF box);
    void commitFrame(const QRectF& r, const platform::Uuid& clipID, QSizeF box);
    const CenterGuides& centerGuides() const { return centerGuides_; }

    void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) override;
    bool hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    // Off the selected clip's box, a press here only picks what the picture shows.
    bool isBackdropAt(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    void mousePress(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseMove(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseRelease(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void hover(QPointF point, const PreviewCanvasGeometry& geometry) override;

private:
    // Where the cycling help shows: the preview the canvas is on.
    std::shared_ptr<TooltipAnchorBox> helpAnchor_;
    // The selected clip's frame when it is visible, with the box's settings refreshed.
    std::optional<ClipFrame> syncBox(QSizeF box);
    // The frame box as drawn (turned with the clip), in canvas points.
    QRectF frameBoxBounds() const;
    void repaint();

    VideoEditProject& project_;
    PlayerClock& clock_;
    ResizableFrameBox box_;
    bool boxShown_ = false;
    CenterGuides centerGuides_;
    bool boxPress_ = false;
    std::optional<QPointF> tapPress_;
    bool cursorSet_ = false;
    // The keys held when the click that the frame box reports was released.
    Qt::KeyboardModifiers releaseModifiers_;
};

}  // namespace tavlen
