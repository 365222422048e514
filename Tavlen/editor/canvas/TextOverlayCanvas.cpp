/*
 * Draws the shown texts over the preview and turns pointer events into live edits of the project.
 * A press tries the selected text's frame box first and then looks for a text; what it finds
 * decides whether the moves and the release go to the box, to a drag or to a click. Signals of the
 * project and the clock ask for a repaint and match the inline editor to the project's request.
 * Pictures are carried over from one paint to the next, and a long text's box is laid out on a
 * worker whose result asks for another paint.
 */
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/canvas/CenterGuideLines.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/CanvasRotation.h"
#include "Tavlen/editor/canvas/FrameHandle.h"
#include "Tavlen/editor/canvas/InlineTextField.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "model/edits/ProjectCommandRules.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/read/MediaRead.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

TextOverlayCanvas::TextOverlayCanvas(VideoEditProject& project, PlayerClock& clock, QObject* parent)
    : QObject(parent),
      project_(project),
      clock_(clock),
      geometryWorker_(std::make_unique<OperationQueue>("Tavlen.TextGeometry", 1)) {
    connect(&project_, &VideoEditProject::stateChanged, this, &TextOverlayCanvas::changed);
    connect(&project_, &VideoEditProject::selectionChanged, this, &TextOverlayCanvas::changed);
    connect(&project_, &VideoEditProject::textEditingRequestChanged, this, &TextOverlayCanvas::changed);
    connect(&clock_, &PlayerClock::timeChanged, this, [this] {
        repaintForTime(clock_.isPlaying());
        syncEditor();
    });
    connect(&clock_, &PlayerClock::peekTimeChanged, this, &TextOverlayCanvas::changed);
    // A long text's picture drawn off the main thread is shown once it is in.
    store_.setReady([this] {
        if (host_) host_->update();
    });
}

TextOverlayCanvas::~TextOverlayCanvas() {
    // Queued layouts hold this canvas, so the worker is drained while the members still exist.
    geometryWorker_->drain();
    // The editor is a child of the host and would otherwise outlive this canvas.
    removeEditor();
}

TextInlineEditor* TextOverlayCanvas::editor() const { return editor_; }

void TextOverlayCanvas::changed() {
    if (host_) host_->update();
    syncEditor();
}

// A peek time wins over the clock's own time, for drawing as well as for hits and the editor.
double TextOverlayCanvas::displayTime() const { return clock_.peekTime().value_or(clock_.time()); }

std::vector<TextOverlay> TextOverlayCanvas::shownTexts() const { return project_.visibleTextOverlays(displayTime()); }

std::optional<TextOverlay> TextOverlayCanvas::selectedText(const std::vector<TextOverlay>& shown) const {
    const EditSelection& sel = project_.selection();
    // Both counts matter: a text selected together with an item of another kind gets no frame box.
    if (sel.itemCount() != 1 || sel.textIDs.size() != 1) return std::nullopt;
    const platform::Uuid& id = *sel.textIDs.begin();
    for (const TextOverlay& t : shown)
        if (t.id == id) return t;
    return std::nullopt;
}

namespace {

// Whether `p` lies in `area` (frame coordinates) of a text's frame turned by its rotation.
bool hitsArea(const TextOverlay& text, const TextHitGeometry& g, const QRectF& area, QPointF p) {
    // The point is turned back instead of the frame being turned. For a frame at (100, 50) of 200
    // x 40 turned by 180 degrees, the point (110, 60) becomes (290, 80) and, from the frame's
    // corner, (190, 30).
    const QPointF local = CanvasRotation::unrotated(p, g.frame.center(), text.rotationDegrees) - g.frame.topLeft();
    return area.contains(local);
}

}  // namespace

