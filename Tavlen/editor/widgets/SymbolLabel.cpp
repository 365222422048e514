/*
 * Draws a symbol into a label as a pixmap tinted with the label's text ink. keepSymbol() stores
 * the symbol, side and alpha as properties of the label, and drawSymbol() reads them back, both on
 * that call and whenever the shared watcher sees a listed event.
 */
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/RedrawWatcher.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace tavlen {
namespace {

constexpr const char* kSymbol = "orvikSymbol";
constexpr const char* kSide = "orvikSymbolSide";
constexpr const char* kAlpha = "orvikSymbolAlpha";

void drawSymbol(QLabel* label) {
    const QString symbol = label->property(kSymbol).toString();
    const int side = label->property(kSide).toInt();
    const double alpha = label->property(kAlpha).toDouble();
    const QIcon icon = SymbolIcon::icon(symbol.toStdString());
    if (icon.isNull() || side <= 0) {
        label->clear();
        return;
    }
    const QPalette palette = label->palette();
    // An enabled label in an inactive window still uses the Active colours.
    const QPalette::ColorGroup group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor ground = AppThemes::windowGround(palette, group);
    const QColor ink = alpha < 1 ? AppThemes::secondaryInk(palette.color(group, QPalette::WindowText), alpha, ground)
                                 : AppThemes::readableInk(palette.color(group, QPalette::WindowText), ground);
    // The icon's own picture gives the shape; the label's ink its colour.
    QPixmap pm = icon.pixmap(QSize(side, side), label->devicePixelRatioF());
    QPainter tint(&pm);
    // SourceIn keeps the icon's alpha and replaces its colour.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // pm.size() counts device pixels while the painter works in logical ones: at ratio 2 a side of
    // 16 gives a 32 by 32 fill, which covers the picture and is clipped to it.
    tint.fillRect(QRect(QPoint(0, 0), pm.size()), ink);
    // Painting has to end before the label takes the pixmap.
    tint.end();
    label->setPixmap(pm);
}

// One watcher for every symbol label: it holds no state of its own.
RedrawWatcher& symbolLabelWatcher() {
    static RedrawWatcher* watcher = new RedrawWatcher(
        {QEvent::PaletteChange, QEvent::StyleChange, QEvent::EnabledChange, QEvent::ScreenChangeInternal},
        [](QWidget* w) {
            if (auto* label = qobject_cast<QLabel*>(w)) drawSymbol(label);
        });
    return *watcher;
}

}  // namespace

void keepSymbol(QLabel* label, std::string_view symbol, int side, double alpha) {
    if (!label) return;
    // Setting a property sends an event the watcher does not list, so nothing is drawn until all
    // three are stored.
    label->setProperty(kSymbol, QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size())));
    label->setProperty(kSide, side);
    label->setProperty(kAlpha, alpha);
    // The flag keeps later calls from installing the filter again.
    if (!label->property("orvikSymbolWatched").toBool()) {
        label->setProperty("orvikSymbolWatched", true);
        label->installEventFilter(&symbolLabelWatcher());
    }
    drawSymbol(label);
}

}  // namespace tavlen
