#pragma once
// The compare window's picture area: the original and the upscaled frame of a compare playback
// drawn into one rectangle, the original cut by a clip at the wipe line (or side by side, two
// panes showing the same part of each picture), zoomed to Fit, 100% or 200% and panned. It
// never starts, stops or seeks the playback. Main thread only.
#include "Tavlen/cloud/upscale/ui/CompareStageGeometry.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace tavlen {

class UpscaleComparePlayback;

class UpscaleCompareStageView : public QWidget {
    Q_OBJECT
public:
    explicit UpscaleCompareStageView(UpscaleComparePlayback& playback, QWidget* parent = nullptr);

    UpscaleCompareMode mode() const { return mode_; }
    UpscaleCompareZoom zoom() const { return zoom_; }
    double wipe() const { return wipe_; }
    QSizeF videoSize() const { return videoSize_; }
    QPointF pan() const { return pan_; }

    void setMode(UpscaleCompareMode mode);
    // A new zoom starts unpanned.
    void setZoom(UpscaleCompareZoom zoom);
    // A share that differs by no more than 0.0001 leaves the line where it is.
    void setWipe(double share);
    void setVideoSize(QSizeF size);
    // Told the new share whenever the user moves the wipe.
    std::function<void(double)> onWipe;

    // Where everything is for the current size.
    UpscaleCompareStageLayout currentLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void moveWipe(double x);

    UpscaleComparePlayback& playback_;
    UpscaleCompareMode mode_ = UpscaleCompareMode::wipe;
    UpscaleCompareZoom zoom_ = UpscaleCompareZoom::fit;
    double wipe_ = 0.5;
    QSizeF videoSize_{1920, 1080};
    QPointF pan_{0, 0};
};

}  // namespace tavlen
