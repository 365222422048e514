#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"

#include "model/timeline/TimelineState.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include <cmath>

namespace tavlen {

std::optional<AudioLibraryItem>& AudioLibraryDrag::current() {
    static std::optional<AudioLibraryItem> slot;
    return slot;
}

void AudioLibraryDrag::startDrag(QWidget* source, const AudioLibraryItem& item) {
    current() = item;
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setData(itemType, QByteArray::fromStdString(item.id));
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

double AudioLibraryDrag::volume(double gainDB) { return std::pow(10.0, gainDB / 20.0); }

void AudioLibraryDrag::addClip(TimelineState& state, const std::filesystem::path& url, const std::string& itemID,
                               double duration, double start, double gainDB, std::optional<int>, std::optional<int>) {
    EditClip clip;
    clip.sourceURL = url.string();
    clip.isAudioOnly = true;
    clip.sourceDuration = duration;
    clip.timelineStart = std::max(0.0, start);
    clip.volume = volume(gainDB);
    clip.remoteKey = itemID;
    state.placeInFreeLane(std::move(clip), true);
}

}  // namespace tavlen
