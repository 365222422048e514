#pragma once
// The look the cloud task views share: the caption fonts, the secondary and attention colours,
// and the theme's symbols inked in a colour of the view's own (the theme draws them grey, which
// a dark window or an orange warning would lose).
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <string_view>

class QLabel;
class QWidget;

namespace tavlen::CloudTaskStyle {

// Orange in both themes: a warning, not an error.
QColor attention();
// The colour of secondary text in the widget's palette.
QColor secondary(const QWidget& widget);
// The caption and the smallest caption sizes of the widget's font.
QFont caption(const QFont& base);
QFont smallCaption(const QFont& base);
QFont semibold(const QFont& base);

// Shows the label's text in the secondary colour, or in the attention colour.
void makeSecondary(QWidget* widget);
void makeAttention(QWidget* widget);

// The theme's symbol (SymbolIcon's names, or the theme's own icon names) drawn at `side` points
// in `ink`; null when the theme has none.
QPixmap symbol(std::string_view name, const QColor& ink, int side, qreal devicePixelRatio);
QIcon symbolIcon(std::string_view name, const QColor& ink, int side);
// A label that shows the symbol, sized to it.
QLabel* symbolLabel(std::string_view name, const QColor& ink, int side, QWidget* parent);

}  // namespace tavlen::CloudTaskStyle
