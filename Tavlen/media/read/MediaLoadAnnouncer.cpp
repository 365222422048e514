#include "Tavlen/media/MediaLoadAnnouncer.h"

#include "Tavlen/media/MainThread.h"

namespace tavlen {

void MediaLoadAnnouncer::post(const QString& file) {
    MainThread::post(this, [this, file] { emit didLoad(file); });
}

}  // namespace tavlen
