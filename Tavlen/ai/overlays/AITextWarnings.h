#pragma once
// What an AI cannot see when it places a text: whether the font it named exists here, whether
// the box is too narrow for a word so that the word is broken in the middle, and how far the
// text block sticks out of the frame. Measured with the same layout the overlays are drawn with.
#include "Tavlen/media/text/TextLayout.h"

#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TextBlockOverflow {
    double top = 0, bottom = 0, left = 0, right = 0;
    friend bool operator==(const TextBlockOverflow&, const TextBlockOverflow&) = default;
};

// Listed as an installed family, or a face of that family, full name or PostScript name is
// known to fontconfig.
bool isFontInstalled(const std::string& name);
// The first word that a line break cuts in two, whole; nothing when every break falls between
// words. `text` is the text the lines were laid out from.
std::optional<std::string> brokenWord(const std::vector<TextLayout::Line>& lines, const std::string& text);
// Letters (Alphabetic) and 0-9 below U+2E80; ideographic scripts may break anywhere.
bool isWordCharacter(const std::u16string& units, std::ptrdiff_t index);
// How far the block lies outside a canvas of that size; nothing when no side is out by more
// than half a pixel.
std::optional<TextBlockOverflow> blockOverflow(const QRectF& block, double canvasWidth, double canvasHeight);
// "top by 12 px, left by 3 px": the sides out by more than half a pixel, rounded up.
std::string overflowDescription(const TextBlockOverflow& overflow);

}  // namespace tavlen
