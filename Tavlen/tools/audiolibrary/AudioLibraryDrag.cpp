/*
 * Carries a library item through a drag and turns it into an audio clip. startDrag() fills the
 * process-wide slot before the drag runs, since a drop target reads the item from there. addClip()
 * only fills in the clip's fields; where it lands is left to TimelineState.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"

#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<AudioLibraryItem>& AudioLibraryDrag::current() {
    static std::optional<AudioLibraryItem> item;
    return item;
}

void AudioLibraryDrag::startDrag(QWidget* source, const AudioLibraryItem& item) {
    // Set even when there is no source widget. The end of the drag doesn't empty the slot here; a
    // drop does, or the next drag overwrites it.
    current() = item;
    if (!source) return;
    auto* data = new QMimeData;
    data->setData(itemType, QByteArray::fromStdString(item.id));
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Blocks until the drag ends, while events go on being handled.
    drag->exec(Qt::CopyAction);
}

double AudioLibraryDrag::volume(double gainDB) {
    if (gainDB == 0 || !std::isfinite(gainDB)) return 1;
    if (gainDB <= -60) return 0;
    // -6 dB gives about 0.5, and +12 dB is first held to the clip maximum and gives 2. The outer
    // limit removes any rounding above 2.
    return std::min(std::pow(10.0, std::min(gainDB, EditClip::maximumVolumeDecibels) / 20), 2.0);
}

void AudioLibraryDrag::addClip(TimelineState& state, const std::filesystem::path& url, const std::string& itemID,
                               double duration, double start, double gainDB, std::optional<int> laneIndex,
                               std::optional<int> insertAt) {
    // Every other field keeps the clip's default (no fades, links, transition, placement,
    // crop, animation, markers, curve, scene, upscale or media facts).
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(url);
    clip.isAudioOnly = true;
    clip.sourceStart = 0;
    clip.sourceDuration = duration;
    clip.speed = 1;
    clip.timelineStart = start;
    clip.volume = volume(gainDB);
    clip.audioAssetDuration = duration;
    // The drop passes the item's key() here, the same key that AudioLibraryCredits::isUsed() looks
    // for.
    clip.remoteKey = itemID;
    state.landLibraryClip(std::move(clip), laneIndex, insertAt);
}

}  // namespace tavlen
