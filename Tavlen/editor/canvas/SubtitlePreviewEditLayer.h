#pragma once
// The shown subtitle lines made clickable, in the preview subtitle layer's box: one click target
// per shown block, a click selects the cue under the pointer, a double click pauses playback and
// opens the inline editor beside the line. The editor follows its line and closes by itself
// when the line leaves the screen. The preview subtitle layer creates this layer while
// subtitles show and owns the id of the edited cue; this layer changes only the selection, the
// playback state and that id.
#include "Tavlen/editor/canvas/SubtitlePreviewFrames.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "platform/system/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavlen {

class PlayerClock;
class SubtitleInlineEditor;
class VideoEditProject;

// The id of the cue being edited on the preview, read and written through its owner.
struct SubtitleEditingCueBinding {
    std::function<std::optional<platform::Uuid>()> get;
    std::function<void(std::optional<platform::Uuid>)> set;
};

class SubtitlePreviewEditLayer : public QObject {
    Q_OBJECT
public:
    // The clickable area of one block, in box points, named by its block key.
    struct ClickTarget {
        std::string key;
        QRectF rect;
    };

    SubtitlePreviewEditLayer(VideoEditProject& project, PlayerClock& clock, SubtitlePreviewFrames frames,
                             std::vector<SubtitleScreenBlock> blocks, SubtitleEditingCueBinding editingCueID,
                             QObject* parent = nullptr);
    // Takes the editor with it, which writes what was typed; the id is left to its owner.
    ~SubtitlePreviewEditLayer() override;

    // The placement and the blocks of the latest redraw; `host` and `boxOrigin` say where the box
    // lies, for the editor widget. The editor follows on the next turn of the event loop.
    void update(SubtitlePreviewFrames frames, std::vector<SubtitleScreenBlock> blocks, QWidget* host,
                QPointF boxOrigin);
    // The same with the blocks it holds.
    void update(SubtitlePreviewFrames frames, QWidget* host, QPointF boxOrigin);
    const SubtitlePreviewFrames& frames() const { return frames_; }
    const std::vector<SubtitleScreenBlock>& blocks() const { return blocks_; }

    // The peek time while the timeline is hovered, else the playback time.
    double displayTime() const;

    // One target per block that shows something now, in block order.
    std::vector<ClickTarget> clickTargets() const;
    // The key of the topmost target under `p` (box points).
    std::optional<std::string> targetAt(QPointF p) const;
    // The cue of the block named `key` that a click at height `y` (box points) takes.
    std::optional<platform::Uuid> cueAt(const std::string& key, double y) const;
    // A click of `clickCount` on the block named `key` at height `y`: selects the cue there; a
    // double click also pauses playback and opens its editor. False when no cue is there.
    bool click(const std::string& key, double y, int clickCount);

    // Clears the edited cue once no shown block has it at the displayed time.
    void displayedTimeChanged();
    // The layer goes because nothing shows any more: the editor closes with it.
    void dismiss();

    SubtitleInlineEditor* inlineEditor() const;
    // The last laid-out size of an editor of this layer; zero until one has been shown.
    QSizeF editorSize() const { return editorSize_; }
    // The editor's width for a line that takes `line` in a box of `box` (points).
    static double editorWidth(QRectF line, QSizeF box);
    // The editor's top-left corner: under the line, else above it, kept inside the box.
    static QPointF editorPlacement(QRectF line, QSizeF editorSize, QSizeF box);
    // Opens, moves or hides the editor of the edited cue.
    void syncEditor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const SubtitleScreenBlock* block(const std::string& key) const;
    // Where the edited cue's lines lie, while its cue, track and a block showing that track exist.
    std::optional<QRectF> editedLine(const platform::Uuid& cueID) const;
    void placeEditor(QRectF line);
    void removeEditor();

    VideoEditProject& project_;
    PlayerClock& clock_;
    SubtitlePreviewFrames frames_;
    std::vector<SubtitleScreenBlock> blocks_;
    SubtitleEditingCueBinding editingCueID_;
    QSizeF editorSize_;
    QPointer<QWidget> host_;
    QPointF boxOrigin_;
    QPointer<SubtitleInlineEditor> editor_;
    bool syncQueued_ = false;
};

}  // namespace tavlen
