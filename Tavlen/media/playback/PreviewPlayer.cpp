#include "Tavlen/media/playback/PreviewPlayer.h"

#include "Tavlen/media/MainThread.h"
#include "platform/media/VideoFrameReader.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tavlen {

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent) {}
PreviewPlayer::~PreviewPlayer() = default;

double PreviewPlayer::hostSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<PreviewPlayer::Item> PreviewPlayer::movieItem(const std::filesystem::path& path) {
    try {
        auto reader = std::make_shared<platform::media::VideoFrameReader>(path);
        const double duration = reader->duration();
        return Item{[reader](double t) { return reader->frameAt(t); }, duration};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PreviewPlayer::replaceCurrentItem(std::optional<Item> item) {
    item_ = std::move(item);
    anchorTime_ = 0;
    anchorHost_ = hostSeconds();
    emit itemChanged();
}

double PreviewPlayer::currentTime() const {
    double t = anchorTime_;
    if (rate_ != 0) t += rate_ * (hostSeconds() - anchorHost_);
    t = std::max(t, 0.0);
    if (item_ && item_->duration > 0) t = std::min(t, item_->duration);
    return t;
}

void PreviewPlayer::setRateValue(double r) {
    if (r == rate_) return;
    rate_ = r;
    emit rateChanged(r);
}

void PreviewPlayer::seek(double seconds, std::function<void(bool)> completion) {
    anchorTime_ = std::max(seconds, 0.0);
    anchorHost_ = hostSeconds();
    emit seeked(anchorTime_);
    if (completion) {
        QPointer<PreviewPlayer> self(this);
        MainThread::post(this, [self, completion = std::move(completion)] {
            if (self) completion(true);
        });
    }
}

void PreviewPlayer::setRate(double rate, double itemTime, double host) {
    anchorTime_ = std::max(itemTime, 0.0);
    anchorHost_ = host;
    setRateValue(rate);
}

void PreviewPlayer::play() {
    const double now = currentTime();
    anchorTime_ = now;
    anchorHost_ = hostSeconds();
    setRateValue(1);
}

void PreviewPlayer::pause() {
    const double now = currentTime();
    anchorTime_ = now;
    anchorHost_ = hostSeconds();
    setRateValue(0);
}

QImage PreviewPlayer::frameAt(double seconds) const {
    if (!item_ || !item_->frames) return {};
    return item_->frames(seconds);
}

}  // namespace tavlen
