/*
 * Builds fonts in pixel sizes from the application font or the system's fixed-pitch one, and
 * leaves fading and the accent colour to the editor's helpers.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryLook.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QApplication>
#include <QFontDatabase>

namespace tavlen::AudioLibraryLook {

QFont font(int pixels) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

QFont digits(int pixels) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    return f;
}

void fade(QWidget* widget, double alpha) { keepSecondaryInk(widget, alpha); }

// Reads the theme at each call, so a stored result does not follow a later change.
QColor tint() { return AppThemes::accentColor(AppThemeStore::shared().theme()); }

}  // namespace tavlen::AudioLibraryLook
