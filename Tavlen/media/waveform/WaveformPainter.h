#pragma once
// Draws a clip's waveform: a filled envelope per lane, one column per device pixel, scaled by
// the clip's gain at each moment and shaped by a power curve; columns past full scale are
// marked in red. Zoomed in below 64 frames per column it draws from raw detail tiles.
#include "model/timeline/EditClip.h"
#include "Tavlen/media/waveform/WaveformPeaks.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <optional>
#include <vector>

class QPainter;

namespace tavlen {

class WaveformDetailCache;

struct WaveformPainter {
    struct Column {
        double x = 0;
        float low = 0, high = 0;
        double gain = 1;
    };

    EditClip clip;
    double pps = 100;
    double trackGain = 1;
    WaveformPeaks peaks;
    double pixel = 1;  // points per column: 1 / max(device pixel ratio, 1)
    QColor normalColor = classicColor();
    WaveformDetailCache* detail = nullptr;  // the shared cache when null

    static QColor classicColor() { return QColor::fromRgbF(1, 1, 1, 0.72f); }
    static QColor clipColor() { return QColor::fromRgbF(1.0f, 0.27f, 0.23f, 1.0f); }

    // `exposed` is the part being redrawn.
    void draw(QPainter& painter, QSizeF size, QRectF exposed) const;
    std::vector<Column> columns(std::optional<std::int64_t> channel, double x0, double x1) const;
    void drawLane(QPainter& painter, const std::vector<Column>& columns, QRectF lane) const;

    // The linear gain at t seconds into the clip on the timeline.
    double gainAt(double t) const;
    // |v|^0.7 with v's sign, |v| capped at 1.
    static double shape(double v);
};

}  // namespace tavlen
