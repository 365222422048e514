#include "Tavlen/media/playback/PlayerView.h"

#include "Tavlen/media/PerfCounters.h"

#include <QPainter>

namespace tavlen {

PlayerLayerView::PlayerLayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // While the player runs, the picture follows it at the screen's usual rate.
    repaint_.setInterval(16);
    connect(&repaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void PlayerLayerView::setPlayer(PreviewPlayer* player) {
    if (player_ == player) return;
    if (player_) disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player) {
        connect(player, &PreviewPlayer::rateChanged, this, [this](double r) {
            if (r > 0) repaint_.start();
            else repaint_.stop();
            update();
        });
        connect(player, &PreviewPlayer::seeked, this, qOverload<>(&QWidget::update));
        connect(player, &PreviewPlayer::itemChanged, this, qOverload<>(&QWidget::update));
        if (player->rate() > 0) repaint_.start();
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

QImage PlayerLayerView::renderPicture(QSize size) const {
    if (size.isEmpty()) size = this->size();
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    if (!player_) return canvas;
    QImage frame = player_->currentFrame();
    if (frame.isNull()) return canvas;
    if (filtersEnabled_ && lookFilter_)
        for (const auto& f : filters_) lookFilter_(frame, f.preset, f.strength);
    // Fitted whole into the view, centred, keeping its aspect ratio.
    const QSize fitted = frame.size().scaled(size, Qt::KeepAspectRatio);
    const QRect target(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
    return canvas;
}

void PlayerLayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, renderPicture());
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
