#pragma once
// The growing text field of the preview's inline editors: as tall as its text from one line up
// to `maxLines`, then it scrolls.

class QFocusEvent;
class QKeyEvent;
class QPlainTextEdit;
class QWidget;

namespace tavlen::InlineTextField {

// Sets the field's fixed height for its current text; returns that height.
int fitHeight(QPlainTextEdit& field, int maxLines);
// Return or Enter without Shift ends the editing; Shift+Return breaks the line.
bool submits(const QKeyEvent& key);
// Whether losing the keys ends the editing: a context menu or another window taking them does not.
bool focusLossEnds(const QFocusEvent& event);
// Before a closing editor hides: the keys it holds go back to `host` (the preview it lies on),
// not on along the tab chain to whatever field comes next, so that the window's shortcuts
// (Ctrl+Z, the editor's single keys) answer at once. Nothing when the editor holds no keys.
void handKeysBack(QWidget& editor, QWidget* host);

}  // namespace tavlen::InlineTextField
