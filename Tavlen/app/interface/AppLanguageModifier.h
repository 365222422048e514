#pragma once
// Hands the chosen interface language to a window's widget tree: an explicit language sets the
// locale that its views format numbers and dates in; `system` leaves the desktop's. Follows
// every change for as long as the window lives. Applied at every window root, before the theme.
class QWidget;

namespace tavlen {

class AppLanguageStore;

void applyAppLanguage(QWidget* root, const AppLanguageStore& store);
void followAppLanguage(QWidget* root, AppLanguageStore& store);
// The shared store's language.
void followAppLanguage(QWidget* root);

}  // namespace tavlen
