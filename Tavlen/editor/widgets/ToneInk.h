#pragma once
// A text tone of a view's own (a warning's orange, an error's red, a success's green) kept
// readable on the ground it is drawn on, in every theme and after every theme switch.
#include <QColor>
#include <QPalette>

class QWidget;

namespace tavlen {

// Draws `widget`'s `ink` role in `tone`, darkened or lightened only as far as small text needs to
// read at text contrast on the widget's ground (Window for WindowText, Button for ButtonText,
// Base for Text); a disabled widget's ink is fainter yet readable. It is worked out again
// whenever the widget's palette changes, so a theme chosen later keeps it readable too. An
// invalid `tone` gives the widget its surroundings' ink again (a warning that went away).
// Each of the three ink roles keeps a tone of its own.
void keepToneInk(QWidget* widget, const QColor& tone, QPalette::ColorRole ink = QPalette::WindowText);

// Draws `widget`'s `ink` role as secondary text: its surroundings' ink at `alpha` (0.6 a
// secondary caption, 0.35 a faint mark), kept at small-text contrast on the widget's ground and
// worked out again whenever the palette changes, so a theme switch takes it along. Replaces a
// tone set for the same role.
void keepSecondaryInk(QWidget* widget, double alpha, QPalette::ColorRole ink = QPalette::WindowText);

// The palette `keepToneInk` gives for `tone` over `palette`: the same roles, the ink moved.
QPalette toneInkPalette(const QPalette& palette, const QColor& tone, QPalette::ColorRole ink);

}  // namespace tavlen
