/*
 * Declares a QObject that holds the state of one audition: an optional item id, a progress value
 * and a buffering flag, read through plain getters. Each has its own change signal without
 * arguments, so a listener reads the new value back from the getter.
 */
#pragma once
// Stand-in until the audition player lands: which library item is being listened to.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace tavlen {

class PreviewAudio;

class AudioLibraryAudition : public QObject {
    Q_OBJECT
public:
    static AudioLibraryAudition& shared();
    void toggle(const AudioLibraryItem& item, PreviewAudio* host);
    void play(const AudioLibraryItem& item, PreviewAudio* host);
    void stop(PreviewAudio* host);
    const std::optional<std::string>& playingID() const { return playingID_; }
    double progress() const { return progress_; }
    bool isBuffering() const { return isBuffering_; }

signals:
    void playingIDChanged();
    void progressChanged();
    void isBufferingChanged();
    void failed(QString reason);

private:
    // No value means no id is set, which is distinct from an id that is an empty string.
    std::optional<std::string> playingID_;
    double progress_ = 0;
    bool isBuffering_ = false;
};

}  // namespace tavlen
