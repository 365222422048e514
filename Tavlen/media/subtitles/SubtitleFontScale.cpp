#include "Tavlen/media/subtitles/SubtitleFontScale.h"

#include "Tavlen/media/subtitles/SubtitleFontFile.h"

#include <QFontMetricsF>
#include <QRawFont>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace tavlen::SubtitleFontScale {

namespace {

// The face the burn-in draws `fontName` with (its family), so the preview measures and draws
// that one and not whatever Qt's own matching would pick among the installed fonts.
QFont baseFont(const std::string& fontName, bool bold, bool italic, int pixelSize) {
    const auto face = SubtitleFontFile::styleFace(fontName, bold, italic);
    QFont font(QString::fromStdString(face ? face->family : fontName));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// The family the burn-in falls back to for `stretch` when the style's face lacks it.
std::string fallbackFace(const std::string& fontName, bool bold, bool italic, const QString& stretch) {
    const char32_t first = QStringView(stretch).toUcs4().value(0);
    const auto face = SubtitleFontFile::fallbackFace(fontName, bold, italic, first);
    return face ? face->family : fontName;
}

}  // namespace

std::vector<Run> runs(const std::string& text, const BurnInStyle& style) {
    const QString whole = QString::fromStdString(text);
    if (whole.isEmpty()) return {};
    // Stretches the style's face draws, and stretches a fallback face draws: each face is
    // sized by its own line height, as the burn-in renderer sizes every face it falls back to.
    const QRawFont primary = QRawFont::fromFont(baseFont(style.fontName, style.bold, style.italic, kUnitPixelSize));
    auto covered = [&](char32_t c) {
        return c == U'\n' || c == U' ' || !primary.isValid() || primary.supportsCharacter(c);
    };
    std::vector<Run> out;
    qsizetype i = 0;
    while (i < whole.size()) {
        const char32_t first = QStringView(whole).mid(i).toUcs4().value(0);
        const bool inPrimary = covered(first);
        qsizetype j = i;
        while (j < whole.size()) {
            const char32_t c = whole.at(j).isHighSurrogate() && j + 1 < whole.size()
                                   ? QChar::surrogateToUcs4(whole.at(j), whole.at(j + 1))
                                   : whole.at(j).unicode();
            // Spaces and line breaks stay with the stretch around them.
            if (c != U' ' && c != U'\n' && covered(c) != inPrimary) break;
            j += c > 0xFFFF ? 2 : 1;
        }
        const std::string face =
            inPrimary ? style.fontName : fallbackFace(style.fontName, style.bold, style.italic, whole.mid(i, j - i));
        if (!out.empty() && out.back().fontName == face)
            out.back().range.length += j - i;
        else
            out.push_back(Run{SubtitleTextRange{i, j - i}, face, 1, face});
        i = j;
    }
    return out;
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
