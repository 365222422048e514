/*
 * Derives the cloud task views' fonts and colours from the font or widget passed in, and recolours
 * theme symbols; nothing is cached between calls. Both symbolIcon and symbolLabel draw through
 * symbol, so a name the theme lacks ends as an icon without pixmaps or a blank label of the same
 * size, not as an error.
 */
#include "Tavlen/cloud/tasks/ui/CloudTaskStyle.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tavlen::CloudTaskStyle {

QColor attention() { return QColor(0xE0, 0x7B, 0x00); }

QColor secondary(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

namespace {
QFont scaledCloudFont(const QFont& base, double factor) {
    QFont font = base;
    // A font set in pixels reports a point size of -1, so the scaling works in whichever unit the
    // font carries. Pixel sizes are truncated and held at 8 or more: 13 at 0.82 gives 10, while 9
    // gives 7 and is raised to 8.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0) font.setPixelSize(std::max(8, static_cast<int>(font.pixelSize() * factor)));
    return font;
}
}  // namespace

QFont caption(const QFont& base) { return scaledCloudFont(base, 0.9); }
QFont smallCaption(const QFont& base) { return scaledCloudFont(base, 0.82); }

QFont semibold(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

void makeSecondary(QWidget* widget) { widget->setForegroundRole(QPalette::PlaceholderText); }

void makeAttention(QWidget* widget) {
    keepToneInk(widget, attention(), QPalette::WindowText);
    keepToneInk(widget, attention(), QPalette::ButtonText);
    widget->setForegroundRole(QPalette::WindowText);
}

QPixmap symbol(std::string_view name, const QColor& ink, int side, qreal devicePixelRatio) {
    QIcon icon = SymbolIcon::icon(name);
    // A name of the theme itself (the disclosure triangles), once SymbolIcon set the theme up.
    if (icon.isNull()) icon = QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    if (icon.isNull()) return {};
    // Rounds to the nearest device pixel: 14 points at a ratio of 1.25 are 17.5, so 18.
    const int pixels = static_cast<int>(side * devicePixelRatio + 0.5);
    QPixmap drawn = icon.pixmap(QSize(pixels, pixels));
    if (drawn.isNull()) return {};
    // The symbol's shape, filled with the ink.
    QPixmap inked(drawn.size());
    inked.fill(Qt::transparent);
    QPainter p(&inked);
    p.drawPixmap(0, 0, drawn);
    // SourceIn keeps the alpha already painted and takes only the colour from the fill, so soft
    // edges survive. The default mode would leave a solid square.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(inked.rect(), ink);
    p.end();
    inked.setDevicePixelRatio(devicePixelRatio);
    return inked;
}

QIcon symbolIcon(std::string_view name, const QColor& ink, int side) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        if (QPixmap pm = symbol(name, ink, side, ratio); !pm.isNull()) icon.addPixmap(pm);
    return icon;
}

QLabel* symbolLabel(std::string_view name, const QColor& ink, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    label->setPixmap(symbol(name, ink, side, ratio));
    label->setFixedSize(side, side);
    return label;
}

}  // namespace tavlen::CloudTaskStyle
