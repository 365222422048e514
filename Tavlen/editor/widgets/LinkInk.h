#pragma once
// A link in a label's rich text drawn in the label's own link ink. Rich text takes the
// application's link colour once, when the text is set, and would keep the old theme's after a
// switch: the ink is written into the markup and written again whenever the label's palette or
// enabled state changes.
#include <QString>

class QLabel;
class QWidget;

namespace tavlen {

// `text` (plain, escaped here) as a link to `href` (already escaped for an attribute), in
// `widget`'s link ink of its current state.
QString linkMarkup(const QWidget& widget, const QString& text, const QString& href);

// Shows `text` as a link to `href` in `label` and keeps its ink the label's link ink from now on.
void keepLinkInk(QLabel* label, const QString& text, const QString& href);

}  // namespace tavlen
