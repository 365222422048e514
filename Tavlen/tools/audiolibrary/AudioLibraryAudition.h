#pragma once
// The one audition player of the library: plays an item's cached file, or streams its address
// when the cache has none, tells which item plays, how far and whether it waits for data, and
// lowers the project's preview audio by 12 dB while it plays.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::audio {
class AudioOutput;
class AudioStreamPlayer;
}  // namespace platform::audio

namespace tavlen {

class AudioLibraryCache;
class PreviewAudio;

class AudioLibraryAudition : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where cached item files are looked up; none: the shared cache.
        AudioLibraryCache* cache = nullptr;
        // The certificates to trust instead of the system's when streaming. Only tests set it.
        std::optional<std::filesystem::path> caFile;
        // The sound output; none: the default device (silent when there is none).
        std::function<std::unique_ptr<platform::audio::AudioOutput>()> makeOutput;
        // A connection or read of a stream that waits longer fails.
        std::chrono::milliseconds networkTimeout{20'000};
    };

    // -12 dB, the preview's level while an item plays.
    static constexpr float kDuckGain = 0.25118864f;
    static constexpr int kTickMilliseconds = 200;

    // Made on first use on the main thread, with the options of configureShared.
    static AudioLibraryAudition& shared();
    // Called at start-up, before the first use of the shared audition; false (and nothing
    // changes) once it exists.
    static bool configureShared(Options options);

    AudioLibraryAudition();
    explicit AudioLibraryAudition(Options options, QObject* parent = nullptr);
    // Stops the player and joins its threads; the hosts are left as they are.
    ~AudioLibraryAudition() override;

    // Stops the item when it is the one playing, else plays it.
    void toggle(const AudioLibraryItem& item, PreviewAudio* host);
    void play(const AudioLibraryItem& item, PreviewAudio* host);
    void stop(PreviewAudio* host);

    const std::optional<std::string>& playingID() const { return playingID_; }
    double progress() const { return progress_; }
    bool isBuffering() const { return isBuffering_; }
    // The reason of the last failed source, or empty (shown in the notice by the panel).
    const QString& failureReason() const { return failureReason_; }

signals:
    void playingIDChanged();
    void progressChanged();
    void isBufferingChanged();
    // The item's source could not be played: the audition has stopped and the preview is back.
    void failed(QString reason);

private:
    // A host as the audition keeps it: weakly when it is shared-owned, so a closed project's
    // host is never reached.
    struct HostRef {
        std::weak_ptr<PreviewAudio> owned;
        PreviewAudio* plain = nullptr;
        bool isShared = false;
        PreviewAudio* get() const;
        bool operator==(const HostRef& other) const { return get() == other.get(); }
    };
    static HostRef refer(PreviewAudio* host);

    void tearDown();
    void duck(const HostRef& host);
    void restore(const HostRef& host);
    void tick();
    void refreshBuffering();
    void ended(std::uint64_t generation);
    void sourceFailed(std::uint64_t generation, const std::string& reason);
    void setPlayingID(std::optional<std::string> id);
    void setProgress(double value);
    void setBuffering(bool value);

    Options options_;
    std::unique_ptr<platform::audio::AudioStreamPlayer> player_;
    QTimer ticks_;
    std::optional<std::string> playingID_;
    double progress_ = 0;
    bool isBuffering_ = false;
    QString failureReason_;
    AudioLibraryItem item_;  // the item of the last play
    // The host of the last play, lowered while its item plays.
    HostRef ducked_;
    // Counts players; a callback of an older one finds another number and does nothing.
    std::uint64_t generation_ = 0;
};

}  // namespace tavlen
