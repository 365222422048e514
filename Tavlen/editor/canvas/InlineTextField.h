#pragma once
// The growing text field of the preview's inline editors: as tall as its text from one line up
// to `maxLines`, then it scrolls.

class QFocusEvent;
class QKeyEvent;
class QPlainTextEdit;

namespace tavlen::InlineTextField {

// Sets the field's fixed height for its current text; returns that height.
int fitHeight(QPlainTextEdit& field, int maxLines);
// Return or Enter without Shift ends the editing; Shift+Return breaks the line.
bool submits(const QKeyEvent& key);
// Whether losing the keys ends the editing: a context menu or another window taking them does not.
bool focusLossEnds(const QFocusEvent& event);

}  // namespace tavlen::InlineTextField
