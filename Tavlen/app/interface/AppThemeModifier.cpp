/*
 * Lays the theme's palette over one widget tree or the whole application, now and on each theme
 * change. Both paths derive it from the same kept desktop palette.
 */
#include "Tavlen/app/interface/AppThemeModifier.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace tavlen {
namespace {

// The desktop's own palette, taken before any theme is laid over the application's.
const QPalette& desktopPalette() {
    // Fetched on the first call only. Each theme starts from these colours, so switching themes
    // does not build on the previous theme's palette.
    static const QPalette palette = QApplication::palette();
    return palette;
}

void applyApplicationTheme(AppTheme theme) {
    PerfCounters::countBody("AppThemeModifier");
    QApplication::setPalette(AppThemes::palette(theme, desktopPalette()));
}

}  // namespace

void applyAppTheme(QWidget* root, AppTheme theme) {
    PerfCounters::countBody("AppThemeModifier");
    const QPalette palette = AppThemes::palette(theme, desktopPalette());
    root->setPalette(palette);
    root->setAutoFillBackground(true);
}

void followAppTheme(QWidget* root) {
    AppThemeStore& store = AppThemeStore::shared();
    applyAppTheme(root, store.theme());
    QObject::connect(&store, &AppThemeStore::themeChanged, root, [root] { applyAppTheme(root, AppThemeStore::shared().theme()); });
}

void followAppThemeInEveryWindow() {
    // Called for its side effect: it captures the desktop's palette before the application's own
    // is replaced.
    desktopPalette();
    AppThemeStore& store = AppThemeStore::shared();
    applyApplicationTheme(store.theme());
    QObject::connect(&store, &AppThemeStore::themeChanged, qApp, [] { applyApplicationTheme(AppThemeStore::shared().theme()); });
}

}  // namespace tavlen
