/*
 * Builds and paints the selectable rows of the upscale sheet, each a flat button with labels laid
 * over it. A constructor lays its row out once through markTitleAndDetail and then appends its own
 * columns at the right end. From then on the owner pushes the whole changing state in with show,
 * which can be called again at any time. A row makes no choice itself: its mark follows the flag
 * given to show, and a click comes out as the button's ordinary signal.
 */
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QFocusEvent>
#include <QStyleOption>
#include <QStylePainter>
#include <QVBoxLayout>

namespace tavlen {

namespace {
QFont rowCaptionFont(const QFont& base) {
    QFont f = base;
    // A 13 pt base gives 11.05 pt; below about 8.2 pt the floor of 7 takes over. The floor also
    // catches a font sized in pixels, for which Qt reports a point size of -1.
    f.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.85));
    return f;
}

QFont rowMediumFont(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::Medium);
    return f;
}
}  // namespace

QString upscaleShownText(const std::string& text) { return QString::fromStdString(text); }

QLabel* upscaleCaption(const QString& text, QWidget* parent, bool secondary) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(rowCaptionFont(label->font()));
    if (secondary) setUpscaleInk(label, UpscaleInk::secondary);
    return label;
}

void setUpscaleInk(QLabel* label, UpscaleInk ink) {
    QPalette p = label->palette();
    // The base colour comes from the parent because the label's own palette may still hold an
    // earlier ink: a label turned red could not find its way back to primary from itself. A label
    // without a parent has only its own palette to read.
    const QColor text = label->parentWidget() ? label->parentWidget()->palette().color(QPalette::WindowText)
                                              : p.color(QPalette::WindowText);
    QColor colour = text;
    switch (ink) {
        case UpscaleInk::primary: break;
        case UpscaleInk::secondary: colour.setAlphaF(0.6); break;
        case UpscaleInk::red: colour = QColor(0xd0, 0x2a, 0x1e); break;
        case UpscaleInk::orange: colour = QColor(0xc8, 0x6a, 0x00); break;
    }
    keepToneInk(label, colour, QPalette::WindowText);
    keepToneInk(label, colour, QPalette::Text);
}

UpscaleRadioMark::UpscaleRadioMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void UpscaleRadioMark::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

QSize UpscaleRadioMark::sizeHint() const { return {16, 16}; }

void UpscaleRadioMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    // The inset leaves room for the pen, half of which falls outside the path. At 16 pixels the
    // ring is 13 wide and its stroke reaches 0.75 further out, still inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor line = on_ ? accent : ink;
    if (!on_) line.setAlphaF(0.45);
    painter.setPen(QPen(line, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    if (on_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        // These are radii, so the dot is half as wide as the ring: 3.25 for a ring of 13.
        painter.drawEllipse(ring.center(), ring.width() * 0.25, ring.height() * 0.25);
    }
}

UpscaleSpinner::UpscaleSpinner(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpscaleSpinner::showEvent(QShowEvent*) {
    // The timer runs only between show and hide, so a hidden spinner causes no wakeups. Zero means
    // no timer; the test keeps a repeated show event from starting a second one whose id would be
    // lost.
    if (!timer_) timer_ = startTimer(80);
}

void UpscaleSpinner::hideEvent(QHideEvent*) {
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

void UpscaleSpinner::timerEvent(QTimerEvent*) {
    // Twelve steps of 30 degrees at 80 ms make one turn in about a second.
    angle_ = (angle_ + 30) % 360;
    update();
}

void UpscaleSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    // The stroke grows with the side, about 1.7 for a side of 12, and stays at 1.5 for sides under
    // 10.5.
    const qreal pen = std::max(1.5, side_ / 7.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    ink.setAlphaF(0.18);
    painter.setPen(QPen(ink, pen));
    painter.drawEllipse(ring);
    ink.setAlphaF(0.7);
    painter.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Negating the
    // growing angle makes the 100 degree arc turn clockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

UpscaleChoiceButton::UpscaleChoiceButton(QWidget* parent) : QAbstractButton(parent), mark_(new UpscaleRadioMark(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

QSize UpscaleChoiceButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(200, 24); }

// Only direct children arrive here, which is enough: the attribute also covers whatever is nested
// inside them, such as the labels of a price column.
void UpscaleChoiceButton::childEvent(QChildEvent* event) {
    // The content is drawn by labels laid over the button: the button takes their clicks.
    if (event->added())
        if (auto* w = qobject_cast<QWidget*>(event->child())) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void UpscaleChoiceButton::focusInEvent(QFocusEvent* event) {
    // Decided anew on each focus gain, so focus set from code or regained with the window clears
    // the flag.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void UpscaleChoiceButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UpscaleChoiceButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UpscaleChoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // Pressed wins over hovered, and a disabled button keeps the resting tint under the pointer.
    fill.setAlphaF(isDown() ? 0.10 : hovered_ && isEnabled() ? 0.06 : 0.03);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (hasFocus() && keyboardFocus_) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// Installs the button's layout, so it is called once per button, from the subclass constructor.
// The two labels are returned through the reference parameters.
QHBoxLayout* UpscaleChoiceButton::markTitleAndDetail(const QString& title, QLabel*& titleLabel, QLabel*& detailLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(10);
    row->addWidget(mark(), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(rowMediumFont(titleLabel->font()));
    detailLabel = upscaleCaption({}, this);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    return row;
}

UpscaleRangeOption::UpscaleRangeOption(const QString& title, QWidget* parent) : UpscaleChoiceButton(parent) {
    QHBoxLayout* row = markTitleAndDetail(title, title_, detail_);
    // The interface font's digits are of one width, so lengths line up without a monospaced face.
    length_ = new QLabel(this);
    length_->setTextFormat(Qt::PlainText);
    length_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(length_);
}

// This overload hides QWidget::show, so a plain show() on a row does not compile; visibility goes
// through setVisible or the base class.
void UpscaleRangeOption::show(bool current, const QString& detail, const QString& length) {
    mark()->setOn(current);
    detail_->setText(detail);
    // A hidden label takes no space in the layout, so a title without detail sits centred beside
    // the mark.
    detail_->setVisible(!detail.isEmpty());
    length_->setText(length);
    // The button has no text of its own, so a screen reader needs the name put together from the
    // labels.
    setAccessibleName(title_->text() + QStringLiteral(", ") + length);
}

UpscaleModelRow::UpscaleModelRow(const QString& title, QWidget* parent) : UpscaleChoiceButton(parent) {
    QHBoxLayout* row = markTitleAndDetail(title, title_, detail_);
    detail_->setWordWrap(true);
    size_ = upscaleCaption({}, this);
    row->addWidget(size_);
    time_ = upscaleCaption({}, this);
    time_->setFixedWidth(84);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(time_);
    // The fixed-width holder keeps the columns of different rows aligned while the price and the
    // spinner swap places inside it; the stretch pushes whichever is visible to the right edge.
    auto* priceColumn = new QWidget(this);
    priceColumn->setFixedWidth(96);
    auto* priceLayout = new QHBoxLayout(priceColumn);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    priceLayout->addStretch(1);
    price_ = new QLabel(priceColumn);
    price_->setTextFormat(Qt::PlainText);
    price_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    busy_ = new UpscaleSpinner(12, priceColumn);
    priceLayout->addWidget(price_);
    priceLayout->addWidget(busy_, 0, Qt::AlignVCenter);
    row->addWidget(priceColumn);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1);
    // The widget takes ownership of the effect, which fades the row together with its children. It
    // stays installed at full opacity, so show only has to change a number.
    setGraphicsEffect(fade_);
}

void UpscaleModelRow::show(bool marked, bool refused, const QString& detail, Detail detailKind, const QString& size,
                           const QString& time, Price price, const QString& priceText) {
    refused_ = refused;
    mark()->setOn(marked);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    setUpscaleInk(detail_, detailKind == Detail::failed ? UpscaleInk::orange : UpscaleInk::secondary);
    size_->setText(size);
    time_->setText(time);
    busy_->setVisible(price == Price::busy);
    price_->setVisible(price != Price::busy);
    // Starts from the row's font each time, so the heavier weight does not linger when a price
    // gives way to a dash.
    QFont f = font();
    if (price == Price::credits) f.setWeight(QFont::DemiBold);
    price_->setFont(f);
    // While busy the hidden label holds the dash too, so no outdated price remains in it.
    price_->setText(price == Price::credits ? priceText : QStringLiteral("—"));
    setUpscaleInk(price_, price == Price::credits ? UpscaleInk::primary : UpscaleInk::secondary);
    fade_->setOpacity(refused ? 0.5 : 1.0);
    setFocusPolicy(refused ? Qt::NoFocus : Qt::TabFocus);
    // Reads the price label back, so it has to follow the setText above.
    setAccessibleName(title_->text() + QStringLiteral(", ") + price_->text());
}

}  // namespace tavlen
