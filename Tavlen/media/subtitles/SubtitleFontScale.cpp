/*
 * Splits text into runs by the face that draws each character and works out how large each face's
 * em is at a given font size. runs asks the shaper whether the style's face has a glyph, takes a
 * fallback face if not, and gets the scale from faceMetrics, which caches its answers under its
 * own lock. largestScale and fontOverrides are both read off the result of runs, so they follow
 * the same choice of faces.
 */
#include "Tavlen/media/subtitles/SubtitleFontScale.h"

#include "Tavlen/media/subtitles/SubtitleFallbackFace.h"
#include "Tavlen/media/subtitles/SubtitleFont.h"
#include "Tavlen/media/subtitles/SubtitleFontFile.h"
#include "Tavlen/media/subtitles/SubtitleShaper.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

#include <algorithm>
#include <span>
#include <map>
#include <mutex>

namespace tavlen::SubtitleFontScale {

namespace {

// The traits are part of the key because one family name leads to different faces: "Arial" in bold
// gives "Arial|true|false".
std::string metricsKey(const std::string& fontName, bool bold, bool italic) {
    return fontName + (bold ? "|true" : "|false") + (italic ? "|true" : "|false");
}

}  // namespace

std::vector<Run> runs(const std::string& text, const BurnInStyle& style) {
    const std::u16string units = platform::text::toUtf16(text);
    if (units.empty()) return {};
    const SubtitleShaper::FaceRef base = SubtitleShaper::face(style.fontName, style.bold, style.italic);
    const double baseScale = faceMetrics(style.fontName, style.bold, style.italic).scale;
    std::vector<Run> out;
    std::size_t i = 0;
    while (i < units.size()) {
        const bool pair = i + 1 < units.size() && (units[i] & 0xFC00) == 0xD800;
        const std::size_t length = pair ? 2 : 1;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        const char32_t c =
            pair ? 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + ((char32_t(units[i + 1]) - 0xDC00) & 0x3FF)
                 : char32_t(units[i]);
        std::string fontName = style.fontName;
        std::optional<std::string> burnFamily;
        double scale = baseScale;
        // Control characters and line breaks are drawn by nothing: they stay with the style's face.
        const bool drawnByBase = c < 0x20 || platform::text::isLineBreak(c) || SubtitleShaper::hasGlyph(base, c);
        if (!drawnByBase) {
            if (const auto fallback = SubtitleFontFile::fallbackFace(style.fontName, style.bold, style.italic, c)) {
                fontName = fallback->postScriptName.empty() ? fallback->family : fallback->postScriptName;
                // A face that the burn-in cannot be given is replaced by a public one, and
                // burnFamily then carries the family to name. If no public family draws the
                // character, the fallback face stays and burnFamily remains empty.
                if (SubtitleFallbackFace::isPrivateSystemFont({fallback->file, fallback->family}))
                    if (const auto substitute =
                            SubtitleFallbackFace::publicCJKFallbackFace(std::span<const char16_t>(units).subspan(i, length))) {
                        burnFamily = substitute->family;
                        fontName = substitute->postScriptName;
                    }
                // Measured anew because the em that fills one line height differs from face to
                // face.
                scale = faceMetrics(fontName, style.bold, style.italic).scale;
            }
        }
        // Joins a character to the previous run only if face and burn family both agree. The same
        // face with another burn family needs a run of its own, as fontOverrides makes one
        // override per run.
        if (!out.empty() && out.back().fontName == fontName && out.back().burnFamily == burnFamily &&
            out.back().range.location + out.back().range.length == static_cast<std::int64_t>(i))
            out.back().range.length += static_cast<std::int64_t>(length);
        else
            out.push_back(Run{SubtitleTextRange{static_cast<std::int64_t>(i), static_cast<std::int64_t>(length)},
                              fontName, scale, burnFamily});
        i += length;
    }
    return out;
}

// The lock is held while the shaper is asked, so one key is worked out once. A face without facts
// gets the defaults of FaceMetrics, and these are cached too.
FaceMetrics faceMetrics(const std::string& fontName, bool bold, bool italic) {
    static std::mutex lock;
    static std::map<std::string, FaceMetrics> cache;
    std::lock_guard guard(lock);
    const std::string key = metricsKey(fontName, bold, italic);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    FaceMetrics m;
    if (const auto facts = SubtitleShaper::facts(SubtitleShaper::face(fontName, bold, italic))) {
        const double height = facts->ascender + facts->descender;
        if (height > 0) m.ascentShare = facts->ascender / height;
        const double win = facts->win ? double(facts->win->first) + double(facts->win->second) : 0;
        if (facts->unitsPerEm != 0 && win != 0) {
            // With 2048 units per em and Windows metrics 1854 and 434, the line is 2288 units
            // high: scale 2048 / 2288 = 0.895 and ascent share 1854 / 2288 = 0.81, replacing the
            // share set from the ascender above.
            m.scale = facts->unitsPerEm / win;
            m.ascentShare = facts->win->first / win;
        } else if (facts->unitsPerEm != 0 && height > 0) {
            // No Windows metrics (a Type 1 face, say): the renderer sizes the face by the
            // ascent and descent FreeType reports, so the measure does too.
            m.scale = facts->unitsPerEm / height;
        }
    }
    cache.emplace(key, m);
    return m;
}

// Chinese characters the style's face lacks go to a fallback face whose em may be larger. Taking
// the larger scale keeps the line capacity from being overestimated for such text.
double largestScale(const BurnInStyle& style) {
    double largest = faceMetrics(style.fontName, style.bold, style.italic).scale;
    for (const Run& run : runs("中文", style)) largest = std::max(largest, run.scale);
    return largest;
}

std::vector<SubtitleFontOverride> fontOverrides(const std::string& text, const BurnInStyle& style) {
    std::vector<SubtitleFontOverride> out;
    for (const Run& run : runs(text, style))
        if (run.burnFamily) out.push_back(SubtitleFontOverride{run.range, *run.burnFamily});
    return out;
}

}  // namespace tavlen::SubtitleFontScale
