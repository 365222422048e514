/*
 * Keeps the playhead as an anchor, an item time paired with a host clock reading, and derives the
 * current position from it and the rate instead of counting ticks. Playing, pausing, seeking and
 * pinning each set a new anchor, then re-arm the end timer, which depends on position and rate. A
 * movie's sound gets the same changes. Pictures come from the item's frame source, with the last
 * good one kept as a fallback.
 */
#include "Tavlen/media/playback/PreviewPlayer.h"

#include "Tavlen/media/read/MainThread.h"
#include "platform/audio/TimelineAudioEngine.h"
#include "platform/media/VideoFrameReader.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavlen {

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent) {
    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, &PreviewPlayer::reachEnd);
}
PreviewPlayer::~PreviewPlayer() = default;

double PreviewPlayer::hostSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The frame lambda shares ownership of the reader, so the file stays readable for as long as a
// copy of the item exists. A failure to open the audio output costs only the sound; other standard
// exceptions give no item.
std::optional<PreviewPlayer::Item> PreviewPlayer::movieItem(const std::filesystem::path& path) {
    try {
        auto reader = std::make_shared<platform::media::VideoFrameReader>(path);
        const double duration = reader->duration();
        Item item{[reader](double t) { return reader->frameAt(t); }, duration, nullptr};
        namespace pa = platform::audio;
        pa::AudioEngineConfig sound;
        pa::AudioEngineConfig::Track track;
        track.name = "movie";
        pa::AudioEngineConfig::Segment whole;
        whole.url = path;
        whole.end = duration;
        track.segments.push_back(whole);
        sound.tracks.push_back(track);
        sound.duration = duration;
        item.sound = std::make_shared<pa::TimelineAudioEngine>(sound, pa::TimelineAudioEngine::Mode::realtime);
        try {
            item.sound->start();
        } catch (const pa::AudioOutputError&) {
            item.sound.reset();  // the picture plays on without sound
        }
        return item;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PreviewPlayer::replaceCurrentItem(std::optional<Item> item) {
    if (item_ && item_->sound) item_->sound->stop();
    // Nothing to show: the next picture starts afresh.
    if (!item) {
        lastShown_ = {};
        // Generation 0 lets an item of any build supply the next picture in frameAt.
        shownGeneration_ = 0;
    }
    item_ = std::move(item);
    if (item_ && item_->sound) item_->sound->setDuckGain(volume_);
    // The rate is left alone, so with a positive rate the new item's position runs on from 0.
    anchorTime_ = 0;
    anchorHost_ = hostSeconds();
    watchForEnd();
    emit itemChanged();
}

void PreviewPlayer::watchForEnd() {
    if (!(rate_ > 0) || !item_ || !(item_->duration > 0)) {
        endTimer_.stop();
        return;
    }
    const double left = (item_->duration - currentTime()) / rate_;
    // Rounded up so that the timer does not aim before the end: 6 seconds left at rate 2 gives
    // 3000 ms, and 2.0004 seconds left at rate 1 gives 2001 ms.
    endTimer_.start(std::max(0, static_cast<int>(std::ceil(left * 1000))));
}

// Like a platform player whose item ends, the player pauses at the end by itself; the clock
// hears of it first, so that it can stop the sound and leave the playhead there.
void PreviewPlayer::reachEnd() {
    if (!(rate_ > 0) || !item_ || !(item_->duration > 0)) return;
    const double end = item_->duration;
    // The tolerance absorbs floating-point error, which could otherwise re-arm the timer at the
    // very end.
    if (currentTime() < end - 1e-6) {
        watchForEnd();  // pinned back meanwhile
        return;
    }
    emit playedToEnd(end);
    anchorTime_ = end;
    anchorHost_ = hostSeconds();
    setRateValue(0);
    followWithSound();
}

double PreviewPlayer::currentTime() const {
    double t = anchorTime_;
    // Anchored at item time 5 and host time 100 with rate 1, host time 102 gives 7. Without a
    // known duration only the lower bound of 0 applies.
    if (rate_ != 0) t += rate_ * (hostSeconds() - anchorHost_);
    t = std::max(t, 0.0);
    if (item_ && item_->duration > 0) t = std::min(t, item_->duration);
    return t;
}

void PreviewPlayer::setVolume(float v) {
    volume_ = v;
    if (item_ && item_->sound) item_->sound->setDuckGain(v);
}

// A movie's sound starts, stops and jumps with the picture.
void PreviewPlayer::followWithSound() {
    if (!item_ || !item_->sound) return;
    if (rate_ > 0) item_->sound->play(currentTime());
    else item_->sound->pause();
}

void PreviewPlayer::setRateValue(double r) {
    if (r == rate_) return;
    rate_ = r;
    emit rateChanged(r);
}

void PreviewPlayer::seek(double seconds, std::function<void(bool)> completion) {
    anchorTime_ = std::max(seconds, 0.0);
    anchorHost_ = hostSeconds();
    if (item_ && item_->sound) item_->sound->seek(anchorTime_);
    watchForEnd();
    emit seeked(anchorTime_);
    if (completion) {
        // The completion is queued when an application exists, and is dropped if the player has
        // gone by then.
        QPointer<PreviewPlayer> self(this);
        MainThread::post(this, [self, completion = std::move(completion)] {
            if (self) completion(true);
        });
    }
}

void PreviewPlayer::setRate(double rate, double itemTime, double host) {
    // The anchor is set before the rate, so that slots of rateChanged already read the new
    // position.
    anchorTime_ = std::max(itemTime, 0.0);
    anchorHost_ = host;
    const bool sameRate = rate == rate_;
    setRateValue(rate);
    watchForEnd();
    followWithSound();
    if (sameRate && rate > 0) emit retimed();
}

void PreviewPlayer::play() {
    // Read before the rate changes, since the time elapsed since the anchor counts at the old
    // rate.
    const double now = currentTime();
    anchorTime_ = now;
    anchorHost_ = hostSeconds();
    setRateValue(1);
    watchForEnd();
    followWithSound();
}

void PreviewPlayer::pause() {
    const double now = currentTime();
    anchorTime_ = now;
    anchorHost_ = hostSeconds();
    setRateValue(0);
    watchForEnd();
    followWithSound();
}

void PreviewPlayer::setLooks(std::vector<FilterClip> looks) {
    // Null and an empty list count as equal, so clearing looks twice emits nothing.
    if (looks.empty() ? !looks_ || looks_->empty() : looks_ && *looks_ == looks) return;
    looks_ = looks.empty() ? nullptr : std::make_shared<const std::vector<FilterClip>>(std::move(looks));
    emit looksChanged();
}

QImage PreviewPlayer::frameAt(double seconds) const {
    if (!item_ || !item_->frames) return {};
    // With build 4 on screen, an item of build 3 is not even asked for a frame.
    if (item_->generation < shownGeneration_) return lastShown_;
    QImage image = item_->frames(seconds);
    if (image.isNull()) return lastShown_;
    lastShown_ = image;
    shownGeneration_ = item_->generation;
    return image;
}

}  // namespace tavlen
