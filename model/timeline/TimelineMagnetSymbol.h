#pragma once
// The magnet icon of the editor as a path, drawn in a 16 x 16 design box
// (y down) scaled to fit and centred in the given rectangle.

#include "model/timeline/ShapePath.h"

namespace tavlen::TimelineMagnetSymbol {

ShapePath path(const ShapeRect& in);

}  // namespace tavlen::TimelineMagnetSymbol
