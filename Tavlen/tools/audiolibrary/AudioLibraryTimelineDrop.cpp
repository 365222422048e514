/*
 * Forwards the timeline's drag events to a drop delegate built anew for each event, so a changed
 * layout takes effect at once. The cache pointer is the sole member kept here; whatever must last
 * between events cannot live in the delegate object.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryTimelineDrop.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDropDelegate.h"

namespace tavlen {

bool AudioLibraryTimelineDrop::isDragActive() const { return AudioLibraryDrag::current().has_value(); }

void AudioLibraryTimelineDrop::entered(const Layout& layout, QPointF at) {
    AudioLibraryDropDelegate::from(layout, cache_).entered(at);
}

Qt::DropAction AudioLibraryTimelineDrop::updated(const Layout& layout, QPointF at) {
    return AudioLibraryDropDelegate::from(layout, cache_).updated(at);
}

void AudioLibraryTimelineDrop::exited(const Layout& layout) { AudioLibraryDropDelegate::from(layout, cache_).exited(); }

bool AudioLibraryTimelineDrop::performDrop(const Layout& layout, QPointF at) {
    return AudioLibraryDropDelegate::from(layout, cache_).performDrop(at);
}

}  // namespace tavlen
