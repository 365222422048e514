#pragma once
// The PNG pictures that the export overlays with ffmpeg: for each text overlay and drawn
// shape, a still for a part that does not move and a numbered sequence for a part that
// animates, written into the export's work folder and described by OverlayExportFile
// records.

#include "core/media/ProjectFrameRate.h"
#include "model/timeline/ShapeAnnotation.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/overlays/OverlayExportFile.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;

namespace tavlen {

// A picture could not be written or an animated text could not be drawn; the export step
// stops with this message.
class OverlayPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace OverlayPictureWriters {

// The overlay's pictures as records in timeline order (possibly none). `index` names the
// files ("text" + index). Throws OverlayPictureError; files written before stay.
std::vector<OverlayExportFile> writeOverlayFiles(const TextOverlay& overlay, int index, ProjectFrameRate frameRate,
                                                 const std::filesystem::path& folder, double canvasWidth,
                                                 double canvasHeight);
// The frames of one text sequence over from...to; every frame counted is written.
std::optional<OverlayExportFile> writeSequence(const TextOverlay& overlay, const std::string& name,
                                               ProjectFrameRate frameRate, bool looping,
                                               const std::filesystem::path& folder, double from, double to,
                                               double canvasWidth, double canvasHeight);

std::vector<OverlayExportFile> writeOverlayFiles(const ShapeAnnotation& shape, int index, ProjectFrameRate frameRate,
                                                 const std::filesystem::path& folder, double canvasWidth,
                                                 double canvasHeight);
// Draws the shape (covers draw nothing) in the painter's coordinates, on a canvas of the
// given size whose top-left corner is the painter's origin; the painter's state is kept.
void paintShape(QPainter& painter, const ShapeAnnotation& shape, const ShapeAppearance& appearance,
                double canvasWidth, double canvasHeight);
// A canvas-sized picture of the shape, or nothing for a canvas under one pixel.
std::optional<QImage> renderImage(const ShapeAnnotation& shape, const ShapeAppearance& appearance,
                                  double canvasWidth, double canvasHeight);
std::optional<QByteArray> renderPNG(const ShapeAnnotation& shape, const ShapeAppearance& appearance,
                                    double canvasWidth, double canvasHeight);
std::optional<QByteArray> pngData(const QImage& image);

// The preview's drawing area of a shape whose frame (in view points) and line width are given.
QSizeF previewSize(const ShapeAnnotation& shape, const QRectF& frame, double lineWidth);
QPainterPath painterPath(const ShapePath& path);
// Draws a shape's path at the painter's origin: filled with `color` when the drawing fills,
// else stroked `lineWidth` wide with its caps, mitre joins (limit 10) and no dash. The clip
// path and the opacity are the caller's: the preview masks and fades on its own.
void previewView(QPainter& painter, const ShapeDrawing& drawing, const QColor& color, double lineWidth);

}  // namespace OverlayPictureWriters
}  // namespace tavlen