std::optional<platform::Uuid> TextOverlayCanvas::textAt(QPointF p, QSizeF box) const {
    const std::vector<TextOverlay> shown = shownTexts();
    // Geometries by id; the first text of an id keeps its own.
    std::map<platform::Uuid, TextHitGeometry> geometries;
    for (const TextOverlay& t : shown) geometries.try_emplace(t.id, t, box);
    // Content is tried first, from the topmost text down. The selected text's empty margins count
    // only after that, so a text lying over them can still be taken.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const TextHitGeometry& g = geometries.at(it->id);
        if (hitsArea(*it, g, g.contentInFrame, p)) return it->id;
    }
    if (auto selected = selectedText(shown)) {
        const TextHitGeometry& g = geometries.at(selected->id);
        if (hitsArea(*selected, g, QRectF(QPointF(0, 0), g.frame.size()), p)) return selected->id;
    }
    return std::nullopt;
}

TextOverlayCanvas::EditorPlacement TextOverlayCanvas::editorPlacement(const QRectF& frame, QSizeF box) {
    const double W = box.width(), H = box.height();
    EditorPlacement out;
    // On a 640 x 360 picture, a frame 100 wide centred at x 50 with its bottom at 340 gives a
    // width of 240 and the centre (130, 320): y would be 386 but stops at H - 40.
    out.width = std::min(std::max(frame.width(), 240.0), W - 16);
    // The upper bound wins on a picture narrower than 260 points.
    out.center.setX(std::min(std::max(frame.center().x(), 130.0), W - 130));
    out.center.setY(std::min(frame.bottom() + 46, H - 40));
    return out;
}

QPointF TextOverlayCanvas::snappedCenter(QPointF c, QSizeF box, CenterGuides& guides) {
    const double W = box.width(), H = box.height();
    // Each axis snaps on its own. On a picture 640 wide an x of 315 becomes 320, while 313 is 7
    // away and stays.
    guides.vertical = std::abs(W / 2 - c.x()) <= 6;
    guides.horizontal = std::abs(H / 2 - c.y()) <= 6;
    if (guides.vertical) c.setX(W / 2);
    if (guides.horizontal) c.setY(H / 2);
    return c;
}

void TextOverlayCanvas::setGuides(CenterGuides guides) {
    if (guides == centerGuides_) return;
    centerGuides_ = guides;
    if (host_) host_->update();
}

void TextOverlayCanvas::click(const platform::Uuid& id, Qt::KeyboardModifiers modifiers) {
    // Ctrl stands in for the Command key of other desktops.
    const bool extending = modifiers.testFlag(Qt::ShiftModifier) || modifiers.testFlag(Qt::ControlModifier);
    project_.selectTextOverlays(selectionToggling(project_.selection().textIDs, id, extending));
}

void TextOverlayCanvas::doubleClick(const platform::Uuid& id) {
    for (const TextOverlay& t : project_.state().textOverlays)
        if (t.id == id) {
            if (t.number) return;  // a rolling number has no words to type
            // Only the request is set here; the editor comes up through syncEditor when the
            // project signals the change.
            project_.setTextEditingRequest(id);
            return;
        }
}

void TextOverlayCanvas::dragChanged(const platform::Uuid& id, QPointF t, QSizeF box) {
    const double W = box.width(), H = box.height();
    // The first step notes where the centre was, and later steps add the whole translation to it.
    // Adding to the current centre instead would count earlier movement and snapping again. With W
    // 640, a centerX of 0.4 starts at 256; a translation of 60 gives 316, which snaps to 320 and
    // is stored as 0.5.
    if (!dragOrigin_) {
        const auto& texts = project_.state().textOverlays;
        auto it = std::find_if(texts.begin(), texts.end(), [&](const TextOverlay& o) { return o.id == id; });
        if (it == texts.end()) return;
        dragOrigin_ = QPointF(it->centerX * W, it->centerY * H);
        project_.selectTextOverlays({id});
        project_.beginLiveEdit();
    }
    CenterGuides guides;
    const QPointF c = snappedCenter(*dragOrigin_ + t, box, guides);
    setGuides(guides);
    // Keeps the division defined for a picture without size.
    const double dw = W > 1 ? W : 1, dh = H > 1 ? H : 1;
    project_.liveUpdateTextOverlay(id, [&](TextOverlay& o) {
        o.centerX = c.x() / dw;
        o.centerY = c.y() / dh;
    });
}

