#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"

namespace tavlen {

AudioLibraryAudition& AudioLibraryAudition::shared() {
    static AudioLibraryAudition audition;
    return audition;
}

void AudioLibraryAudition::toggle(const AudioLibraryItem& item, PreviewAudio* host) {
    if (playingID_ == item.id) stop(host);
    else play(item, host);
}

void AudioLibraryAudition::play(const AudioLibraryItem& item, PreviewAudio*) {
    playingID_ = item.id;
    progress_ = 0;
    emit playingIDChanged();
    emit progressChanged();
}

void AudioLibraryAudition::stop(PreviewAudio*) {
    if (!playingID_) return;
    playingID_.reset();
    progress_ = 0;
    emit playingIDChanged();
    emit progressChanged();
}

}  // namespace tavlen
