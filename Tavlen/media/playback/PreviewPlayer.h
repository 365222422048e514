#pragma once
// The picture side of the preview: a frame source of the composition (or of a movie file)
// and a position that runs on the host clock at the player's rate. The playback clock seeks
// it, and pins it to the audio engine's position by setting rate, item time and host time
// at once.
#include "Tavlen/media/playback/FramePacedRepaints.h"
#include "model/timeline/FilterClip.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {
class TimelineAudioEngine;
}

namespace tavlen {

class PreviewComposition;

class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    // The picture at a time of the item; a null image where there is none.
    using FrameSource = std::function<QImage(double seconds)>;
    struct Item {
        FrameSource frames;
        double duration = 0;
        // A loaded movie's own sound, played in step with the picture; none for a composition,
        // whose sound the timeline's engine plays.
        std::shared_ptr<platform::audio::TimelineAudioEngine> sound;
        // The picture's frame grid (frames a second); 0 when unknown. Views repaint once a frame.
        double frameRate = 0;
        // The preview build the frames come from, counting up: a newer build's frames follow
        // an older one's, never the other way round.
        std::uint64_t generation = 0;
        // The composition the frames are drawn from; none for a movie file.
        std::shared_ptr<const PreviewComposition> composition{};
    };
    using Looks = std::shared_ptr<const std::vector<FilterClip>>;

    explicit PreviewPlayer(QObject* parent = nullptr);
    ~PreviewPlayer() override;

    // A movie file's frames; none when it cannot be read.
    static std::optional<Item> movieItem(const std::filesystem::path& path);

    void replaceCurrentItem(std::optional<Item> item);
    bool hasItem() const { return item_.has_value(); }
    std::shared_ptr<const PreviewComposition> itemComposition() const {
        return item_ ? item_->composition : nullptr;
    }
    // The item's length in seconds; 0 without an item.
    double itemDuration() const { return item_ ? item_->duration : 0; }
    double frameRate() const { return item_ ? item_->frameRate : 0; }
    // The item's source tells that a frame it could not give at once has come in.
    void announceFrame() { emit frameReady(); }

    double rate() const { return rate_; }
    // The item time now: the pinned time advanced at the rate on the host clock, within the item.
    double currentTime() const;
    // An exact seek. The completion runs later on the main thread, like a player's.
    void seek(double seconds, std::function<void(bool finished)> completion = {});
    // Runs at `rate` so that the item is at `itemTime` when the host clock reads `hostSeconds`.
    void setRate(double rate, double itemTime, double hostSeconds);
    void play();
    void pause();

    float volume() const { return volume_; }
    void setVolume(float v);
    bool automaticallyWaitsToMinimizeStalling() const { return waitsToMinimizeStalling_; }
    void setAutomaticallyWaitsToMinimizeStalling(bool on) { waitsToMinimizeStalling_ = on; }

    // The size in device pixels at which views show the picture now, so that sources can
    // make frames of that size; empty while no view shows it.
    QSize shownSize() const { return shownSize_; }
    void setShownSize(QSize size) {
        if (size == shownSize_) return;
        shownSize_ = size;
        emit shownSizeChanged(size);
    }

    // The look clips in force on the timeline (visible ones, in stacking order), for frame
    // sources that grade their pictures; an equal list changes nothing.
    const Looks& looks() const { return looks_; }
    void setLooks(std::vector<FilterClip> looks);

    // The picture at a time. Until a new item has a picture of its own, the last picture
    // shown stays (no black flash while a rebuilt preview makes its first frame); an item of
    // an older build than the picture last shown shows that picture.
    QImage frameAt(double seconds) const;
    QImage currentFrame() const { return frameAt(currentTime()); }
    // The build of the picture frameAt gave last.
    std::uint64_t shownGeneration() const { return shownGeneration_; }

    // Redraws that follow the clock, held for the frame being shown while the picture plays.
    FramePacedRepaints& pacedRepaints() { return pacedRepaints_; }

    // Monotonic seconds: the host clock that pinning refers to.
    static double hostSeconds();

signals:
    void rateChanged(double rate);
    // Playing reached the item's end: sent just before the player pauses there by itself.
    void playedToEnd(double end);
    void seeked(double seconds);
    // A running item was pinned to another time at the same rate (a jump while playing, the
    // clock re-pinned to the sound): its frames fall due at a new phase.
    void retimed();
    void itemChanged();
    void frameReady();
    void shownSizeChanged(QSize size);
    void looksChanged();

private:
    void setRateValue(double r);
    void followWithSound();
    // Arms the timer for the moment a playing item reaches its end.
    void watchForEnd();
    void reachEnd();

    std::optional<Item> item_;
    double rate_ = 0;
    double anchorTime_ = 0;
    double anchorHost_ = 0;
    float volume_ = 1;
    bool waitsToMinimizeStalling_ = true;
    QSize shownSize_;
    Looks looks_;
    mutable QImage lastShown_;
    mutable std::uint64_t shownGeneration_ = 0;
    QTimer endTimer_;
    FramePacedRepaints pacedRepaints_;
};

}  // namespace tavlen
