/*
 * Lets the user choose a region on one screen and reports it through onFinish_. A press stores one
 * of three gestures in drag_, each move recomputes selection_ from it with the
 * RegionSelectionLayout functions, and the release clears it. Changes to the selection are
 * followed by layoutButtons and a repaint, which keeps the buttons, outline and label together.
 * Return, a double click or the Record button leads to confirm; Escape or the Cancel button
 * answers with nullopt. The view does not close itself: that is left to the callback.
 */
#include "Tavlen/editor/recording/RegionSelectionView.h"

#include "model/project/Localized.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace tavlen {

namespace {

using RegionMapper = ScreenRecordingCoordinateMapper;
namespace RL = RegionSelectionLayout;

// Read afresh at each use, so a new palette shows at the next paint; drawHandles compares it with
// the colour of its cached image.
QColor regionAccentColour() { return QGuiApplication::palette().color(QPalette::Highlight); }
// The warning orange of the size label when the selection is too small.
const QColor kRegionWarningOrange(255, 149, 0);

QFont regionLabelFont() {
    // The interface font's digits are all of one width (DejaVu Sans, Noto Sans), so the label
    // keeps its width while the numbers change.
    QFont font = QGuiApplication::font();
    font.setPixelSize(static_cast<int>(RL::labelFontSize));
    font.setWeight(QFont::Medium);
    return font;
}

QString regionQText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RegionSelectionView::RegionSelectionView(const RegionOverlayScreen& screen, RegionAspectRatio ratio,
                                         std::function<void(std::optional<Result>)> onFinish, QWidget* parent)
    : QWidget(parent), screenRef_(screen), ratio_(ratio), onFinish_(std::move(onFinish)) {
    const ScreenRect frame = screen.display.boundsInPoints.standardized();
    setFixedSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the handles.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    cancelButton_ = makeButton("Cancel", false);
    recordButton_ = makeButton("Record", true);
    connect(recordButton_, &QPushButton::clicked, this, [this] { confirmTapped(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelTapped(); });
    // Both buttons have to exist by now, since layoutButtons uses them unchecked.
    selection_ = RegionMapper::defaultRegion(bounds(), value(ratio_));
    layoutButtons();
}

// The screen's place among the others is dropped here; confirm adds it back.
ScreenRect RegionSelectionView::bounds() const {
    const ScreenRect frame = screenRef_.display.boundsInPoints.standardized();
    return {0, 0, frame.width, frame.height};
}

void RegionSelectionView::setSelection(const ScreenRect& selection) {
    selection_ = selection.standardized();
    layoutButtons();
    update();
}

ScreenPoint RegionSelectionView::toView(const QPointF& p) const { return {p.x(), bounds().height - p.y()}; }

// A rectangle's top edge becomes its y in Qt: in a view 1080 high, y = 100 with height 200 gives a
// widget top of 780.
QRectF RegionSelectionView::toWidget(const ScreenRect& r) const {
    const ScreenRect s = r.standardized();
    return {s.x, bounds().height - s.y - s.height, s.width, s.height};
}

namespace {

// The overlay's push buttons: a rounded pill in one colour with its title, painted directly
// (the overlay repaints them at every step of a drag, where a style sheet costs a lot).
class RegionOverlayButton : public QPushButton {
public:
    RegionOverlayButton(const QString& title, bool prominent, QWidget* parent)
        : QPushButton(title, parent), prominent_(prominent) {
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Leaves 18 points on either side of the title and 6 above and below it.
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()) + 36, m.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill, ink;
        if (prominent_) {
            // Only the prominent button has disabled colours, because layoutButtons disables
            // Record and never Cancel.
            fill = isEnabled() ? regionAccentColour() : QColor(110, 110, 110);
            if (isDown()) fill = fill.darker(130);
            ink = isEnabled() ? QColor(Qt::white) : QColor(208, 208, 208);
        } else {
            fill = isDown() ? QColor(216, 216, 216) : QColor(242, 242, 242);
            ink = QColor(26, 26, 26);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool prominent_;
};

}  // namespace

QPushButton* RegionSelectionView::makeButton(const char* title, bool isDefault) {
    auto* button = new RegionOverlayButton(regionQText(localized(title)), isDefault, this);
    // Keeps the untranslated title, the key that retranslate looks up again; the text on show may
    // already be in another language.
    button->setProperty("englishTitle", QString::fromUtf8(title));
    // The keys belong to the view (Return records, Escape cancels): the buttons never take them.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    // Sized once here and on a change of language: the titles alone decide the size.
    button->resize(button->sizeHint());
    return button;
}

void RegionSelectionView::retranslate() {
    for (QPushButton* b : {recordButton_, cancelButton_}) {
        b->setText(regionQText(localized(b->property("englishTitle").toString().toStdString())));
        b->resize(b->sizeHint());
    }
    // The new titles change the buttons' widths, so their places have to be worked out again after
    // the resize.
    layoutButtons();
    update();
}

// Has to run after each change of the selection or of a button's size. It also switches Record on
// and off; confirm repeats that test because Return and the double click do not go through the
// button.
void RegionSelectionView::layoutButtons() {
    recordButton_->setEnabled(RegionMapper::isUsableRegion(selection_));
    const QSize r = recordButton_->size(), c = cancelButton_->size();
    const RL::ButtonPlacement place = RL::buttonPlacement(selection_, bounds(), {double(r.width()), double(r.height())},
                                                        {double(c.width()), double(c.height())});
    // The layout gives bottom-left corners while move() wants the top-left one, so the whole
    // rectangle is flipped: in a view 1080 high, a button 28 high at y = 38 lands at a top of
    // 1014.
    const QRectF cancelRect = toWidget({place.cancelOrigin.x, place.cancelOrigin.y, double(c.width()), double(c.height())});
    const QRectF recordRect = toWidget({place.recordOrigin.x, place.recordOrigin.y, double(r.width()), double(r.height())});
    cancelButton_->move(cancelRect.topLeft().toPoint());
    recordButton_->move(recordRect.topLeft().toPoint());
}

RegionSelectionLayout::SizeLabel RegionSelectionView::sizeLabel() const {
    return RL::sizeLabel(selection_, screenRef_.display);
}

void RegionSelectionView::confirm() {
    if (!RegionMapper::isUsableRegion(selection_)) return;
    const double mainHeight = screenRef_.mainDisplayHeightInPoints;
    // selection_ counts from this screen's own bottom-left corner. It is shifted by that corner's
    // position in the global bottom-left space, and the mapper then makes it local to the display.
    // Both conversions must be given the same main display height.
    const ScreenRect frame = RegionMapper::appKitRect(screenRef_.display.boundsInPoints.standardized(), mainHeight);
    const ScreenRect global = selection_.offsetBy(frame.minX(), frame.minY());
    const std::optional<ScreenRect> local = RegionMapper::displayLocalRect(global, screenRef_.display, mainHeight);
    if (!local) return;  // not wholly on the display: stay open
    if (onFinish_) onFinish_(Result{screenRef_.displayID, *local});
}

void RegionSelectionView::cancelTapped() {
    if (onFinish_) onFinish_(std::nullopt);
}

void RegionSelectionView::beginGesture(const ScreenPoint& point) {
    // Handles are tested first because their squares reach 11 points into the selection, where a
    // press would otherwise start a move. The fixed point is taken once, at the press, as the
    // selection changes during the drag.
    if (const auto handle = RL::hitHandle(point, selection_))
        drag_ = RegionSelectionGesture::Resizing{*handle, RL::fixedPoint(*handle, selection_)};
    else if (selection_.contains(point))
        drag_ = RegionSelectionGesture::Moving{{point.x - selection_.minX(), point.y - selection_.minY()}};
    else
        drag_ = RegionSelectionGesture::Drawing{point};  // the selection waits for the first drag
    update();
}

void RegionSelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    beginGesture(toView(event->position()));
}

// Qt sends this in place of the second press, so outside the selection it has to begin a gesture
// itself, or a drag right after a click would do nothing.
void RegionSelectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    const ScreenPoint point = toView(event->position());
    if (selection_.contains(point)) {
        // Cleared before confirm, which may refuse and leave the view open; later moves must not
        // then continue an old gesture.
        drag_.reset();
        confirm();
        return;
    }
    beginGesture(point);
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event) {
    const ScreenPoint point = toView(event->position());
    if (!drag_) {
        updateCursor(point);
        return;
    }
    const ScreenRect b = bounds();
    // Each step starts from what the press stored, not from the distance since the last event, so
    // errors do not add up. Moving takes only the size from the current selection; a free edge
    // handle takes the length of the side it leaves alone.
    if (const auto* d = std::get_if<RegionSelectionGesture::Drawing>(&*drag_))
        selection_ = RL::drawnRect(d->anchor, point, ratio_, b);
    else if (const auto* m = std::get_if<RegionSelectionGesture::Moving>(&*drag_))
        selection_ = RL::movedRect(selection_, m->grabOffset, point, b);
    else if (const auto* r = std::get_if<RegionSelectionGesture::Resizing>(&*drag_))
        selection_ = RL::resizedRect(selection_, r->handle, r->fixed, point, ratio_, b);
    layoutButtons();
    update();
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    drag_.reset();
    layoutButtons();
    // The cursor is left alone during a drag, so it is brought up to date here for the place where
    // the pointer ended.
    updateCursor(toView(event->position()));
    update();
}

void RegionSelectionView::updateCursor(const ScreenPoint& point) {
    // The handles' squares lie over the selection's edges and win there.
    if (RL::hitHandle(point, selection_))
        setCursor(Qt::CrossCursor);
    else if (selection_.contains(point))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

// Handled keys return at once; the others go to QWidget, which ignores them so that they can reach
// the parent.
void RegionSelectionView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: confirm(); return;
    case Qt::Key_Escape: cancelTapped(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void RegionSelectionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode writes the dim colour with its alpha as it is, instead of blending it with what
    // is there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor dim = QColor::fromRgbF(0, 0, 0, static_cast<float>(RL::dimOpacity));
    // Only a selection without width gets the plain dim. One that is merely too small still shows
    // its outline, handles and the warning label.
    if (!RegionMapper::isUsableRegion(selection_) && !(selection_.width > 0)) {
        p.fillRect(rect(), dim);
        return;
    }
    // The dim goes around the selection, which is left clear: a see-through window's backing
    // store starts every paint transparent (and so does grab() of a see-through view), so the
    // selection needs no second pass, which a large one would make cost twice.
    const QRectF sel = toWidget(selection_);
    // Rounded to whole pixels and cut to the widget, so the four bands around it meet without gaps
    // or overlaps.
    const QRect hole = sel.toRect().intersected(rect());
    const QRect all = rect();
    p.fillRect(QRect(all.left(), all.top(), all.width(), hole.top() - all.top()), dim);
    // QRect's bottom() is the last row inside: for a hole from 200 with height 300 it is 499, so
    // in a view 1000 high this band starts at 500 and is 999 - 499 = 500 high.
    p.fillRect(QRect(all.left(), hole.bottom() + 1, all.width(), all.bottom() - hole.bottom()), dim);
    p.fillRect(QRect(all.left(), hole.top(), hole.left() - all.left(), hole.height()), dim);
    p.fillRect(QRect(hole.right() + 1, hole.top(), all.right() - hole.right(), hole.height()), dim);
    // Blending is needed from here on: in Source mode the transparent corners of the handle image
    // would wipe out the outline beneath them.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor accent = regionAccentColour();
    // The outline, 2 wide on the selection's edge, as four bands: a drag repaints it at every
    // step, and bands cost a fraction of a stroked path.
    const QRectF outer = sel.adjusted(-1, -1, 1, 1), inner = sel.adjusted(1, 1, -1, -1);
    // For a left edge at 100 the band runs from 99 to 101. The top and bottom bands include the
    // corners, and the side bands fill only the height between them.
    p.fillRect(QRectF(outer.left(), outer.top(), outer.width(), 2), accent);
    p.fillRect(QRectF(outer.left(), inner.bottom(), outer.width(), 2), accent);
    p.fillRect(QRectF(outer.left(), inner.top(), 2, inner.height()), accent);
    p.fillRect(QRectF(inner.right(), inner.top(), 2, inner.height()), accent);
    drawHandles(p, accent);
    p.setRenderHint(QPainter::Antialiasing);
    drawSizeLabel(p);
}

void RegionSelectionView::drawHandles(QPainter& p, const QColor& accent) const {
    // One handle drawn once (the white stroke reaches half a point past the square), then
    // copied to the eight places.
    const double side = RL::handleSide + 1;
    const qreal ratio = devicePixelRatioF();
    // The image is redrawn only when the accent colour or the pixel ratio has changed, for
    // instance after a move to a denser screen.
    if (handleImage_.isNull() || handleAccent_ != accent || handleImage_.devicePixelRatio() != ratio) {
        // Rounded up so the stroke is not cut off: 11 points at a ratio of 1.5 are 16.5 pixels,
        // which makes 17.
        handleImage_ = QImage(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                              QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the drawing below is measured in points.
        handleImage_.setDevicePixelRatio(ratio);
        handleImage_.fill(Qt::transparent);
        QPainter h(&handleImage_);
        h.setRenderHint(QPainter::Antialiasing);
        h.setPen(QPen(Qt::white, 1));
        h.setBrush(accent);
        h.drawRoundedRect(QRectF(0.5, 0.5, RL::handleSide, RL::handleSide), RL::handleCornerRadius,
                          RL::handleCornerRadius);
        handleAccent_ = accent;
    }
    for (Handle handle : RL::handleOrder) {
        const ScreenPoint c = RL::handlePosition(handle, selection_);
        const QRectF square = toWidget({c.x - side / 2, c.y - side / 2, side, side});
        p.drawImage(square.topLeft(), handleImage_);
    }
}

void RegionSelectionView::drawSizeLabel(QPainter& p) const {
    const RL::SizeLabel label = sizeLabel();
    const QString text = regionQText(label.text);
    const QFont font = regionLabelFont();
    // Measured with the same font that draws the text below; a different one would make the box
    // and the text disagree.
    const QFontMetricsF metrics(font);
    const ScreenSize textSize{metrics.horizontalAdvance(text), metrics.height()};
    const ScreenPoint origin = RL::sizeLabelOrigin(selection_, textSize, bounds());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(RL::labelBoxOpacity)));
    // Painted after the outline and handles, so the box covers them where they meet. The buttons
    // are child widgets and appear above it.
    p.drawRoundedRect(toWidget(RL::sizeLabelBox(origin, textSize)), RL::labelCornerRadius, RL::labelCornerRadius);
    p.setFont(font);
    p.setPen(label.usable ? QColor(Qt::white) : kRegionWarningOrange);
    p.drawText(toWidget({origin.x, origin.y, textSize.width, textSize.height}), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace tavlen
