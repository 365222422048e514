#pragma once
// Applies the colour theme to a window's widget tree and keeps it applied when the theme
// changes: palette (window, text, accent) and, for `forest`, the light scheme.
#include "Tavlen/editor/workspace/AppTheme.h"

class QWidget;

namespace tavlen {

void applyAppTheme(QWidget* root, AppTheme theme);
// Applies the shared store's theme now and on every change, for as long as `root` lives.
void followAppTheme(QWidget* root);

}  // namespace tavlen
