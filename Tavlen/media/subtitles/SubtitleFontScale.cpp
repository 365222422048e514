#include "Tavlen/media/subtitles/SubtitleFontScale.h"

#include "platform/text/Utf16.h"

#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace tavlen::SubtitleFontScale {

namespace {

QFont baseFont(const std::string& fontName, bool bold, bool italic, int pixelSize) {
    QFont font(QString::fromStdString(fontName));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

}  // namespace

std::vector<Run> runs(const std::string& text, const BurnInStyle& style) {
    const auto length = platform::text::utf16Length(text);
    if (length == 0) return {};
    return {Run{SubtitleTextRange{0, length}, style.fontName, 1, style.fontName}};
}

double largestScale(const std::string&) { return 1; }

FaceMetrics faceMetrics(const std::string& fontName, bool bold, bool italic) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, bool>, FaceMetrics> cache;
    const auto key = std::make_tuple(fontName, bold, italic);
    {
        std::lock_guard guard(lock);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    const QFontMetricsF metrics(baseFont(fontName, bold, italic, kUnitPixelSize));
    FaceMetrics m;
    const double height = metrics.ascent() + metrics.descent();
    if (height > 0 && std::isfinite(height)) {
        m.scale = kUnitPixelSize / height;
        m.ascentShare = metrics.ascent() / height;
    }
    std::lock_guard guard(lock);
    cache.emplace(key, m);
    return m;
}

QFont unitFont(const std::string& fontName, bool bold, bool italic) {
    const FaceMetrics m = faceMetrics(fontName, bold, italic);
    QFont font = baseFont(fontName, bold, italic, static_cast<int>(std::lround(kUnitPixelSize * m.scale)));
    font.setKerning(true);
    return font;
}

}  // namespace tavlen::SubtitleFontScale
