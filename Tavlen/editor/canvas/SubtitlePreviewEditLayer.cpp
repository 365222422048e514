/*
 * Turns clicks on drawn subtitle blocks into cue selections and keeps one inline editor in step
 * with the edited cue's id. The id lives with its owner and is reached through editingCueID_;
 * syncEditor() compares it with the widget and creates, moves or removes the editor. Redraws,
 * double clicks, size changes and the editor's own closing all queue that sync for a later turn of
 * the event loop. Placement is worked out in box points and shifted by boxOrigin_ into the host's
 * coordinates.
 */
#include "Tavlen/editor/canvas/SubtitlePreviewEditLayer.h"

#include "Tavlen/editor/canvas/InlineTextField.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/tracks/SubtitleOverlap.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "model/rules/TimelineCues.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// The cues of a block's track that are on screen at `time`; none when the block lacks the track.
std::vector<SubtitleCue> shownCues(const SubtitleScreenBlock& block, SubtitleTrack track, double time) {
    // tracks and layers run in parallel, so a track's position is also the index of its cues. The
    // size check covers a block with fewer layers than tracks.
    const auto at = std::find(block.tracks.begin(), block.tracks.end(), track);
    const auto index = static_cast<std::size_t>(at - block.tracks.begin());
    if (at == block.tracks.end() || index >= block.layers.size()) return {};
    return SubtitleOverlap::active(time, block.layers[index]);
}

}  // namespace

SubtitlePreviewEditLayer::SubtitlePreviewEditLayer(VideoEditProject& project, PlayerClock& clock,
                                                   SubtitlePreviewFrames frames, std::vector<SubtitleScreenBlock> blocks,
                                                   SubtitleEditingCueBinding editingCueID, QObject* parent)
    : QObject(parent),
      project_(project),
      clock_(clock),
      frames_(std::move(frames)),
      blocks_(std::move(blocks)),
      editingCueID_(std::move(editingCueID)) {}

// Deletes at once, with no deleteLater(), so the editor's destructor commits the draft before this
// layer is gone. The editor is a child of the host; if the host went first, the QPointer is
// already null and the delete does nothing.
SubtitlePreviewEditLayer::~SubtitlePreviewEditLayer() { delete editor_.data(); }

void SubtitlePreviewEditLayer::update(SubtitlePreviewFrames frames, std::vector<SubtitleScreenBlock> blocks,
                                      QWidget* host, QPointF boxOrigin) {
    blocks_ = std::move(blocks);
    update(std::move(frames), host, boxOrigin);
}

void SubtitlePreviewEditLayer::update(SubtitlePreviewFrames frames, QWidget* host, QPointF boxOrigin) {
    frames_ = std::move(frames);
    host_ = host;
    boxOrigin_ = boxOrigin;
    // An editor that still exists is reason enough to sync even when no cue is wanted, since that
    // is how it gets removed after the id was cleared.
    const bool wanted = editingCueID_.get && editingCueID_.get().has_value();
    // The editor is a widget of its own: it is moved after the redraw, not during it.
    if ((wanted || editor_) && !syncQueued_) {
        // Several redraws within one turn share a single sync. The timer has this layer as its
        // context, so it does not fire once the layer is destroyed.
        syncQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            syncQueued_ = false;
            syncEditor();
        });
    }
}

double SubtitlePreviewEditLayer::displayTime() const { return clock_.peekTime().value_or(clock_.time()); }

std::vector<SubtitlePreviewEditLayer::ClickTarget> SubtitlePreviewEditLayer::clickTargets() const {
    std::vector<ClickTarget> out;
    const double t = displayTime();
    for (const SubtitleScreenBlock& b : blocks_)
        if (SubtitleTimeSlicing::display(t, b.layers, false)) out.push_back({b.blockKey(), frames_.blockRect(b)});
    return out;
}

std::optional<std::string> SubtitlePreviewEditLayer::targetAt(QPointF p) const {
    const std::vector<ClickTarget> targets = clickTargets();
    // Later targets lie above earlier ones.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->rect.contains(p)) return it->key;
    return std::nullopt;
}

const SubtitleScreenBlock* SubtitlePreviewEditLayer::block(const std::string& key) const {
    for (const SubtitleScreenBlock& b : blocks_)
        if (b.blockKey() == key) return &b;
    return nullptr;
}

