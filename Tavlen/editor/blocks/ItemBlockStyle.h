#pragma once
// The colours of the look, shape, text and subtitle cue blocks and of their rows, per colour
// theme; and the small drawing pieces the blocks share (tinted symbols, greyed colours).

#include "model/rules/ItemBlockRules.h"
#include "core/subtitles/SubtitleColor.h"

#include <QColor>
#include <QPixmap>

#include <string_view>

namespace tavlen {

enum class AppTheme;

namespace ItemBlockStyle {

// The look's base colour (hue 0.70, saturation 0.42, brightness 0.62) and the text's (hue 0.58,
// saturation 0.14, brightness 0.66), before the theme.
QColor lookBase();
QColor textBase();

// The block fill: the look and text bases through the theme's block tint, in the shade that
// lets their label read at small-text contrast; a shape's own colour, or for the covers (blur,
// mosaic) the system teal (classic) or the accent (forest), at 0.55 opacity.
QColor fill(AppTheme theme, ItemBlockRules::ItemKind kind, ShapeKind shapeKind = ShapeKind::rectangle,
            const SubtitleColor& shapeColor = {});
QColor labelColor(AppTheme theme, ItemBlockRules::ItemKind kind);
QColor outlineColor(AppTheme theme, ItemBlockRules::ItemKind kind);

// The background bar of every look, shape, text and cue row.
QColor rowBackground(AppTheme theme);

// Subtitle cue blocks: the tint of a track, the fill opacity and the selection border.
QColor cueTint(AppTheme theme, bool translation);
double cueFillOpacity(AppTheme theme, bool selected);
QColor cueBorderColor(AppTheme theme);

// The colour with its saturation taken away (kept lightness and alpha).
QColor greyed(const QColor& colour);

// A symbol drawn in one colour at `size` logical pixels (cached); null when unknown.
QPixmap symbol(std::string_view name, const QColor& colour, int size, double devicePixelRatio);

}  // namespace ItemBlockStyle
}  // namespace tavlen
