#pragma once
// The playback clock of one preview: the only way to seek, play, pause, scrub and peek it.
// Given the project's audio engine, the engine is the master of time: it moves first on every
// seek, the picture is pinned to its position on the host clock, and a drift check re-pins the
// picture when the two part.
#include "Tavlen/media/playback/PacedPlayhead.h"
#include "Tavlen/media/playback/PreviewPlayer.h"
#include "platform/audio/PlaybackAudioSource.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PlayerClock : public QObject {
    Q_OBJECT
public:
    explicit PlayerClock(double observationInterval, QObject* parent = nullptr);
    ~PlayerClock() override;

    double time() const { return time_; }
    bool hasVideo() const { return hasVideo_; }
    bool isPlaying() const { return isPlaying_; }
    std::optional<double> peekTime() const { return peekTime_; }
    // A hover preview shows `t` while the playhead stays; the caller then scrubs to it.
    void setPeekTime(std::optional<double> t);

    PreviewPlayer& player() { return *player_; }
    double observationInterval() const { return interval_; }
    int driftCorrections() const { return driftCorrections_; }
    bool isScrubSeeking() const { return isScrubSeeking_; }
    std::optional<double> pendingScrubTarget() const { return pendingScrubTarget_; }
    platform::audio::PlaybackAudioSource* audioSource() const { return audioSource_; }

    void seek(double t, bool precise = true);
    void scrubSeek(double t);
    void pause();
    void togglePlayback();
    void play();
    void endPeek();
    void setItem(PreviewPlayer::Item item);
    void load(const std::filesystem::path& movie, bool autoplay);
    void unload();
    // The engine stays owned by its host; it must outlive its attachment.
    void attachAudioSource(platform::audio::PlaybackAudioSource* engine);
    void detachAudioSource();
    void tick(double t);

    // One observation of the picture's time (the periodic observer runs it every interval).
    void observe();
    void checkDrift(double videoTime);
    // The engine timer's step (every interval while an engine is attached).
    void engineTick();

    PacedPlayhead& whilePaused();
    PacedPlayhead& atRest();

    // Diagnostic notes go to the stall log; the shell hands in the writer.
    void setNoteWriter(std::function<void(const std::string&)> writer) { notes_ = std::move(writer); }
    // Seconds of system uptime, for the one-note-a-second limit (replaceable in tests).
    void setUptime(std::function<double()> uptime) { uptime_ = std::move(uptime); }

signals:
    void timeChanged(double time);
    void hasVideoChanged(bool hasVideo);
    void isPlayingChanged(bool playing);
    void peekTimeChanged(std::optional<double> peek);
    void placed(const PlayheadPlacement& placement);
    // Sent by the editor after it sent the playhead to the start; the clock never sends it.
    void wentToStart();

private:
    void setTime(double t);
    void setHasVideo(bool v);
    void setPeek(std::optional<double> p);
    bool ensureEngineRunning();
    void pinToEngine();
    void stopSoundAt(double end);
    void finishSoundTail();
    void note(const std::string& text);

    PreviewPlayer* player_;
    double interval_;
    double time_ = 0;
    bool hasVideo_ = false;
    bool isPlaying_ = false;
    std::optional<double> peekTime_;
    QTimer timeObserver_;
    QTimer audioTimer_;
    bool isScrubSeeking_ = false;
    std::optional<double> pendingScrubTarget_;
    platform::audio::PlaybackAudioSource* audioSource_ = nullptr;
    int driftTicks_ = 0;
    int driftCorrections_ = 0;
    // After the picture's end: the end at which the sound stops once its engine has rendered
    // `soundTail` past it (more than its position can run ahead of what it rendered).
    static constexpr double soundTail = 0.1;
    std::optional<double> soundEnd_;
    double lastDriftNote_ = 0;
    PacedPlayhead* whilePaused_ = nullptr;
    PacedPlayhead* atRest_ = nullptr;
    std::function<void(const std::string&)> notes_;
    std::function<double()> uptime_;
};

}  // namespace tavlen
