/*
 * Works out the colours of timeline item blocks and cues for a theme, and renders tinted symbols
 * for them. Shapes are coloured from their own kind and saved colour, while other kinds get fill
 * and label as a pair from themedBlock(), so fill() and labelColor() must pass the same theme and
 * kind to match. symbol() keeps its pixmaps in a cache shared by its callers.
 */
#include "Tavlen/editor/blocks/ItemBlockStyle.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QIcon>
#include <QPainter>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace tavlen::ItemBlockStyle {

using ItemBlockRules::ItemKind;

QColor lookBase() { return QColor::fromHsvF(0.70f, 0.42f, 0.62f); }
QColor textBase() { return QColor::fromHsvF(0.58f, 0.14f, 0.66f); }

namespace {
const QColor kShapeCoverTeal(48, 176, 199);

// A look or text block: the theme's tint and label, their shades moved only as far as the
// label (small type) needs to read on the block at small-text contrast.
AppThemes::LabelColours themedBlock(AppTheme theme, ItemKind kind) {
    const bool look = kind == ItemKind::filter;
    return AppThemes::labelOnFill(AppThemes::blockFill(theme, Qt::white),
                                  AppThemes::blockTint(theme, look ? lookBase() : textBase(), look));
}
}  // namespace

QColor fill(AppTheme theme, ItemKind kind, ShapeKind shapeKind, const SubtitleColor& savedColor) {
    const SubtitleColor shapeColor = savedColor.drawn();
    if (kind != ItemKind::shape) return themedBlock(theme, kind).fill;
    QColor c;
    // An obscuring shape ignores the saved colour and shows a fixed one for the theme.
    if (isObscuring(shapeKind)) {
        c = theme == AppTheme::classic ? kShapeCoverTeal : AppThemes::accentColor(AppTheme::forest);
    } else {
        c = QColor::fromRgbF(static_cast<float>(shapeColor.red), static_cast<float>(shapeColor.green),
                             static_cast<float>(shapeColor.blue), static_cast<float>(shapeColor.opacity));
    }
    // Scales the opacity instead of replacing it: a saved opacity of 0.5 ends up at 0.275.
    c.setAlphaF(c.alphaF() * 0.55f);
    return c;
}

QColor labelColor(AppTheme theme, ItemKind kind) {
    return kind == ItemKind::shape ? QColor(Qt::white) : themedBlock(theme, kind).ink;
}

QColor outlineColor(AppTheme theme, ItemKind kind) {
    if (kind == ItemKind::shape || theme == AppTheme::classic) return Qt::white;
    return QColor(18, 63, 50);
}

QColor rowBackground(AppTheme theme) { return AppThemes::quaternaryFill(theme, 0.25); }

QColor cueTint(AppTheme theme, bool translation) { return AppThemes::cueTint(theme, translation); }

// In the forest theme selection makes no difference to the fill.
double cueFillOpacity(AppTheme theme, bool selected) {
    if (theme == AppTheme::forest) return 1.0;
    return selected ? 0.8 : 0.45;
}

QColor cueBorderColor(AppTheme theme) {
    return theme == AppTheme::classic ? QColor(Qt::white) : AppThemes::accentColor(AppTheme::forest);
}

QColor greyed(const QColor& colour) {
    // Rec. 709 luma, as a saturation of 0 keeps the perceived lightness.
    const double y = 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
    // Pure red becomes a grey of 0.2126 and pure green one of 0.7152; the alpha is carried over
    // unchanged.
    QColor g = QColor::fromRgbF(static_cast<float>(y), static_cast<float>(y), static_cast<float>(y));
    g.setAlphaF(colour.alphaF());
    return g;
}

QPixmap symbol(std::string_view name, const QColor& colour, int size, double devicePixelRatio) {
    using Key = std::tuple<std::string, QRgb, int, int>;
    static std::map<Key, QPixmap> cache;
    // Rounded up, so a ratio of 1.25 renders at 2 and shares its cache entry with a true 2: size
    // 16 gives 32 pixels a side.
    const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatio)));
    const Key key{std::string(name), colour.rgba(), size, scale};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const QIcon icon = SymbolIcon::icon(name);
    QPixmap out;
    if (!icon.isNull()) {
        const QPixmap mask = icon.pixmap(QSize(size, size), static_cast<qreal>(scale));
        QImage image = mask.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // SourceIn keeps the icon's alpha and replaces its colour, so only the icon's shape
        // matters.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
        p.end();
        out = QPixmap::fromImage(image);
        out.setDevicePixelRatio(scale);
    }
    // The check comes before the insert, so the cache holds at most 257 entries and then starts
    // again. Pixmaps already handed out are copies and survive the clearing. A name without an
    // icon is cached too, as a null pixmap.
    if (cache.size() > 256) cache.clear();
    cache.emplace(key, out);
    return out;
}

}  // namespace tavlen::ItemBlockStyle
