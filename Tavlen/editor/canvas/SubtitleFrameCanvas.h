#pragma once
// The drag box over the selected cue's subtitles on the preview: moving it moves the track's
// subtitles, a side handle changes their line width, a corner handle scales their font. Each
// step is a live edit from the state at the drag's start; the gesture is one undo step and
// asks for no preview rebuild. In a two-track block the other track is pinned where it was,
// so after the drag the two tracks stand as blocks of their own.
#include "Tavlen/editor/canvas/ResizableFrameBox.h"
#include "Tavlen/editor/canvas/SubtitlePreviewFrames.h"
#include "model/timeline/SubtitleScreenBlock.h"

#include <functional>
#include <optional>

namespace tavlen {

class VideoEditProject;

class SubtitleFrameCanvas {
public:
    struct DragStart {
        QRectF rect;
        SubtitleLayout layout;
        std::optional<SubtitleLayout> pinned;
    };

    explicit SubtitleFrameCanvas(VideoEditProject& project);

    // Refreshes what the box shows; a running drag keeps its start.
    void setContext(SubtitlePreviewFrames frames, SubtitleScreenBlock block, SubtitleTrack track,
                    std::function<void()> onDoubleClick);

    // One drag step with the proposed rectangle (box points).
    void dragChanged(const QRectF& proposed);
    void dragEnded();
    // The canvas goes away in the middle of a drag (the selection changed, the cue left the
    // screen, the preview closed): the drag ends where it is, as one undo step, so no live
    // edit stays open for a later gesture to build on.
    void cutOff();
    // A click on the box: a double click runs the double-click action, a single one nothing.
    void tapped(int clickCount);

    ResizableFrameBox& box() { return box_; }
    const ResizableFrameBox& box() const { return box_; }
    const std::optional<DragStart>& dragStart() const { return dragStart_; }
    SubtitleTrack track() const { return track_; }

private:
    VideoEditProject& project_;
    SubtitlePreviewFrames frames_;
    SubtitleScreenBlock block_;
    SubtitleTrack track_ = SubtitleTrack::original;
    std::function<void()> onDoubleClick_;
    std::optional<DragStart> dragStart_;
    ResizableFrameBox box_;
};

}  // namespace tavlen
