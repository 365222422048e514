#pragma once
// How well one colour reads on another, as accessibility guidelines measure it: shared by the
// themes and by the views below them that draw their own inks (the tooltip's shortcut badge).
#include <QColor>

namespace tavlen::InkContrast {

// Relative luminance and contrast ratio of opaque colours.
double relativeLuminance(const QColor& c);
double ratio(const QColor& a, const QColor& b);
// `over` with its alpha composited onto the opaque `under`.
QColor composite(const QColor& over, const QColor& under);

}  // namespace tavlen::InkContrast
