#include "Tavlen/editor/inspector/InspectorColorWell.h"

#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/media/formatting/MediaFormatters.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace tavlen {

InspectorColorWell::InspectorColorWell(std::function<SubtitleColor()> get, bool withOpacity, QWidget* parent)
    : QToolButton(parent), get_(std::move(get)), withOpacity_(withOpacity) {
    setObjectName("InspectorColorWell");
    setFixedSize(38, 20);
    setIconSize(QSize(30, 12));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
    refresh();
}

QColor InspectorColorWell::qColor(const SubtitleColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.opacity));
}

SubtitleColor InspectorColorWell::subtitleColor(const QColor& c) {
    const RGBA rgba = rgbaComponents(c);
    return SubtitleColor(rgba.red, rgba.green, rgba.blue, rgba.opacity);
}

void InspectorColorWell::refresh() {
    const QColor colour = qColor(get_ ? get_() : SubtitleColor::white);
    QPixmap swatch(iconSize());
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    // A checkerboard under a translucent colour shows its opacity.
    for (int x = 0; x < swatch.width(); x += 6)
        for (int y = 0; y < swatch.height(); y += 6)
            p.fillRect(x, y, 6, 6, ((x + y) / 6) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
    p.fillRect(swatch.rect(), colour);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
}

QColorDialog* InspectorColorWell::dialog() const { return dialog_; }

void InspectorColorWell::openDialog() {
    if (dialog_) return;
    dialog_ = new QColorDialog(qColor(get_ ? get_() : SubtitleColor::white), this);
    dialog_->setOption(QColorDialog::ShowAlphaChannel, withOpacity_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        if (onPick) onPick(subtitleColor(c));
    });
    dialog_->open();
}

}  // namespace tavlen
