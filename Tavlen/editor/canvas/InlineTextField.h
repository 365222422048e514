#pragma once
// The growing text field of the preview's inline editors: as tall as its text from one line up
// to `maxLines`, then it scrolls.

class QPlainTextEdit;

namespace tavlen::InlineTextField {

// Sets the field's fixed height for its current text; returns that height.
int fitHeight(QPlainTextEdit& field, int maxLines);

}  // namespace tavlen::InlineTextField