void TextOverlayCanvas::dragEnded() {
    // The next drag must read its own starting centre.
    dragOrigin_.reset();
    setGuides({});
    project_.endLiveEdit(false);
}

std::optional<TextHitGeometry> TextOverlayCanvas::boxGeometry(const TextOverlay& text, QSizeF box) {
    // Short texts are laid out at once. A long one is answered from the last result if text and
    // box size still match; otherwise it is queued and the caller gets nothing for now.
    if (text.text.size() < TextRenderStore::kBackgroundBytes) return TextHitGeometry(text, box);
    if (boxGeometry_ && boxGeometry_->overlay == text && boxGeometry_->box == box) return boxGeometry_->geometry;
    // Paints and hovers ask again while the worker is busy; the same layout is not queued twice.
    if (geometryWanted_ && geometryWanted_->first == text && geometryWanted_->second == box) return std::nullopt;
    geometryWanted_ = {text, box};
    geometryWorker_->add([this, text, box] {
        TextHitGeometry geometry(text, box);
        // The members are written in the posted step, not on the worker.
        MainThread::post(this, [this, text, box, geometry] {
            boxGeometry_ = BoxGeometry{text, box, geometry};
            // If the text or the size has changed meanwhile, the newer request stays pending.
            if (geometryWanted_ && geometryWanted_->first == text && geometryWanted_->second == box) geometryWanted_.reset();
            if (host_) host_->update();
        });
    });
    return std::nullopt;
}

bool TextOverlayCanvas::syncBox(QSizeF box) {
    const auto selected = selectedText(shownTexts());
    boxShown_ = selected.has_value();
    if (!selected) return false;
    // A long text's box is drawn once its lines are laid out off the main thread.
    const std::optional<TextHitGeometry> found = boxGeometry(*selected, box);
    // The box keeps its former settings here; false tells the callers not to draw or press it.
    if (!found) return false;
    const TextHitGeometry& g = *found;
    TextFrameBox::Settings s;
    s.frame = g.frame;
    s.rotationDegrees = selected->rotationDegrees;
    s.canvas = box;
    const platform::Uuid id = selected->id;
    s.onScale = [this, id](double factor) {
        // The box has no callback for the start of a drag, so each step asks for the live edit.
        project_.beginLiveEdit();
        // The factor is measured from the start of the drag, so the font size of that moment is
        // kept. From 40, the factors 1.1 and 1.2 give 44 and 48; scaling the current size would
        // give 52.8.
        if (!scaleBaseFontSize_)
            for (const TextOverlay& t : project_.state().textOverlays)
                if (t.id == id) scaleBaseFontSize_ = t.style.fontSize;
        const double base = scaleBaseFontSize_.value_or(TextStyle::defaultValue().fontSize);
        project_.liveUpdateTextOverlay(id, [&](TextOverlay& o) { o.style.fontSize = base * factor; });
    };
    s.onResizeWidth = [this, id](double width) {
        project_.beginLiveEdit();
        project_.liveUpdateTextOverlay(id, [&](TextOverlay& o) { o.boxWidth = width; });
    };
    s.onRotate = [this, id](double degrees) {
        project_.beginLiveEdit();
        project_.liveUpdateTextOverlay(id, [&](TextOverlay& o) { o.rotationDegrees = degrees; });
    };
    s.onEnd = [this] {
        scaleBaseFontSize_.reset();
        project_.endLiveEdit(false);
    };
    box_.setSettings(std::move(s));
    return true;
}

