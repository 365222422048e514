#pragma once
// The preview player's picture in the view tree: the player's frame at its current time,
// fitted into the view on black, with the project's colour looks applied on top.
#include "model/timeline/FilterStack.h"
#include "Tavlen/media/playback/PreviewPlayer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace tavlen {

class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(QWidget* parent = nullptr);
    ~PlayerLayerView() override;

    PreviewPlayer* player() const { return player_; }
    void setPlayer(PreviewPlayer* player);

    // The looks drawn over the picture; an empty list draws the picture as it is.
    const std::vector<FilterStack::Entry>& contentFilters() const { return filters_; }
    void setContentFilters(std::vector<FilterStack::Entry> filters);
    void setFilterStrengths(const std::vector<double>& strengths);
    bool filtersEnabled() const { return filtersEnabled_; }
    void setFiltersEnabled(bool on) { filtersEnabled_ = on; }

    // What the view shows now, at `size` (the view's own size when empty).
    QImage renderPicture(QSize size = {}) const;
    // Draws the current picture, looks applied, fitted whole and centred into `area`; draws
    // nothing where there is no picture (the caller paints the background).
    void paintPicture(QPainter& painter, const QRectF& area) const;

    // The pictures painted on screen since the last reset: a repaint of the same picture is
    // not counted again, pictures made only for renderPicture are not counted at all.
    std::int64_t paintedPictures() const { return paintedPictures_; }
    void resetPaintedPictures() { paintedPictures_ = 0; }

    // Milliseconds from item time `time` until the next frame (`fps` frames a second, 60 when
    // none) at `rate`: when the running picture next needs a look, 1 to kLongestLook. A look
    // per frame is enough: a re-pinned player says so and is looked at again at once.
    static int untilNextFrame(double time, double fps, double rate);
    static constexpr int kLongestLook = 100;
    int lookInterval() const { return repaint_.interval(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The part of the view a new picture changes, repainted for each frame; the whole view
    // here, the stage where a subclass draws the picture into part of itself.
    virtual QRect pictureArea() const { return rect(); }
    // paintPicture for the view's own paint event, counting the picture when it is a new one.
    void paintShownPicture(QPainter& painter, const QRectF& area);
    // The picture paintShownPicture would draw, counted the same way; null without a player.
    QImage takeShownPicture();
    // Draws `frame` as paintPicture does (looks applied, fitted and centred into `area`).
    void paintFrame(QPainter& painter, const QRectF& area, QImage frame) const;
    // Whether paintFrame draws looks over the picture.
    bool gradesPictures() const { return filtersEnabled_ && !filters_.empty(); }

private:
    QPointer<PreviewPlayer> player_;
    std::vector<FilterStack::Entry> filters_;
    bool filtersEnabled_ = false;
    QTimer repaint_;
    // The frame (or, without a frame grid, the 60th of a second) last asked to be repainted.
    std::int64_t paintedSlot_ = -1;
    std::int64_t paintedPictures_ = 0;
    qint64 lastPaintedKey_ = 0;
    void repaintIfNewFrame();
    // The per-frame looks run (or stop): the player's clock-following redraws are held for
    // them while they run.
    void startLooks(int ms);
    void stopLooks();
};

// The view's coordinator: the stack last applied and whether the view's filters are on.
class FilterStackAttachment {
public:
    FilterStack attached;
    bool enabled = false;

    void apply(const FilterStack& stack, PlayerLayerView& view);
};

// The adaptor between the project's description (player and looks) and the view.
namespace PlayerViewRepresentable {
PlayerLayerView* makeView(PreviewPlayer* player, QWidget* parent = nullptr);
void updateView(PlayerLayerView& view, PreviewPlayer* player, const FilterStack& stack, FilterStackAttachment& coordinator);
}  // namespace PlayerViewRepresentable

}  // namespace tavlen
