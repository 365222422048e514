#include "Tavlen/app/interface/AppThemeModifier.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace tavlen {

void applyAppTheme(QWidget* root, AppTheme theme) {
    const QPalette palette = AppThemes::palette(theme, QApplication::palette());
    root->setPalette(palette);
    root->setAutoFillBackground(true);
}

void followAppTheme(QWidget* root) {
    AppThemeStore& store = AppThemeStore::shared();
    applyAppTheme(root, store.theme());
    QObject::connect(&store, &AppThemeStore::themeChanged, root, [root] { applyAppTheme(root, AppThemeStore::shared().theme()); });
}

}  // namespace tavlen
