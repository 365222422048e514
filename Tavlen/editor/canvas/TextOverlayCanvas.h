#pragma once
// The layer over the preview picture on which the text overlays shown at the displayed time
// are drawn and handled: a click selects a text (Shift or Ctrl adds or removes it), a drag
// moves it with its centre snapping to the picture's centre lines, a double click opens the
// inline editor, and the selected text's frame box scales, widens and rotates it. Every
// gesture is one live edit of the project and none asks for a preview rebuild: the canvas
// draws the texts itself. Hit areas come from each text's resting geometry, so an animated
// text is grabbed where it rests.

#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "Tavlen/editor/canvas/TextFrameBox.h"
#include "Tavlen/editor/canvas/TextHitGeometry.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "Tavlen/media/text/TextRenderStore.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavlen {

class OperationQueue;
class PlayerClock;
class TextInlineEditor;
class VideoEditProject;

class TextOverlayCanvas : public QObject, public PreviewCanvasLayer {
    Q_OBJECT
public:
    struct CenterGuides {
        bool vertical = false;
        bool horizontal = false;
        friend bool operator==(const CenterGuides&, const CenterGuides&) = default;
    };
    struct EditorPlacement {
        QPointF center;
        double width = 0;
        friend bool operator==(const EditorPlacement&, const EditorPlacement&) = default;
    };

    TextOverlayCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent = nullptr);
    ~TextOverlayCanvas() override;

    double displayTime() const;
    std::vector<TextOverlay> shownTexts() const;
    // The one selected text when it is shown.
    std::optional<TextOverlay> selectedText(const std::vector<TextOverlay>& shown) const;
    // The text a press at `p` (canvas points) takes: the selected text anywhere in its frame,
    // the others only on their content; later texts lie above earlier ones.
    std::optional<platform::Uuid> textAt(QPointF p, QSizeF box) const;

    // Where the inline editor goes for a text whose unrotated frame is `frame`.
    static EditorPlacement editorPlacement(const QRectF& frame, QSizeF box);
    // A dragged centre: `proposed` snapped onto the picture's centre lines within 6 points.
    static QPointF snappedCenter(QPointF proposed, QSizeF box, CenterGuides& guides);

    // Gestures, in canvas points; each is also what the pointer events do.
    void click(const platform::Uuid& id, Qt::KeyboardModifiers modifiers);
    void doubleClick(const platform::Uuid& id);
    void dragChanged(const platform::Uuid& id, QPointF translation, QSizeF box);
    void dragEnded();

    const CenterGuides& centerGuides() const { return centerGuides_; }
    TextInlineEditor* editor() const;
    const TextRenderStore& store() const { return store_; }

    void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) override;
    bool hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    void mousePress(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseMove(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseRelease(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseDoubleClick(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void hover(QPointF point, const PreviewCanvasGeometry& geometry) override;

private:
    void changed();
    // Shows, moves or takes away the inline editor to match the project's request.
    void syncEditor();
    void removeEditor();
    bool syncBox(QSizeF box);
    // The frame box's geometry of `text`; none while a long text's is worked out on the worker.
    std::optional<TextHitGeometry> boxGeometry(const TextOverlay& text, QSizeF box);
    void setGuides(CenterGuides guides);

    // A text's picture as last drawn, with all that decides it: a text that holds still
    // draws the same picture frame after frame, so playback renders it once, not once a frame.
    struct Drawn {
        TextOverlay overlay;
        double width = 0;
        double height = 0;
        TextAnimationState state;
        std::optional<RenderedText> picture;
        // Only stands in while the store draws the text on its worker: asked for again.
        bool standIn = false;
    };

    VideoEditProject& project_;
    PlayerClock& clock_;
    TextRenderStore store_;
    std::vector<Drawn> drawn_;
    std::optional<QPointF> dragOrigin_;
    std::optional<double> scaleBaseFontSize_;
    CenterGuides centerGuides_;
    TextFrameBox box_;
    bool boxShown_ = false;
    struct BoxGeometry {
        TextOverlay overlay;
        QSizeF box;
        TextHitGeometry geometry;
    };
    std::optional<BoxGeometry> boxGeometry_;
    std::optional<std::pair<TextOverlay, QSizeF>> geometryWanted_;
    std::unique_ptr<OperationQueue> geometryWorker_;
    QPointer<TextInlineEditor> editor_;
    std::optional<PreviewCanvasGeometry> geometry_;

    bool boxPress_ = false;
    std::optional<platform::Uuid> pressedText_;
    QPointF pressPoint_;
    bool dragging_ = false;
    bool cursorSet_ = false;
};

}  // namespace tavlen