void TextOverlayCanvas::paint(QPainter& painter, const PreviewCanvasGeometry& g) {
    PerfCounters::countBody("TextOverlayCanvas");
    // Compared before geometry_ is replaced below.
    const bool moved = !geometry_ || geometry_->videoRect != g.videoRect ||
                       geometry_->devicePixelRatio != g.devicePixelRatio;
    geometry_ = g;
    const QSizeF box = g.videoRect.size();
    const double scale = g.devicePixelRatio > 0 ? g.devicePixelRatio : 1;
    const double t = displayTime();
    painter.save();
    painter.translate(g.videoRect.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), box));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Texts are rendered at the screen's pixels and drawn one image pixel per device pixel.
    const double w = scale * box.width(), h = scale * box.height();
    const ProjectFrameRate rate = project_.state().frameRate;
    // The frame's time, as the store quantises it.
    const double frameTime = std::floor(t * rate.fps()) / rate.fps();
    std::vector<Drawn> drawn;
    for (const TextOverlay& text : shownTexts()) {
        // Evaluated at the frame's time, so repaints within one frame get equal states: at 30 fps
        // a time of 1.05 counts as 31/30.
        TextAnimationState state = TextAnimationState::evaluate(text, rate, frameTime, h);
        auto same = std::find_if(drawn_.begin(), drawn_.end(), [&](const Drawn& d) {
            return !d.standIn && d.width == w && d.height == h && d.overlay.id == text.id && d.state == state &&
                   d.overlay == text;
        });
        if (same != drawn_.end()) {
            // The picture is moved out, so its old entry is erased and cannot be matched again.
            drawn.push_back(std::move(*same));
            drawn_.erase(same);
        } else {
            bool standIn = false;
            std::optional<RenderedText> picture = store_.render(text, rate, w, h, t, &standIn);
            // Kept even without a picture, so an unchanged text that yields none is not rendered
            // again at the next paint.
            drawn.push_back({text, w, h, std::move(state), std::move(picture), standIn});
        }
        const std::optional<RenderedText>& picture = drawn.back().picture;
        if (!picture || picture->image.isNull()) continue;
        const double s = picture->scale > 0 ? picture->scale : 1;
        // From pixels to points: with a ratio of 2, an image 400 pixels wide covers 200 points at
        // picture scale 1 and 100 at picture scale 2.
        const QRectF target(picture->origin / scale, QSizeF(picture->image.size()) / s / scale);
        painter.drawImage(target, picture->image);
    }
    drawn_ = std::move(drawn);
    // While a handle is dragged, painting leaves the box's settings alone. Otherwise they are
    // rebuilt, and no box is drawn unless the selected text is shown and its geometry is ready.
    if (box_.isTracking() || syncBox(box)) box_.paint(painter, AppThemes::accentColor(AppThemeStore::shared().theme()));
    CenterGuideLines::paint(painter, QRectF(QPointF(0, 0), box), centerGuides_.vertical, centerGuides_.horizontal);
    painter.restore();
    // The editor is a widget of its own; it is moved after the painting, not during it.
    if (moved && editor_) QTimer::singleShot(0, this, &TextOverlayCanvas::syncEditor);
}

void TextOverlayCanvas::syncEditor() {
    const auto& request = project_.textEditingRequest();
    std::optional<TextOverlay> target;
    if (request)
        for (const TextOverlay& t : shownTexts())
            if (t.id == *request) {
                target = t;
                break;
            }
    // A requested text that is no longer shown, for example after the time moved past it, loses
    // its editor too, which finishes the editing.
    if (!target || !geometry_ || !host_) {
        removeEditor();
        return;
    }
    if (editor_ && editor_->overlayID() != target->id) removeEditor();
    const QSizeF box = geometry_->videoRect.size();
    const TextHitGeometry g(*target, box);
    const EditorPlacement place = editorPlacement(g.frame, box);
    const bool created = !editor_;
    if (created) editor_ = new TextInlineEditor(project_, target->id, host_);
    editor_->place(geometry_->videoRect.topLeft() + place.center, place.width);
    // Only a new editor is loaded; doing it again would reset the cursor and begin another live
    // edit. editor_ is already set, so a change signalled by the first draft finds this editor
    // instead of making a second.
    if (created) editor_->appear();
}

