#pragma once
// A symbol shown by a label, drawn in the label's own ink and drawn again whenever the label's
// palette, style or screen changes: a theme switch, or the desktop's colours, take it along.
#include <string_view>

class QLabel;

namespace tavlen {

// Shows `symbol` at `side` points in `label`'s ink. An `alpha` below 1 draws a fainter mark:
// the ink at that opacity, kept at small-text contrast on the label's ground. A symbol no icon
// knows leaves the label empty.
void keepSymbol(QLabel* label, std::string_view symbol, int side, double alpha = 1);

}  // namespace tavlen
