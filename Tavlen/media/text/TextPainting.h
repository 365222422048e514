#pragma once
// The painting steps of a text overlay that depend on its fill and animation: solid or
// gradient fill, per-character reveal, the hand-over to the number wheels, the wipe clip,
// the plate behind the text, and one line's glyphs font by font (colour glyphs apart).

#include "model/timeline/TextStyle.h"
#include "Tavlen/media/text/TextAnimationState.h"
#include "Tavlen/media/text/TextCanvas.h"
#include "Tavlen/media/text/TextLayout.h"

#include <QLineF>
#include <QRectF>

#include <vector>

namespace tavlen {

enum class GlyphRunPass { outline = 0, fill = 1, clip = 2 };

QColor toQColor(const SubtitleColor& c);

void drawTextFill(const TextStyle& style, const TextLayout& layout, const TextAnimationState& state,
                  TextCanvas& canvas, double alpha);
// Fills `glyphs` with the gradient laid across `rect` at `angleDegrees` (0: left to right,
// 90: top to bottom), extended beyond both ends.
// The gradient's axis across `rect` (layout coordinates, y up): its length is
// |cos a · width| + |sin a · height|, so the end colours fall on the extreme corners.
QLineF gradientAxis(const QRectF& rect, double angleDegrees);
void drawTextGradient(const TextFill::Gradient& gradient, const QRectF& rect, double angleDegrees,
                      const QPainterPath& glyphs, QPainter& painter);
void clipToWipe(double fraction, const QRectF& rect, QPainter& painter);
QRectF textBackgroundRect(const std::vector<TextLayout::Line>& lines, const TextBackground& background, double width,
                          double height, double scale);
void drawGlyphRun(const std::vector<TextLayout::Glyph>& glyphs, const TextLayoutFonts& fonts, GlyphRunPass pass,
                  TextCanvas& canvas, double yOffset);

}  // namespace tavlen
