/*
 * Keeps the full text apart from the text QLabel shows, and works out the shown text again
 * whenever the full text, the width, the minimum width or the tooltip setting changes. Size hints
 * must come from the full text: measured on the shortened one, the label would never ask for its
 * room back.
 */
#include "Tavlen/editor/widgets/ElidedLabel.h"

#include <algorithm>

namespace tavlen {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {minimumTextWidth_, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::setMinimumTextWidth(int width) {
    width = std::max(width, 0);
    if (width == minimumTextWidth_) return;
    minimumTextWidth_ = width;
    updateGeometry();
    elide();
}

void ElidedLabel::setShowsFullTextAsToolTip(bool shows) {
    if (shows == fullTextAsToolTip_) return;
    fullTextAsToolTip_ = shows;
    // Only a tooltip the label set itself is taken back.
    if (!shows && !full_.isEmpty() && toolTip() == full_) setToolTip(QString());
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, mode_, std::max(width(), minimumTextWidth_));
    // Setting a label's text asks for a new layout, so an unchanged result is left alone to avoid
    // needless rounds of resizing.
    if (shown != text()) setText(shown);
    if (fullTextAsToolTip_) setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace tavlen
