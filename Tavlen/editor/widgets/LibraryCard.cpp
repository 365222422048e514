#include "Tavlen/editor/widgets/LibraryCard.h"

#include "Tavlen/editor/workspace/AppTheme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// Between the picture and the title.
constexpr double kTitleGap = 3;

}  // namespace

LibraryCard::LibraryCard(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

void LibraryCard::setSelectedCard(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void LibraryCard::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    hoveringChanged();
    update();
}

QFont LibraryCard::titleFont() const {
    QFont f = font();
    f.setPointSizeF(std::max(f.pointSizeF() - 2, 7.0));
    return f;
}

QRectF LibraryCard::pictureRect() const { return QRectF(0, 0, width(), width() * 9.0 / 16.0); }

int LibraryCard::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(width * 9.0 / 16.0 + kTitleGap + QFontMetricsF(titleFont()).height()));
}

QSize LibraryCard::sizeHint() const { return {96, heightForWidth(96)}; }
QSize LibraryCard::minimumSizeHint() const { return {76, heightForWidth(76)}; }

void LibraryCard::paintFrame(QPainter& p, const QRectF& picture, const QString& title) const {
    paintEdge(p, picture);
    paintTitle(p, picture, title);
}

namespace {

// The name is small type: its ink (the disabled one too, and the selected card's accent, which
// in Classic is the desktop's selection colour) is held at small-text contrast on the column's
// ground.
QColor primaryInk(const QPalette& palette) {
    return AppThemes::readableInk(palette.color(QPalette::WindowText), AppThemes::windowGround(palette),
                                  AppThemes::kSmallTextContrast);
}

}  // namespace

void LibraryCard::paintEdge(QPainter& p, const QRectF& picture) const {
    const QColor accent = AppThemes::accentColor(AppThemeStore::shared().theme());
    const double border = selected_ ? 2 : 1;
    QColor edge = primaryInk(palette());
    edge.setAlphaF(0.15f);
    p.save();
    p.setPen(QPen(selected_ ? accent : edge, border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(picture.adjusted(border / 2, border / 2, -border / 2, -border / 2), kRadius - border / 2,
                      kRadius - border / 2);
    p.restore();
}

void LibraryCard::paintTitle(QPainter& p, const QRectF& picture, const QString& title, bool off) const {
    const QColor ground = AppThemes::windowGround(palette());
    const QColor primary = primaryInk(palette());
    const QColor accent = AppThemes::accentColor(AppThemeStore::shared().theme());
    QColor ink = selected_ ? AppThemes::readableInk(accent, ground, AppThemes::kSmallTextContrast) : primary;
    // Off, the ink moves towards the ground until it reads at text contrast: its antialiased
    // small glyphs then still show at line contrast, well short of the name of a card that is on.
    if (off) ink = AppThemes::disabledInk(ink, ground, AppThemes::kTextContrast);
    p.save();
    p.setFont(titleFont());
    p.setPen(ink);
    const QRectF titleBox(0, picture.bottom() + kTitleGap, width(), height() - picture.bottom() - kTitleGap);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(titleFont()).elidedText(title, Qt::ElideRight, titleBox.width()));
    p.restore();
}

bool LibraryCard::movedIntoDrag(const QMouseEvent* event) const {
    return (event->buttons() & Qt::LeftButton) &&
           (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance();
}

void LibraryCard::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void LibraryCard::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void LibraryCard::mousePressEvent(QMouseEvent* event) {
    pressPoint_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

}  // namespace tavlen
