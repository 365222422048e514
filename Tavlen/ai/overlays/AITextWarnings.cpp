/*
 * Checks a text's font, line breaks and position, so that an answer can warn about what went
 * wrong. The font check asks Qt first and fontconfig after it. The word check looks at the glyph
 * indices on both sides of each line break. The overflow check measures the block against the
 * canvas, and its result can be turned into words.
 */
#include "Tavlen/ai/overlays/AITextWarnings.h"

#include "platform/text/CharacterProperties.h"

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

// Whether fontconfig lists a face whose `property` is exactly `name`.
bool fontconfigLists(const char* property, const std::string& name) {
    // The pattern, object set and font set belong to this function and are each destroyed before
    // it returns. Only the number of faces matters, so the family is the one property asked for.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    const bool found = faces && faces->nfont > 0;
    if (faces) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool isFontInstalled(const std::string& name) {
    if (name.empty()) return false;
    if (QFontDatabase::families().contains(QString::fromStdString(name))) return true;
    // A face named by its full or PostScript name opens as well as a family does.
    return fontconfigLists(FC_FAMILY, name) || fontconfigLists(FC_FULLNAME, name) ||
           fontconfigLists(FC_POSTSCRIPT_NAME, name);
}

bool isWordCharacter(const std::u16string& units, std::ptrdiff_t index) {
    // The index is signed so that callers can step one past either end: -1 and size() both answer
    // false, which is what stops the loops in brokenWord.
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(units.size())) return false;
    const char16_t unit = units[static_cast<std::size_t>(index)];
    // Surrogates start at 0xD800 and fall out here too, so looking at a single UTF-16 unit is
    // enough.
    if (unit >= 0x2E80) return false;
    if (unit >= u'0' && unit <= u'9') return true;
    return platform::text::isAlphabetic(static_cast<char32_t>(unit));
}

std::optional<std::string> brokenWord(const std::vector<TextLayout::Line>& lines, const std::string& text) {
    const QString qtext = QString::fromStdString(text);
    // Glyph indices are used as positions in these UTF-16 units, not in the bytes of the UTF-8
    // text.
    const std::u16string units(reinterpret_cast<const char16_t*>(qtext.utf16()), static_cast<std::size_t>(qtext.size()));
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto& earlier = lines[i].glyphs;
        const auto& later = lines[i + 1].glyphs;
        if (earlier.empty() || later.empty()) continue;
        std::int64_t d = std::numeric_limits<std::int64_t>::min();
        std::int64_t f = std::numeric_limits<std::int64_t>::max();
        // The largest and smallest index are searched for, since glyphs need not be stored in text
        // order.
        for (const auto& g : earlier) d = std::max(d, g.characterIndex);
        for (const auto& g : later) f = std::min(f, g.characterIndex);
        // "Hello" split as "Hel" and "lo" gives d = 2 and f = 3, neighbours and both letters, so
        // the word is cut. A space at the break either is d itself, which is no word character, or
        // leaves a gap between d and f.
        if (f != d + 1 || !isWordCharacter(units, d) || !isWordCharacter(units, f)) continue;
        // Grows from the break to both ends of the word; in the example from 2 and 3 to 0 and 4,
        // which returns "Hello".
        std::int64_t start = d, end = f;
        while (isWordCharacter(units, start - 1)) --start;
        while (isWordCharacter(units, end + 1)) ++end;
        return qtext.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start + 1)).toStdString();
    }
    return std::nullopt;
}

std::optional<TextBlockOverflow> blockOverflow(const QRectF& block, double canvasWidth, double canvasHeight) {
    TextBlockOverflow o;
    o.top = block.top() <= 0 ? -block.top() : 0;
    o.bottom = std::max(block.bottom() - canvasHeight, 0.0);
    o.left = block.left() <= 0 ? -block.left() : 0;
    o.right = std::max(block.right() - canvasWidth, 0.0);
    // One side beyond the limit is enough to return all four, so a returned side may still be tiny
    // or zero. That is why overflowDescription tests each side again.
    if (std::max({o.top, o.bottom, o.left, o.right}) <= 0.5) return std::nullopt;
    return o;
}

std::string overflowDescription(const TextBlockOverflow& overflow) {
    const std::pair<const char*, double> sides[] = {
        {"top", overflow.top}, {"bottom", overflow.bottom}, {"left", overflow.left}, {"right", overflow.right}};
    // With top 0.3 and left 3.2 the text is "left by 4 px". It stays empty when no side passes the
    // limit.
    std::string out;
    for (const auto& [name, amount] : sides) {
        if (!(amount > 0.5)) continue;
        if (!out.empty()) out += ", ";
        out += std::string(name) + " by " + std::to_string(static_cast<long long>(std::ceil(amount))) + " px";
    }
    return out;
}

}  // namespace tavlen
