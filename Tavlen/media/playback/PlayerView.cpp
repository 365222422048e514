#include "Tavlen/media/playback/PlayerView.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/looks/FilterGrade.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlen {

PlayerLayerView::PlayerLayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // While the player runs, the picture is repainted once for every new frame: the timer looks
    // when the next frame is due, at once when the player is re-pinned to another time, and a
    // repaint is asked only when the frame (or 60th of a second) changed.
    repaint_.setInterval(4);
    repaint_.setTimerType(Qt::PreciseTimer);
    connect(&repaint_, &QTimer::timeout, this, &PlayerLayerView::repaintIfNewFrame);
}

PlayerLayerView::~PlayerLayerView() { stopLooks(); }

void PlayerLayerView::startLooks(int ms) {
    repaint_.start(ms);
    if (player_) player_->pacedRepaints().setPacing(true);
}

void PlayerLayerView::stopLooks() {
    const bool was = repaint_.isActive();
    repaint_.stop();
    if (was && player_) player_->pacedRepaints().setPacing(false);
}

void PlayerLayerView::setPlayer(PreviewPlayer* player) {
    if (player_ == player) return;
    if (player_) {
        stopLooks();
        disconnect(player_, nullptr, this, nullptr);
    }
    player_ = player;
    if (player) {
        // A start or a jump puts the frames at a new phase: the next look comes at once.
        connect(player, &PreviewPlayer::rateChanged, this, [this](double r) {
            if (r > 0) startLooks(1);
            else stopLooks();
            update();
        });
        connect(player, &PreviewPlayer::seeked, this, [this] {
            if (repaint_.isActive()) repaint_.start(1);
            update();
        });
        connect(player, &PreviewPlayer::retimed, this, [this] {
            if (repaint_.isActive()) repaint_.start(1);
        });
        connect(player, &PreviewPlayer::itemChanged, this, qOverload<>(&QWidget::update));
        connect(player, &PreviewPlayer::frameReady, this, [this] { update(pictureArea()); });
        if (player->rate() > 0) startLooks(1);
    }
    update();
}

void PlayerLayerView::setContentFilters(std::vector<FilterStack::Entry> filters) {
    filters_ = std::move(filters);
    update();
}

void PlayerLayerView::setFilterStrengths(const std::vector<double>& strengths) {
    for (std::size_t i = 0; i < filters_.size() && i < strengths.size(); ++i) filters_[i].strength = strengths[i];
    update();
}

int PlayerLayerView::untilNextFrame(double time, double fps, double rate) {
    if (!(fps > 0) || !std::isfinite(fps)) fps = 60;
    if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(time)) return kLongestLook;
    const double slot = std::floor(time * fps + 1e-6);
    const double seconds = ((slot + 1 - 1e-6) / fps - time) / rate;
    if (!(seconds > 0)) return 1;
    return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 1.0, static_cast<double>(kLongestLook)));
}

void PlayerLayerView::repaintIfNewFrame() {
    if (!player_) return;
    const double fps = player_->frameRate() > 0 ? player_->frameRate() : 60;
    const double now = player_->currentTime();
    // Looking every few milliseconds woke the program a few hundred times a second for some
    // thirty new frames: the next look is when the next frame is due.
    repaint_.setInterval(untilNextFrame(now, fps, player_->rate()));
    const auto slot = static_cast<std::int64_t>(now * fps + 1e-6);
    // The playhead and the time that waited for this frame go into the same window flush.
    player_->pacedRepaints().frameDue();
    if (slot == paintedSlot_) return;
    paintedSlot_ = slot;
    update(pictureArea());
}

void PlayerLayerView::paintPicture(QPainter& painter, const QRectF& area) const {
    if (!player_ || area.isEmpty()) return;
    paintFrame(painter, area, player_->currentFrame());
}

void PlayerLayerView::paintShownPicture(QPainter& painter, const QRectF& area) {
    if (!player_ || area.isEmpty()) return;
    paintFrame(painter, area, takeShownPicture());
}

QImage PlayerLayerView::takeShownPicture() {
    if (!player_) return {};
    QImage frame = player_->currentFrame();
    // The player hands out the same shared picture until a new frame comes: its key tells them apart.
    if (!frame.isNull() && frame.cacheKey() != lastPaintedKey_) {
        lastPaintedKey_ = frame.cacheKey();
        ++paintedPictures_;
    }
    return frame;
}

void PlayerLayerView::paintFrame(QPainter& painter, const QRectF& area, QImage frame) const {
    if (frame.isNull()) return;
    if (filtersEnabled_ && !filters_.empty()) FilterGrade::apply(frame, FilterStack(filters_));
    // Fitted whole into the area, centred, keeping its aspect ratio.
    const QSizeF fitted = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.save();
    // A frame made at the shown size is copied as it is; only another size is smoothed.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool exact = std::abs(target.width() * dpr - frame.width()) < 0.5 && std::abs(target.height() * dpr - frame.height()) < 0.5;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    if (exact && dpr == 1 && painter.transform().type() <= QTransform::TxTranslate) {
        // On whole pixels the picture is a plain copy of its rows, not a fill span by span.
        painter.drawImage(QPoint(static_cast<int>(std::lround(target.left())), static_cast<int>(std::lround(target.top()))), frame);
    } else {
        painter.drawImage(target, frame);
    }
    painter.restore();
}

QImage PlayerLayerView::renderPicture(QSize size) const {
    if (size.isEmpty()) size = this->size();
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    paintPicture(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return canvas;
}

void PlayerLayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    paintShownPicture(p, QRectF(rect()));
}

void FilterStackAttachment::apply(const FilterStack& stack, PlayerLayerView& view) {
    if (stack == attached) return;
    if (stack.entries.empty()) {
        view.setContentFilters({});
    } else {
        if (!enabled) {
            enabled = true;
            view.setFiltersEnabled(true);
        }
        bool sameLooks = stack.entries.size() == attached.entries.size();
        for (std::size_t i = 0; sameLooks && i < stack.entries.size(); ++i)
            sameLooks = stack.entries[i].preset == attached.entries[i].preset;
        if (sameLooks) {
            std::vector<double> strengths;
            for (const auto& e : stack.entries) strengths.push_back(e.strength);
            view.setFilterStrengths(strengths);
        } else {
            view.setContentFilters(stack.entries);
        }
    }
    attached = stack;
}

namespace PlayerViewRepresentable {

PlayerLayerView* makeView(PreviewPlayer* player, QWidget* parent) {
    auto* view = new PlayerLayerView(parent);
    view->setPlayer(player);
    return view;
}

void updateView(PlayerLayerView& view, PreviewPlayer* player, const FilterStack& stack, FilterStackAttachment& coordinator) {
    PerfCounters::countUpdate("PlayerViewRepresentable");
    if (view.player() != player) view.setPlayer(player);
    coordinator.apply(stack, view);
}

}  // namespace PlayerViewRepresentable

}  // namespace tavlen
