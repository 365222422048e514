#include "Tavlen/editor/canvas/InlineTextField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tavlen::InlineTextField {

int fitHeight(QPlainTextEdit& field, int maxLines) {
    // Lines of the field's own font; a plain text document measures its height in lines.
    const QFontMetricsF m(field.font());
    const int needed = std::max(static_cast<int>(std::ceil(field.document()->size().height())), 1);
    const int lines = std::min(needed, maxLines);
    // A scroll bar only once the text outgrows the lines; a little slack keeps it away before.
    field.setVerticalScrollBarPolicy(needed > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const double height = lines * m.lineSpacing() + 2 * field.document()->documentMargin() + 2 * field.frameWidth() + 2;
    const int fixed = static_cast<int>(std::ceil(height));
    field.setFixedHeight(fixed);
    return fixed;
}

bool submits(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && !key.modifiers().testFlag(Qt::ShiftModifier);
}

bool focusLossEnds(const QFocusEvent& event) {
    return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}

void handKeysBack(QWidget& editor, QWidget* host) {
    QWidget* focus = QApplication::focusWidget();
    if (!host || !focus || (focus != &editor && !editor.isAncestorOf(focus))) return;
    host->setFocus(Qt::OtherFocusReason);
}

}  // namespace tavlen::InlineTextField
