#pragma once
// Applies the colour theme to a window's widget tree and keeps it applied when the theme
// changes: palette (window, text, accent) and, for `forest`, the light scheme.
#include "Tavlen/editor/workspace/AppTheme.h"

class QWidget;

namespace tavlen {

void applyAppTheme(QWidget* root, AppTheme theme);
// Applies the shared store's theme now and on every change, for as long as `root` lives.
void followAppTheme(QWidget* root);
// The application's own palette takes the shared store's theme now and on every change, so that
// every window the application opens without a themed parent (sheets, pickers, popups, the file
// and colour dialogs) draws as the themed main window does, its inks readable on their grounds.
void followAppThemeInEveryWindow();

}  // namespace tavlen