std::optional<platform::Uuid> SubtitlePreviewEditLayer::cueAt(const std::string& key, double y) const {
    const SubtitleScreenBlock* b = block(key);
    if (!b || b->tracks.empty()) return std::nullopt;
    // The height picks the track to try first and the others follow as a fallback. If rect() does
    // not split the block, the translation's top is the block's top, so a click inside tries the
    // translation first and takes the original when no translation is on screen.
    SubtitleTrack chosen = b->tracks.front();
    if (b->tracks.size() >= 2 && y >= frames_.rect(*b, SubtitleTrack::translation).top())
        chosen = SubtitleTrack::translation;
    std::vector<SubtitleTrack> order{chosen};
    for (SubtitleTrack t : b->tracks)
        if (t != chosen) order.push_back(t);
    const double t = displayTime();
    const EditSelection& selection = project_.selection();
    // Where cues overlap in time, a cue that is already the sole selection keeps the click. The
    // second click of a double click therefore stays on the cue chosen by the first.
    const bool oneCueSelected = selection.itemCount() == 1 && selection.subtitleCueIDs.size() == 1;
    for (SubtitleTrack track : order) {
        const std::vector<SubtitleCue> shown = shownCues(*b, track, t);
        if (shown.empty()) continue;
        if (oneCueSelected)
            for (const SubtitleCue& cue : shown)
                if (cue.id == *selection.subtitleCueIDs.begin()) return cue.id;
        return shown.back().id;
    }
    return std::nullopt;
}

bool SubtitlePreviewEditLayer::click(const std::string& key, double y, int clickCount) {
    const std::optional<platform::Uuid> cue = cueAt(key, y);
    if (!cue) return false;
    // Selection comes first and happens for single and double clicks alike.
    project_.selectSubtitleCues({*cue});
    if (clickCount >= 2) {
        // The clock offers a toggle here, so it is called only while playing; otherwise a double
        // click would start playback.
        if (clock_.isPlaying()) clock_.togglePlayback();
        if (editingCueID_.set) editingCueID_.set(*cue);
        QTimer::singleShot(0, this, &SubtitlePreviewEditLayer::syncEditor);
    }
    return true;
}

// Only the id is cleared here; the widget goes with the next syncEditor(). The search covers every
// track of every held block, and finding the cue once is enough to keep editing.
void SubtitlePreviewEditLayer::displayedTimeChanged() {
    if (!editingCueID_.get || !editingCueID_.set) return;
    const auto editing = editingCueID_.get();
    if (!editing) return;
    const double t = displayTime();
    for (const SubtitleScreenBlock& b : blocks_)
        for (SubtitleTrack track : b.tracks)
            for (const SubtitleCue& cue : shownCues(b, track, t))
                if (cue.id == *editing) return;
    editingCueID_.set(std::nullopt);
}

void SubtitlePreviewEditLayer::dismiss() {
    // The editor goes first, so its draft is written before the owner hears that editing ended.
    removeEditor();
    if (editingCueID_.get && editingCueID_.set && editingCueID_.get()) editingCueID_.set(std::nullopt);
}

SubtitleInlineEditor* SubtitlePreviewEditLayer::inlineEditor() const { return editor_.data(); }

// At least 220 wide, or as wide as the line, within the box less 16. In a box 640 wide, a line of
// 100 gives 220 and one of 300 gives 300; in a box of 200, the line of 100 gives 184. The limit
// itself never drops below 80.
double SubtitlePreviewEditLayer::editorWidth(QRectF line, QSizeF box) {
    const double most = std::max(box.width() - 16, 80.0);
    return std::min(most, std::max(line.width(), std::min(most, 220.0)));
}

QPointF SubtitlePreviewEditLayer::editorPlacement(QRectF line, QSizeF editorSize, QSizeF box) {
    // Until an editor has reported its size, a height of 96 is assumed so that the first placement
    // has something to work with.
    const QSizeF size = editorSize.height() > 1 ? editorSize : QSizeF(editorWidth(line, box), 96);
    const double below = line.bottom() + 14;
    double y = 0;
    // For a box 360 high and an editor 96 high, a line ending at 200 puts it at 214, since 214 +
    // 96 + 8 fits. A line from 310 to 340 leaves no room below, so it goes above at 310 - 14 - 96
    // = 200.
    if (below + size.height() + 8 <= box.height()) {
        y = below;
    } else if (const double above = line.top() - 14 - size.height(); above >= 8) {
        y = above;
    } else {
        // With room on neither side the editor may cover the line. In a box 150 high with the line
        // at 60 to 90, y is 150 - 96 - 8 = 46, and never less than 8.
        y = std::max(std::min(below, box.height() - size.height() - 8), 8.0);
    }
    // Centred on the line, then held 8 from both edges. If the editor is wider than the box
    // allows, the left margin wins.
    const double x = std::min(std::max(box.width() - size.width() - 8, 8.0),
                              std::max(line.center().x() - size.width() / 2, 8.0));
    return {x, y};
}

