/*
 * Keeps the whole text in full_ and gives QLabel a middle-elided copy of it, worked out again on
 * each change of text or width.
 */
#include "Tavlen/tools/queueviews/MiddleElidedLabel.h"

#include <algorithm>

namespace tavlen {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    elide();
}

QSize MiddleElidedLabel::sizeHint() const {
    // Measured from full_, not from the shown text: a hint taken from the shortened text would
    // keep the label narrow after room came back.
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const { return {20, QLabel::minimumSizeHint().height()}; }

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 20));
    if (shown != text()) setText(shown);
    // The tooltip carries the whole text only while something is cut out of the label.
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace tavlen
