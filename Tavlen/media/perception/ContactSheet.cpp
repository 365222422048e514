/*
 * Lays frames out as one labelled picture and holds the scaling and JPEG steps that go with it.
 * The sheet renderer takes its limits from the size table, derives a cell shape from the first
 * frame's proportions, picks a grid for that shape, then fits each picture into its cell and draws
 * the label on top. Later frames with other proportions keep them and leave background showing
 * around them. Shrinking and encoding work on single pictures and don't depend on the sheet.
 * Failures come back as a null image or an empty optional.
 */
#include "Tavlen/media/perception/ContactSheet.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavlen::ContactSheet {

namespace {

constexpr std::array<SizeRow, 3> kSizes{{{512, 768, 960}, {768, 1152, 1440}, {1280, 1536, 1920}}};
constexpr double kGap = 4;
constexpr double kBackgroundGrey = 0.12;

long roundedAway(double value) { return std::lround(value); }

// A bold sans-serif face for the labels; the family list lets fontconfig pick what is installed.
QFont labelFont(double pixelSize) {
    QFont font;
    font.setFamilies({"Helvetica Neue", "Helvetica", "Liberation Sans", "DejaVu Sans", "sans-serif"});
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

// The font follows the cell height within 11 to 22 pixels: a 210-pixel cell gives 15, while cells
// under 154 or over 308 pixels hit the limits. The padding p is also the corner radius.
void drawFrameLabel(QPainter& painter, const std::string& label, const QRectF& cell) {
    const double fontSize = std::clamp(cell.height() / 14.0, 11.0, 22.0);
    const QFont font = labelFont(fontSize);
    const QString text = QString::fromStdString(label);
    // These bounds are relative to the baseline origin, not to the text's top-left corner, which
    // is why their left and bottom are subtracted when the text is placed.
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(text);
    const double p = 0.35 * fontSize;
    const QRectF box(cell.left() + 4, cell.top() + 4, bounds.width() + 2 * p, bounds.height() + 2 * p);
    QPainterPath path;
    path.addRoundedRect(box, p, p);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.6));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The measured box starts p inside the label box's left and bottom edges.
    const QPointF origin(box.left() + p - bounds.left(), box.bottom() - p - bounds.bottom());
    painter.drawText(origin, text);
}

}  // namespace

// An index out of range takes the nearest row: -1 reads as 0, and 7 as 2.
SizeRow sizeRow(int sizeIndex) { return kSizes[static_cast<std::size_t>(std::clamp(sizeIndex, 0, 2))]; }

double frameAspect(int width, int height) {
    return static_cast<double>(width) / static_cast<double>(height < 2 ? 1 : height);
}

// Five 16:9 frames give 3 × 2: two and four columns leave too many empty cells, and one or five
// columns lie further from 4:3.
Grid contactSheetGrid(int count, double aspect) {
    const int n = count < 2 ? 1 : count;
    Grid best;
    double bestScore = 0;
    bool found = false;
    for (int c = 1; c <= n; ++c) {
        const int r = (n + c - 1) / c;
        const int empty = c * r - n;
        // One column never leaves a cell empty, so at least one layout always passes. Two columns
        // must fill up exactly; three may leave one cell empty.
        if (empty >= (c + 1) / 2) continue;
        // The logarithm makes a sheet twice too wide score the same as one twice too narrow.
        const double score = std::abs(std::log((aspect * c / r) / (4.0 / 3.0)));
        if (!found || score < bestScore) {
            best = {c, r};
            bestScore = score;
            found = true;
        }
    }
    return best;
}

QRectF aspectFitRect(QSizeF picture, const QRectF& cell) {
    // An empty picture gets a zero-sized rectangle at the cell's centre, which also avoids
    // dividing by zero below.
    if (picture.width() <= 0 || picture.height() <= 0) return {cell.center(), QSizeF()};
    const double scale = std::min(cell.width() / picture.width(), cell.height() / picture.height());
    const QSizeF size = picture * scale;
    return {cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2, size.width(), size.height()};
}

