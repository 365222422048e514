#pragma once
// The one maker of pictures for the AI: frames laid out as a labelled contact sheet, plus the
// shrinking of a frame before it is analysed and JPEG encoding. Any thread; no state.
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::ContactSheet {

// Rows of the size table: one frame's longer side; several frames' sheet width and the most
// height their cells may take (1.25 × the width).
struct SizeRow {
    int singleLongerSide;
    int sheetWidth;
    int mostCellsHeight;
};
// index 0 small, 1 medium, 2 large
SizeRow sizeRow(int sizeIndex);

struct Grid {
    int columns = 1;
    int rows = 1;
    bool operator==(const Grid&) const = default;
};
// The columns and rows for `count` frames whose first frame has the width-to-height `aspect`:
// the layout closest to a 4:3 sheet that leaves at most about half a row empty.
Grid contactSheetGrid(int count, double aspect);
// The first frame's width-to-height ratio, a height below 2 taken as 1.
double frameAspect(int width, int height);

// The largest rectangle with the picture's proportions centred in the cell.
QRectF aspectFitRect(QSizeF picture, const QRectF& cell);

struct LabelledFrame {
    std::string label;
    QImage image;
};
// The sheet (opaque RGB), or a null image when there are no frames or the size rounds to 0.
QImage renderContactSheet(const std::vector<LabelledFrame>& frames, int sizeIndex);

// The picture shrunk so its longer side is at most `maxSide`; the same picture when it already
// fits; never enlarged.
std::optional<QImage> downscaled(const QImage& image, int maxSide);
// JPEG bytes at a quality from 0 to 1, or nothing when encoding fails.
std::optional<std::string> jpegData(const QImage& image, double quality);

}  // namespace tavlen::ContactSheet