void TextOverlayCanvas::removeEditor() {
    if (!editor_) return;
    TextInlineEditor* editor = editor_;
    // Cleared before finish, which clears the project's request; the signal for that can lead back
    // here through syncEditor, and the nested call must find nothing to remove.
    editor_ = nullptr;
    // Its going away finishes the editing now; the widget goes once its events are done.
    editor->finish();
    InlineTextField::handKeysBack(*editor, host_);
    editor->hide();
    editor->deleteLater();
}

bool TextOverlayCanvas::hitTest(QPointF point, const PreviewCanvasGeometry& g) const {
    if (box_.isTracking()) return true;
    const QSizeF box = g.videoRect.size();
    const QPointF p = point - g.videoRect.topLeft();
    if (const auto selected = selectedText(shownTexts())) {
        // A box of its own, as this method may not change box_. The handles are tested apart from
        // the text because some, like the knob on its stem, lie outside the frame.
        TextFrameBox probe;
        const TextHitGeometry geometry(*selected, box);
        probe.setSettings({geometry.frame, selected->rotationDegrees, box, {}, {}, {}, {}});
        if (probe.hitTest(p)) return true;
    }
    return textAt(p, box).has_value();
}

void TextOverlayCanvas::mousePress(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    geometry_ = g;
    const QSizeF box = g.videoRect.size();
    const QPointF p = e->position() - g.videoRect.topLeft();
    // The box is synced first, so the press meets the present selection. A handle wins over a text
    // lying beneath it.
    boxPress_ = syncBox(box) && box_.press(p);
    pressedText_ = boxPress_ ? std::nullopt : textAt(p, box);
    pressPoint_ = p;
    dragging_ = false;
}

void TextOverlayCanvas::mouseMove(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    const QSizeF box = g.videoRect.size();
    const QPointF p = e->position() - g.videoRect.topLeft();
    if (boxPress_) {
        box_.move(p, e->modifiers());
        return;
    }
    if (!pressedText_) return;
    const QPointF t = p - pressPoint_;
    // A shaky press stays a click: (0.6, 0.6) is about 0.85 away. Once dragging, the text also
    // follows back to its starting point.
    if (!dragging_ && std::hypot(t.x(), t.y()) < 1) return;
    dragging_ = true;
    dragChanged(*pressedText_, t, box);
}

void TextOverlayCanvas::mouseRelease(QMouseEvent* e, const PreviewCanvasGeometry&) {
    if (e->button() != Qt::LeftButton) return;
    if (boxPress_) {
        boxPress_ = false;
        box_.release();
    } else if (pressedText_) {
        // A drag has already selected its text; a click on top of it could toggle the selection
        // when Shift is held.
        if (dragging_)
            dragEnded();
        else
            click(*pressedText_, e->modifiers());
    }
    pressedText_.reset();
    dragging_ = false;
    if (host_) host_->update();
}

void TextOverlayCanvas::mouseDoubleClick(QMouseEvent* e, const PreviewCanvasGeometry& g) {
    if (e->button() != Qt::LeftButton) return;
    // syncEditor places the editor from this geometry and shows none without it.
    geometry_ = g;
    const auto id = textAt(e->position() - g.videoRect.topLeft(), g.videoRect.size());
    // The release that follows is no click of its own.
    pressedText_.reset();
    boxPress_ = false;
    if (id) doubleClick(*id);
}

void TextOverlayCanvas::hover(QPointF point, const PreviewCanvasGeometry& g) {
    if (!host_) return;
    // Synced here too, as the selection or the time may have changed since the last paint.
    const bool over = syncBox(g.videoRect.size()) && box_.hitTest(point - g.videoRect.topLeft());
    FrameHandles::showHoverCursor(host_, over ? std::optional(Qt::PointingHandCursor) : std::nullopt, cursorSet_);
}

}  // namespace tavlen
