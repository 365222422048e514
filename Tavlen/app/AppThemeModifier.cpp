/*
 * Colours a window through the palette of its root widget, which its children inherit, and keeps
 * those colours in step with the shared theme store.
 */
#include "Tavlen/app/AppThemeModifier.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace tavlen {

void applyAppTheme(QWidget* root, AppTheme theme) {
    QPalette palette = QApplication::palette();
    // Any other theme keeps the application's palette as it is. Since each call starts from that
    // palette, leaving forest also drops its colours.
    if (theme == AppTheme::forest) {
        const QColor text = AppThemes::foregroundColor(theme);
        palette.setColor(QPalette::Window, AppThemes::windowBackground(theme));
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Base, AppThemes::panelBackground(theme));
        palette.setColor(QPalette::AlternateBase, AppThemes::quaternaryFill(theme, 1));
        palette.setColor(QPalette::Button, AppThemes::panelBackground(theme));
        palette.setColor(QPalette::Highlight, AppThemes::accentColor(theme));
        palette.setColor(QPalette::HighlightedText, AppThemes::windowBackground(theme));
        palette.setColor(QPalette::Link, AppThemes::accentColor(theme));
    }
    root->setPalette(palette);
    root->setAutoFillBackground(true);
}

void followAppTheme(QWidget* root) {
    AppThemeStore& store = AppThemeStore::shared();
    applyAppTheme(root, store.theme());
    // With root as the context object the connection ends when root is destroyed, so the captured
    // pointer is never used afterwards.
    QObject::connect(&store, &AppThemeStore::themeChanged, root, [root] { applyAppTheme(root, AppThemeStore::shared().theme()); });
}

}  // namespace tavlen