QImage renderContactSheet(const std::vector<LabelledFrame>& frames, int sizeIndex) {
    if (frames.empty()) return {};
    const SizeRow table = sizeRow(sizeIndex);
    const QImage& first = frames.front().image;
    const double ratio = frameAspect(first.width(), first.height());
    const Grid grid = contactSheetGrid(static_cast<int>(frames.size()), ratio);
    double w = 0, gap = 0;
    if (frames.size() == 1) {
        // The table value is the longer side, so in row 0 a 16:9 frame is 512 × 288 and a 9:16
        // frame 288 × 512.
        w = ratio >= 1 ? table.singleLongerSide : ratio * table.singleLongerSide;
    } else {
        gap = kGap;
        w = (table.sheetWidth - (grid.columns - 1) * kGap) / grid.columns;
        const double cellHeight = w / ratio;
        // Narrowing the cells lowers them in proportion. Two frames of ratio 0.25 in row 0 start
        // 382 wide and 1528 high, and end at 240 × 960. Gaps between rows are not counted in this
        // limit.
        if (table.mostCellsHeight < cellHeight * grid.rows) w *= table.mostCellsHeight / (cellHeight * grid.rows);
    }
    const double h = w / ratio;
    const long sheetWidth = roundedAway(w * grid.columns + gap * (grid.columns - 1));
    const long sheetHeight = roundedAway(h * grid.rows + gap * (grid.rows - 1));
    // A side above 16384 pixels is refused as well, before any memory is taken for the sheet.
    if (sheetWidth <= 0 || sheetHeight <= 0 || sheetWidth > 16384 || sheetHeight > 16384) return {};
    QImage sheet(static_cast<int>(sheetWidth), static_cast<int>(sheetHeight), QImage::Format_RGB32);
    if (sheet.isNull()) return {};
    sheet.fill(QColor::fromRgbF(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int column = static_cast<int>(i) % grid.columns;
        const int row = static_cast<int>(i) / grid.columns;
        const QRectF cell((w + gap) * column, (h + gap) * row, w, h);
        const QImage& image = frames[i].image;
        // A null image leaves its cell as background but still gets its label, so the other frames
        // keep their positions.
        if (!image.isNull()) {
            const QRectF target = aspectFitRect(image.size(), cell);
            // A box-filtered copy at the cell's size keeps a strong shrink free of aliasing.
            const QSize pixels(std::max(1, static_cast<int>(std::lround(target.width()))),
                               std::max(1, static_cast<int>(std::lround(target.height()))));
            const QImage scaled = pixels.width() < image.width()
                                      ? image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      : image;
            painter.drawImage(target, scaled);
        }
        drawFrameLabel(painter, frames[i].label, cell);
    }
    painter.end();
    return sheet;
}

std::optional<QImage> downscaled(const QImage& image, int maxSide) {
    if (image.isNull()) return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    // This comes before the check on maxSide below, which therefore only turns away limits under
    // 1.
    if (maxSide >= longer) return image;
    if (maxSide < 1) return std::nullopt;
    const double scale = static_cast<double>(maxSide) / longer;
    // The floor of 1 keeps very thin pictures alive: 4000 × 2 at a limit of 768 would otherwise
    // round to a height of 0.
    const int width = std::max(1, static_cast<int>(std::lround(scale * image.width())));
    const int height = std::max(1, static_cast<int>(std::lround(scale * image.height())));
    // With premultiplied alpha, the colour of transparent pixels doesn't bleed into their
    // neighbours when the scaling averages them.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull()) return std::nullopt;
    return result;
}

std::optional<std::string> jpegData(const QImage& image, double quality) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    // The encoder takes whole numbers from 0 to 100, so 0.85 becomes 85 and anything above 1
    // becomes 100.
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", q) || bytes.isEmpty()) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tavlen::ContactSheet
