/*
 * Measures black bars along the four edges of a picture. luma() makes a small grey copy, read()
 * sums up each row and column and walks inwards from each edge over the black ones, and edge()
 * decides whether such a band is a bar, no bar or unclear. bars() settles for one frame, while
 * combine() merges the readings of several, which is why read() keeps unclear sides apart from 0.
 * describe() turns the outcome into JSON.
 */
#include "Tavlen/media/perception/AIBlackBars.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavlen {

namespace {

// One pixel row or column.
struct Line {
    double mean = 0;
    std::uint8_t peak = 0;
    // Both limits are needed: one white pixel among 255 black ones leaves a mean of about 1, but
    // its peak of 255 shows that the line is not part of a bar.
    bool isBlack() const { return mean <= 20 && peak <= 40; }
};

template <typename Pixel>
Line line(int count, Pixel pixel) {
    Line l;
    if (count <= 0) return l;
    std::uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t v = pixel(i);
        sum += v;
        l.peak = std::max(l.peak, v);
    }
    l.mean = double(sum) / count;
    return l;
}

// Lines ordered from an edge inwards, looked at through `at(i)`.
template <typename At>
int blackCount(int count, At at) {
    int n = 0;
    while (n < count && at(n).isBlack()) ++n;
    return n;
}

// The share covered by the n black lines at one edge: 0 for no bar, nothing when the band has no
// clear step into the content.
template <typename At>
std::optional<double> edge(int count, int n, At at) {
    if (n < 1 || count <= 0) return 0.0;
    const double fraction = double(n) / count;
    // Bands under half a percent count as no bar: 1 line of 256 is 0.0039 and dropped, 2 lines are
    // 0.0078 and go on to the contrast test.
    if (fraction < 0.005) return 0.0;
    double barSum = 0;
    // Compares the last four lines of the band, next to the picture, with the first two beyond it.
    const int from = std::max(n - 4, 0);
    for (int i = from; i < n; ++i) barSum += at(i).mean;
    const double barLevel = barSum / (n - from);
    const int inner = std::min(n + 2, count);
    double contentLevel = barLevel;
    bool any = false;
    std::uint8_t peak = 0;
    for (int i = n; i < inner; ++i) {
        contentLevel = any ? std::max(contentLevel, at(i).mean) : at(i).mean;
        any = true;
        peak = std::max(peak, at(i).peak);
    }
    const double contrast = contentLevel - barLevel;
    // A band at 16 beside content at 30 has a contrast of 14 and stays unclear, unless one pixel
    // in those two lines reaches 100.
    const bool bar = any ? (contrast >= 20 || peak >= 100) : contrast >= 20;
    if (bar) return fraction;
    return std::nullopt;
}

double rounded3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

std::optional<AIBlackBars::Luma> AIBlackBars::luma(const QImage& picture, int maxSide) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
    // With a maxSide of 256, 1920 × 1080 becomes 256 × 144.
    const double scale = std::min(double(std::max(maxSide, 1)) / std::max(picture.width(), picture.height()), 1.0);
    const int w = std::max(1, int(std::lround(scale * picture.width())));
    const int h = std::max(1, int(std::lround(scale * picture.height())));
    // Drawn over black, so that transparent parts stay black, then turned grey.
    QImage canvas(w, h, QImage::Format_RGB32);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage shrunk = (w == picture.width() && h == picture.height())
                                  ? picture
                                  : picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QRect(0, 0, w, h), shrunk);
    }
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) return std::nullopt;
    Luma out;
    out.width = w;
    out.height = h;
    out.pixels.resize(std::size_t(w) * std::size_t(h));
    // Copied row by row because QImage pads its scan lines to 4 bytes, while Luma has no gaps.
    for (int y = 0; y < h; ++y) std::memcpy(out.pixels.data() + std::size_t(y) * w, grey.constScanLine(y), std::size_t(w));
    return out;
}

std::optional<AIBlackBars::Reading> AIBlackBars::read(const Luma& luma) {
    const int w = luma.width, h = luma.height;
    if (w <= 0 || h <= 0 || luma.pixels.size() != std::size_t(w) * std::size_t(h)) return std::nullopt;
    const std::uint8_t* p = luma.pixels.data();
    std::vector<Line> rows(static_cast<std::size_t>(h)), columns(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = line(w, [&](int x) { return p[std::size_t(y) * w + x]; });
    for (int x = 0; x < w; ++x) columns[std::size_t(x)] = line(h, [&](int y) { return p[std::size_t(y) * w + x]; });

    auto fromTop = [&](int i) { return rows[std::size_t(i)]; };
    auto fromBottom = [&](int i) { return rows[std::size_t(h - 1 - i)]; };
    auto fromLeft = [&](int i) { return columns[std::size_t(i)]; };
    auto fromRight = [&](int i) { return columns[std::size_t(w - 1 - i)]; };
    const int top = blackCount(h, fromTop), bottom = blackCount(h, fromBottom);
    const int left = blackCount(w, fromLeft), right = blackCount(w, fromRight);
    // An all-black frame is counted from both edges, so the sum reaches twice the height; 144 rows
    // are given up from 129 black ones on.
    if (top + bottom >= (9 * h) / 10) return std::nullopt;
    if (left + right >= (9 * w) / 10) return std::nullopt;
    return Reading{edge(h, top, fromTop), edge(h, bottom, fromBottom), edge(w, left, fromLeft),
                   edge(w, right, fromRight)};
}

std::optional<AIBlackBars::Bars> AIBlackBars::bars(const Luma& luma) {
    const auto reading = read(luma);
    if (!reading) return std::nullopt;
    return Bars{reading->top.value_or(0), reading->bottom.value_or(0), reading->left.value_or(0),
                reading->right.value_or(0)};
}

std::optional<AIBlackBars::Bars> AIBlackBars::combine(const std::vector<std::optional<Reading>>& readings) {
    bool any = false;
    std::optional<double> top, bottom, left, right;
    auto take = [](std::optional<double>& side, const std::optional<double>& value) {
        // The smallest clear value wins: 0.12, unclear and 0.10 give 0.10, and one clear 0 rules
        // the bar out.
        if (value) side = side ? std::min(*side, *value) : *value;
    };
    for (const auto& reading : readings) {
        if (!reading) continue;
        any = true;
        take(top, reading->top);
        take(bottom, reading->bottom);
        take(left, reading->left);
        take(right, reading->right);
    }
    // No readable frame differs from readable frames with unclear sides, which give 0.
    if (!any) return std::nullopt;
    return Bars{top.value_or(0), bottom.value_or(0), left.value_or(0), right.value_or(0)};
}

mcpkit::JSONValue AIBlackBars::describe(const std::optional<Bars>& bars) {
    if (!bars) return "could not tell: the sampled frames were black or unreadable";
    if (std::max({bars->top, bars->bottom, bars->left, bars->right}) < 0.005) return "none";
    return mcpkit::JSONValue::object({{"top", rounded3(bars->top)},
                                      {"bottom", rounded3(bars->bottom)},
                                      {"left", rounded3(bars->left)},
                                      {"right", rounded3(bars->right)}});
}

}  // namespace tavlen
