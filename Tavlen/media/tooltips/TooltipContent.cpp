/*
 * Measures and places the help line and badge once, in the constructor, with fixed geometry
 * instead of a layout, and keeps the resulting size for sizeHint(). The two texts are child labels
 * that draw themselves; paintEvent() draws the backing, outline and chip beneath them. Nothing is
 * measured again later, so a changed text needs a new object.
 */
#include "Tavlen/media/tooltips/TooltipContent.h"

#include "Tavlen/media/formatting/InkContrast.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
constexpr int padX = 8, padY = 5, spacing = 6;
constexpr int badgePadX = 4, badgePadY = 1;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
}  // namespace

TooltipContent::TooltipContent(const QString& label, const std::optional<QString>& shortcut, const QPalette& palette,
                               QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)) {
    PerfCounters::countBody("TooltipContent");
    setPalette(palette);
    const QColor primary = palette.color(QPalette::WindowText);

    QFont labelFont = font();
    labelFont.setPixelSize(11);
    label_->setFont(labelFont);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette lp = label_->palette();
    lp.setColor(QPalette::WindowText, primary);
    label_->setPalette(lp);

    QSize badgeSize;
    if (shortcut && !shortcut->isEmpty()) {
        badge_ = new QLabel(*shortcut, this);
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::Medium);
        badge_->setFont(badgeFont);
        badge_->setTextFormat(Qt::PlainText);
        badge_->setAlignment(Qt::AlignCenter);
        QPalette bp = badge_->palette();
        // The secondary ink (the primary at 60 %) where it reads on the chip; where the theme's
        // inks sit too close to its ground for that, as near the primary as it takes to read.
        const QColor window = InkContrast::composite(palette.color(QPalette::Window), QColor(Qt::white));
        const QColor chip = InkContrast::composite(withAlpha(primary, 0.10), window);
        double alpha = 0.6;
        // Raises the opacity in steps of 0.05 from 0.6 until the ink, blended over the chip,
        // reaches a ratio of 4.5 or is fully opaque. The sum of steps can land slightly above 1,
        // hence the clamp below.
        while (alpha < 1 && InkContrast::ratio(InkContrast::composite(withAlpha(primary, alpha), chip), chip) < 4.5)
            alpha += 0.05;
        bp.setColor(QPalette::WindowText, withAlpha(primary, std::min(alpha, 1.0)));
        badge_->setPalette(bp);
        const QFontMetrics fm(badgeFont);
        badgeSize = QSize(fm.horizontalAdvance(*shortcut) + 2 * badgePadX, fm.height() + 2 * badgePadY);
    }

    // The label takes what the badge leaves of the 320 points, and wraps beyond it.
    const QFontMetrics fm(labelFont);
    const int badgeRoom = badge_ ? badgeSize.width() + spacing : 0;
    // With a badge 40 wide the label gets 320 - 16 - 46 = 258; without one it gets 304. The floor
    // of 1 keeps the width positive when a very long badge uses up the whole row.
    const int room = std::max(1, maxWidth - 2 * padX - badgeRoom);
    int natural = 0;
    if (!label.isEmpty())
        for (const QString& line : label.split(QChar('\n'))) natural = std::max(natural, fm.horizontalAdvance(line) + 1);
    const int labelWidth = std::min(natural, room);
    // The height depends on the font and word wrap, so both must be set on the label before this
    // call.
    const int labelHeight = label.isEmpty() ? 0 : label_->heightForWidth(labelWidth);
    // Without a badge, badgeSize is still the default -1 by -1, so the label's height wins here.
    // The shorter of the two is then centred in the row.
    const int rowHeight = std::max(labelHeight, badgeSize.height());
    label_->setGeometry(padX, padY + (rowHeight - labelHeight) / 2, labelWidth, labelHeight);
    if (badge_) {
        badge_->setGeometry(padX + labelWidth + spacing, padY + (rowHeight - badgeSize.height()) / 2, badgeSize.width(),
                            badgeSize.height());
    }
    const int contentWidth = labelWidth + badgeRoom;
    // With neither text nor badge the size is 0 by 0, not the bare padding of 16 by 10, so that
    // InstantTooltipController::show() drops it as too small.
    fitting_ = contentWidth <= 0 && rowHeight <= 0 ? QSize(0, 0)
                                                    : QSize(contentWidth + 2 * padX, rowHeight + 2 * padY);
    resize(fitting_);
}

void TooltipContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    QPainterPath back;
    // Half a pixel inwards, so the outline, 1 wide and centred on the path, stays inside the
    // widget.
    back.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.97f);
    p.fillPath(back, material);
    p.setPen(QPen(withAlpha(primary, 0.12), 1));
    p.drawPath(back);
    if (badge_) {
        QPainterPath chip;
        chip.addRoundedRect(QRectF(badge_->geometry()), 3, 3);
        // The same 10 % tint that the constructor measured the badge's ink against; the two must
        // change together.
        p.fillPath(chip, withAlpha(primary, 0.10));
    }
}

}  // namespace tavlen
