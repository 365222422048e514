/*
 * Paints a colour as a button and opens a colour dialog on a click, converting between
 * SubtitleColor and QColor on the way. The colour comes in through get_ and goes out through
 * onPick. A pick does not touch the swatch itself: the owner stores the colour and calls refresh()
 * to make the swatch follow.
 */
#include "Tavlen/editor/inspector/InspectorColorWell.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/formatting/MediaFormatters.h"

#include <QColorDialog>
#include <QPainter>

namespace tavlen {

InspectorColorWell::InspectorColorWell(std::function<SubtitleColor()> get, bool withOpacity, QWidget* parent)
    : QToolButton(parent), get_(std::move(get)), withOpacity_(withOpacity) {
    setObjectName("InspectorColorWell");
    setFixedSize(38, 20);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
    refresh();
}

QColor InspectorColorWell::qColor(const SubtitleColor& saved) {
    const SubtitleColor c = saved.drawn();
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.opacity));
}

SubtitleColor InspectorColorWell::subtitleColor(const QColor& c) {
    const RGBA rgba = rgbaComponents(c);
    return SubtitleColor(rgba.red, rgba.green, rgba.blue, rgba.opacity);
}

void InspectorColorWell::refresh() {
    const QColor colour = qColor(get_ ? get_() : SubtitleColor::white);
    // shown_ starts as an invalid QColor, so the first call always goes on; later ones repaint
    // only for a different colour.
    if (colour == shown_) return;
    shown_ = colour;
    update();
}

void InspectorColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Room outside the edge for the focus ring.
    const QRect swatch = rect().adjusted(2, 2, -2, -2);
    // A checkerboard under a translucent colour shows its opacity.
    p.setClipRect(swatch);
    // Cells alternate by the parity of their distance from the corner: the first has sum 0 and is
    // white, its neighbour 6 / 6 = 1 is grey, the next diagonal one 12 / 6 = 2 is white. The 34 by
    // 16 swatch is no multiple of 6, so the clip trims the last cells.
    for (int x = swatch.left(); x <= swatch.right(); x += 6)
        for (int y = swatch.top(); y <= swatch.bottom(); y += 6)
            p.fillRect(x, y, 6, 6, ((x + y - swatch.left() - swatch.top()) / 6) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
    p.fillRect(swatch, shown_);
    if (isDown()) {
        QColor pressed = palette().color(QPalette::WindowText);
        pressed.setAlphaF(0.2f);
        p.fillRect(swatch, pressed);
    }
    p.setClipping(false);
    // The well's own edge, in the line every control's edge takes: the colour shown may be the
    // panel's own (white on a light panel), and the well still shows where it is.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.setPen(QPen(AppThemes::controlEdge(palette(), group), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches a pixel past the given width and height, so the rectangle is one
    // smaller to stay within the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        p.setPen(QPen(AppThemes::readableInk(palette().color(group, QPalette::Highlight), AppThemes::windowGround(palette(), group),
                                             AppThemes::kLineContrast),
                      1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QColorDialog* InspectorColorWell::dialog() const { return dialog_; }

void InspectorColorWell::openDialog() {
    // A click while the dialog is open does nothing. Closing deletes the dialog, which clears the
    // pointer and lets the next click open a new one.
    if (dialog_) return;
    dialog_ = new QColorDialog(qColor(get_ ? get_() : SubtitleColor::white), this);
    dialog_->setOption(QColorDialog::ShowAlphaChannel, withOpacity_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        if (onPick) onPick(subtitleColor(c));
    });
    // Read only here, so the flag must be set before the dialog opens. With it on, OK reports the
    // final colour once more.
    if (reportsEveryChange)
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
            if (onPick) onPick(subtitleColor(c));
        });
    dialog_->open();
}

}  // namespace tavlen
