/*
 * Queues didLoad for the main thread; an announcer destroyed first emits nothing.
 */
#include "Tavlen/media/read/MediaLoadAnnouncer.h"

#include "Tavlen/media/read/MainThread.h"

namespace tavlen {

void MediaLoadAnnouncer::post(const QString& file) {
    MainThread::post(this, [this, file] { emit didLoad(file); });
}

}  // namespace tavlen
