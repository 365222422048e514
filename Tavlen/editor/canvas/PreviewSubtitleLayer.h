#pragma once
// The top layer of the preview: the project's subtitles at the displayed time, drawn as the
// burn-in draws them (the project's own style, else the application-wide one), scaled with the
// stage. While subtitles show, the edit layer above the drawn blocks makes them clickable and
// hosts the inline editor; while one shown cue is selected its drag box lies over its track's
// lines, above both. Presses on the drawn lines and the box are the layer's; the rest of a
// block's click target takes what the layers beneath leave to the picture behind them.
#include "Tavlen/editor/canvas/PreviewCanvasLayer.h"
#include "Tavlen/editor/canvas/SubtitleFrameCanvas.h"
#include "Tavlen/editor/canvas/SubtitlePreviewEditLayer.h"
#include "Tavlen/editor/canvas/SubtitlePreviewFrames.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "platform/system/Uuid.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class BurnInStyleSource;
class PlayerClock;
class SubtitleInlineEditor;
class VideoEditProject;

class PreviewSubtitleLayer : public QObject, public PreviewCanvasLayer {
    Q_OBJECT
public:
    // The id of the cue being edited on the preview, kept by the editor's view.
    using EditingCueBinding = SubtitleEditingCueBinding;

    // One block as drawn: its key, its text, and for a two-track block the translation alone,
    // which is only measured (its height is the block's lower part).
    struct DrawnBlock {
        std::string key;
        BurnInSubtitleOverlay text;
        std::optional<BurnInSubtitleOverlay> tail;
    };

    PreviewSubtitleLayer(VideoEditProject& project, PlayerClock& clock, std::shared_ptr<BurnInStyleSource> appWideStyle,
                         EditingCueBinding editingCueID, QObject* parent = nullptr);
    ~PreviewSubtitleLayer() override;

    double displayTime() const;
    // The project's own style, else the application-wide one.
    BurnInStyle style() const;
    // Worked out from the timeline once per change of it, not on every tick or redraw.
    const std::vector<SubtitleScreenBlock>& blocks() const;
    // How many times the blocks were worked out (tests).
    int blockBuilds() const { return blockBuilds_; }
    std::vector<DrawnBlock> drawnBlocks(QSizeF box) const;
    // Stores the heights of the blocks drawn in a box; true when one changed.
    bool measure(QSizeF box);
    SubtitlePreviewFrames frames(QSizeF box) const;
    const SubtitleBlockMeasurements& measurements() const { return measurements_; }

    static std::optional<SubtitleScreenBlock> firstBlock(SubtitleTrack track, const std::vector<SubtitleScreenBlock>& blocks);

    // The drawn lines' areas in box points, with their block keys.
    std::vector<std::pair<std::string, QRectF>> lineAreas(QSizeF box) const;
    // Pauses playing video and marks the cue as edited on the preview.
    void openEditor(const platform::Uuid& cueID);
    // The drag box, while one shown cue is selected (refreshed for the box).
    SubtitleFrameCanvas* frameCanvas(QSizeF box);

    // The edit layer, while some block shows something at the displayed time.
    SubtitlePreviewEditLayer* editLayer() const { return editLayer_; }
    // The inline editor of the edited cue, open beside its line while the cue is shown.
    SubtitleInlineEditor* inlineEditor() const;

    void paint(QPainter& painter, const PreviewCanvasGeometry& geometry) override;
    bool hitTest(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    bool takesLeftover(QPointF point, const PreviewCanvasGeometry& geometry) const override;
    void mousePress(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseMove(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseRelease(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void mouseDoubleClick(QMouseEvent* event, const PreviewCanvasGeometry& geometry) override;
    void hover(QPointF point, const PreviewCanvasGeometry& geometry) override;

private:
    // Where the drag box stands: the selected cue's track in its block, while that one cue is
    // selected and on screen.
    struct CanvasTarget {
        platform::Uuid cueID;
        SubtitleTrack track;
        SubtitleScreenBlock block;
    };
    std::optional<CanvasTarget> canvasTarget() const;
    // Ends a drag of the box that lost its canvas.
    void cutOffDrag();
    void endDragIfGone();
    void changed();
    // Creates the edit layer while something shows, hands it the latest inputs, and lets it go
    // (closing its editor) once nothing does.
    void syncEditLayer();
    // The block key a click at `p` (box points) lands on: a target of the edit layer, else a
    // drawn line.
    std::optional<std::string> blockAt(QPointF p, QSizeF box);
    // A click of `clickCount` at `p` (box points) on the edit layer.
    void clickBlocks(QPointF p, QSizeF box, int clickCount);

    // A drawn block kept as pixels until its value or the screen's pixel ratio changes, so
    // playback redraws a line only when it changes.
    struct Rendered {
        BurnInSubtitleOverlay overlay;
        double ratio = 0;
        QImage image;  // the block's pixels, cut to what was drawn
        QPointF at;    // where they go in the box
        QSizeF blockSize;
    };
    static Rendered render(const BurnInSubtitleOverlay& overlay, double ratio);
    // Where a block's lines go, kept under its key (or the key plus ".tail") until its value
    // changes: a long text is wrapped once, not at every measure, click and redraw.
    const std::optional<BurnInSubtitleOverlay::Placed>& placed(const std::string& slot,
                                                               const BurnInSubtitleOverlay& overlay) const;
    struct Placement {
        BurnInSubtitleOverlay overlay;
        std::optional<BurnInSubtitleOverlay::Placed> placed;
    };

    VideoEditProject& project_;
    // Whether the project is still there when the layer goes.
    QPointer<VideoEditProject> projectAlive_;
    PlayerClock& clock_;
    std::shared_ptr<BurnInStyleSource> appWideStyle_;
    EditingCueBinding editingCueID_;
    // The timeline's blocks, until its next change; the edit layer holds a copy of those it was
    // handed last.
    mutable std::optional<std::vector<SubtitleScreenBlock>> blocks_;
    mutable int blockBuilds_ = 0;
    bool editLayerHasBlocks_ = false;
    SubtitleBlockMeasurements measurements_;
    std::map<std::string, Rendered> rendered_;
    mutable std::map<std::string, Placement> placements_;
    SubtitleFrameCanvas canvas_;
    bool canvasShown_ = false;
    bool boxPress_ = false;
    bool cursorSet_ = false;
    // Going at once from the stack, deleted once its events are done.
    QPointer<SubtitlePreviewEditLayer> editLayer_;
    std::optional<PreviewCanvasGeometry> geometry_;
};

}  // namespace tavlen
