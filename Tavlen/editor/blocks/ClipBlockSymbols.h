#pragma once
// The small symbols of a clip block's label row, drawn as outlines 8 points high: a photo, a
// crossed-out speaker or eye, the sound-scene kinds and the transition mark.
#include <QColor>
#include <QPointF>

#include <string_view>

class QPainter;

namespace tavlen::ClipBlockSymbols {

inline constexpr double size = 8;

// Draws the symbol `name` with its left edge at `leftMid.x()`, centred on `leftMid.y()`.
// An unknown name draws nothing.
void draw(QPainter& painter, std::string_view name, QPointF leftMid, const QColor& color);

}  // namespace tavlen::ClipBlockSymbols