std::optional<QRectF> SubtitlePreviewEditLayer::editedLine(const platform::Uuid& cueID) const {
    const TimelineState& state = project_.state();
    if (!state.subtitle || !TimelineCues::subtitleCue(state, cueID)) return std::nullopt;
    const auto track = SubtitleTrackEditing::track(cueID, *state.subtitle,
                                                   state.subtitleCompanion.value_or(SubtitleCompanion{}));
    if (!track) return std::nullopt;
    // The block is found by track and not by cue, so the editor has a place even while the cue
    // itself is not on screen.
    const std::optional<SubtitleScreenBlock> b = PreviewSubtitleLayer::firstBlock(*track, blocks_);
    if (!b) return std::nullopt;
    return frames_.rect(*b, *track);
}

void SubtitlePreviewEditLayer::syncEditor() {
    const auto editing = editingCueID_.get ? editingCueID_.get() : std::nullopt;
    const std::optional<QRectF> line = editing && host_ ? editedLine(*editing) : std::nullopt;
    // A missing cue, track or block hides the editor; the id stays until the time moves on.
    if (!line) {
        removeEditor();
        return;
    }
    // An editor keeps its cue for life, so a different id needs a new one; removing the old one
    // also commits its text.
    if (editor_ && editor_->cueID() != *editing) removeEditor();
    if (editor_) {
        placeEditor(*line);
        return;
    }
    // The callback runs inside the editor's own finish(), so it only clears the id and queues the
    // sync that removes the widget.
    editor_ = new SubtitleInlineEditor(project_, *editing, [this] {
        if (editingCueID_.set) editingCueID_.set(std::nullopt);
        QTimer::singleShot(0, this, &SubtitlePreviewEditLayer::syncEditor);
    }, host_);
    // Installed before the editor is placed and shown, so that its first Resize is already seen
    // here.
    editor_->installEventFilter(this);
    placeEditor(*line);
    editor_->appear();
}

void SubtitlePreviewEditLayer::placeEditor(QRectF line) {
    const QSizeF box = frames_.boxSize;
    // The width is set first because wrapping can change the height. The new size reaches
    // editorSize_ through eventFilter(), and a change there queues another placement.
    editor_->setPanelWidth(static_cast<int>(std::round(editorWidth(line, box))));
    const QPointF at = boxOrigin_ + editorPlacement(line, editorSize_, box);
    editor_->move(static_cast<int>(std::round(at.x())), static_cast<int>(std::round(at.y())));
}

bool SubtitlePreviewEditLayer::eventFilter(QObject* watched, QEvent* event) {
    // The editor grows with its text: its new size places it anew. The event's type is asked
    // first: while the editor is being destroyed it still sends events, and naming it as an
    // editor then would cast an object that no longer is one.
    if (event->type() == QEvent::Resize && watched == editor_.data()) {
        const QSizeF size(editor_->size());
        // Placing resizes the editor and a resize queues a placement; ignoring an unchanged size
        // ends that circle.
        if (size != editorSize_ && (size.width() > 0 || size.height() > 0)) {
            editorSize_ = size;
            if (!syncQueued_) {
                syncQueued_ = true;
                QTimer::singleShot(0, this, [this] {
                    syncQueued_ = false;
                    syncEditor();
                });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void SubtitlePreviewEditLayer::removeEditor() {
    if (!editor_) return;
    SubtitleInlineEditor* editor = editor_;
    // Cleared before the steps below, because hiding commits the draft and anything that calls
    // back into this layer must find no editor. The filter is taken off for the same reason.
    editor_ = nullptr;
    editor->removeEventFilter(this);
    // Its going away writes the draft now; the widget goes once its events are done.
    InlineTextField::handKeysBack(*editor, host_);
    editor->hide();
    // Deletion waits for the event loop, as this can be reached while the editor is still handling
    // an event.
    editor->deleteLater();
}

}  // namespace tavlen
