#pragma once
// The audio library's answer to the timeline's hand-off of library drags: each event builds
// the drop delegate from the view's layout of that moment and forwards to it.
#include "Tavlen/editor/timelineview/TimelineLibraryDrop.h"

namespace tavlen {

class AudioLibraryCache;

class AudioLibraryTimelineDrop final : public TimelineLibraryDrop {
public:
    // Item files come from `cache` (it outlives this), or from the shared cache without one.
    explicit AudioLibraryTimelineDrop(AudioLibraryCache* cache = nullptr) : cache_(cache) {}

    bool isDragActive() const override;
    void entered(const Layout& layout, QPointF at) override;
    Qt::DropAction updated(const Layout& layout, QPointF at) override;
    void exited(const Layout& layout) override;
    bool performDrop(const Layout& layout, QPointF at) override;

private:
    AudioLibraryCache* cache_;
};

}  // namespace tavlen
