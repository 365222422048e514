/*
 * Edits one stored marker through a popup window that keeps a MarkerRef and looks the marker up
 * again for each change. The swatches and the delete button write to the project at once, while
 * the note stays a draft in the text field until Return or until the popup hides. Closing leads to
 * hideEvent, which commits the draft and clears the host's editing mark. Layout runs from the
 * note's height to the popup's size and on to position(), which settles the side, the arrow and
 * the window mask.
 */
#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"

#include "Tavlen/editor/blocks/ItemBlockStyle.h"
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/timeline/MarkerHost.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/PopupPlacement.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

// MARK: - Swatch

MarkerColorSwatch::MarkerColorSwatch(MarkerColor color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    // A click on a swatch leaves the keyboard focus in the note field.
    setFocusPolicy(Qt::NoFocus);
    const MarkerColor c = color;
    instantHelp(this, [c] { return markerColorTitle(c); });
}

void MarkerColorSwatch::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    update();
}

void MarkerColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(markerQColor(color_));
    p.drawEllipse(circle);
    // The border lies inside the circle: the text colour for the marker's colour.
    const double width = current_ ? 2 : 0.5;
    const QColor edge = current_ ? palette().color(QPalette::WindowText) : QColor(0, 0, 0, 64);
    p.setPen(QPen(edge, width));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the path is drawn in by half the pen's width: a border 2 wide
    // runs from 1 to 15 and covers 0 to 2 at the left edge.
    p.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

// MARK: - Note field

MarkerNoteField::MarkerNoteField(QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(QString::fromStdString(localized("Note")));
    setFixedWidth(200);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &MarkerNoteField::fitHeight);
    fitHeight();
}

void MarkerNoteField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        // The event ends here, so a plain Return puts no line break into the note.
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MarkerNoteField::fitHeight() {
    // One to four lines of the wrapped note, then it scrolls.
    int lines = 0;
    // A block that has no laid-out lines yet counts as one. Three paragraphs, one of them wrapped
    // over two lines, make 4.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    lines = std::clamp(lines, 1, 4);
    const int lineHeight = fontMetrics().lineSpacing();
    const QMargins m = contentsMargins();
    // Two lines of 16 with a document margin of 4 need 32 + 8 = 40, before the contents margins
    // and the frame are added.
    setFixedHeight(lines * lineHeight + static_cast<int>(2 * document()->documentMargin()) + m.top() + m.bottom() +
                   2 * frameWidth());
}

// MARK: - Popup

ClipMarkerEditor::ClipMarkerEditor(TimelineViewHost& host, MarkerRef ref, const ClipMarker& marker, QRect anchor)
    : host_(host), ref_(ref), anchor_(anchor) {
    // A popup is a window of its own: it takes the palette, font and locale of its parent only
    // with this set before it gets the parent.
    setAttribute(Qt::WA_WindowPropagation);
    setAttribute(Qt::WA_DeleteOnClose);
    setParent(host.widget(), Qt::Popup);
    setObjectName("markerEditor");

    auto* column = new QVBoxLayout(this);
    // The arrow's strip starts out at the top, in step with above_ being false; position() moves
    // it when the popup flips.
    column->setContentsMargins(10, 10 + kArrowHeight, 10, 10);
    column->setSpacing(8);

    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    for (std::size_t i = 0; i < kAllMarkerColors.size(); ++i) {
        auto* swatch = new MarkerColorSwatch(kAllMarkerColors[i], this);
        connect(swatch, &QAbstractButton::clicked, this, [this, c = kAllMarkerColors[i]] { chooseColor(c); });
        // Each of the six slots must be filled here, because swatch() and refreshSwatches() use
        // the pointers without a null check.
        swatches_[i] = swatch;
        swatchRow->addWidget(swatch, 0, Qt::AlignVCenter);
    }
    swatchRow->addStretch(1);
    column->addLayout(swatchRow);

    note_ = new MarkerNoteField(this);
    // Loading the text fires textChanged, so the field has its height before place() measures the
    // popup.
    note_->setPlainText(QString::fromStdString(marker.text));
    TextBoxLimit::hold(*note_, [&host](const std::string& sentence) { host.project().setNotice(sentence); });
    connect(note_, &MarkerNoteField::submitted, this, &ClipMarkerEditor::commitDraft);
    column->addWidget(note_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    delete_ = new QPushButton(QString::fromStdString(localized("Delete Marker")), this);
    delete_->setFlat(true);
    delete_->setCursor(Qt::PointingHandCursor);
    keepToneInk(delete_, markerQColor(MarkerColor::red), QPalette::ButtonText);
    // Comes after keepToneInk because the symbol takes its colour from the button's ButtonText
    // role.
    tintDeleteSymbol();
    delete_->installEventFilter(this);
    instantHelp(delete_, std::string("Remove this marker"), HelpShortcut::captionOnly("\u232B"));
    connect(delete_, &QPushButton::clicked, this, &ClipMarkerEditor::deleteMarker);
    column->addWidget(delete_, 0, Qt::AlignLeft);

    refreshSwatches();
    // Size and position are settled before show(), so the popup does not appear in one place and
    // jump to another; resizeEvent leaves a popup that is not yet visible alone.
    place();
    show();
    raise();
    activateWindow();
    note_->setFocus();
    note_->moveCursor(QTextCursor::End);
}

MarkerColorSwatch* ClipMarkerEditor::swatch(MarkerColor color) const {
    for (MarkerColorSwatch* s : swatches_)
        if (s->color() == color) return s;
    return nullptr;
}

std::string ClipMarkerEditor::draft() const { return note_->toPlainText().toStdString(); }

ClipMarkerEditor::Placement ClipMarkerEditor::placement(const QRect& anchor, const QSize& size, const QRect& screen) {
    constexpr int kGap = 1;
    constexpr int kCorner = 8;
    // Under the square, else over it; never over the square where either side has room.
    const PopupPlacement::Placed placed = PopupPlacement::place(anchor, size, screen, PopupPlacement::Side::below,
                                                                PopupPlacement::Align::centre, kGap);
    Placement out;
    out.at = placed.at;
    out.above = placed.flipped;
    // Keeps the whole arrow clear of the rounded corners. In a popup 220 wide the tip may lie from
    // 16 to 204: a square centred 110 from the popup's left edge gives 110, one centred 5 from it
    // gives 16.
    out.arrowX = std::clamp(anchor.center().x() - out.at.x(), kCorner + kArrowWidth / 2,
                            std::max(0, size.width() - kCorner - kArrowWidth / 2));
    return out;
}

void ClipMarkerEditor::place() {
    adjustSize();
    position();
}

void ClipMarkerEditor::position() {
    const Placement p = placement(anchor_, size(), PopupPlacement::screenArea(anchor_, host_.widget()));
    arrowX_ = p.arrowX;
    // The vertical margins add up to 28 on either side, 18 with the arrow and 10 without, so the
    // swap does not change the height that was just used for the placement.
    if (p.above != above_) {
        above_ = p.above;
        // The arrow's room moves to the edge it sits on; the size stays.
        if (QLayout* l = layout()) l->setContentsMargins(10, above_ ? 10 : 10 + kArrowHeight, 10, above_ ? 10 + kArrowHeight : 10);
    }
    if (pos() != p.at) move(p.at);
    // Without a compositor a window cannot be see-through: the arrow's shape is cut out instead.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    // The arrow can shift while the size stays the same, so the outline is repainted here in any
    // case.
    update();
}

void ClipMarkerEditor::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The note grows by lines: the popup keeps hanging at the pin, not over it.
    if (isVisible()) position();
}

// Both the window mask and the painting use this path, so the drawn edge and the window's shape
// agree. The insets of 0.5 keep a pen 1 wide inside the widget.
QPainterPath ClipMarkerEditor::outline() const {
    const QRectF panel = above_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -kArrowHeight - 0.5)
                                : QRectF(rect()).adjusted(0.5, kArrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, 8, 8);
    QPainterPath arrow;
    // Once position() has run, arrowX_ is at least 16; zero means not placed yet, and the arrow
    // then sits in the middle.
    const double x = arrowX_ > 0 ? arrowX_ : width() / 2.0;
    // The arrow's base reaches 1 into the panel, so the two shapes overlap and unite into one
    // outline with no line between them. Below the square the panel starts at 8.5, the base lies
    // at 9.5 and the tip at 0.5.
    const double base = above_ ? panel.bottom() - 1 : panel.top() + 1;
    arrow.moveTo(x - kArrowWidth / 2.0, base);
    arrow.lineTo(x, above_ ? height() - 0.5 : 0.5);
    arrow.lineTo(x + kArrowWidth / 2.0, base);
    arrow.closeSubpath();
    return path.united(arrow);
}

void ClipMarkerEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    p.setPen(QPen(edge, 1));
    p.drawPath(outline());
}

void ClipMarkerEditor::refreshSwatches() {
    // Built, and built again for every change of the colour.
    PerfCounters::countBody("ClipMarkerEditor");
    // The stored colour, so the border follows a change at once.
    std::optional<MarkerColor> current;
    // If the owner or the marker no longer exists, current stays empty and no swatch gets the
    // strong border.
    if (const auto host = host_.project().state().markerHost(ref_.owner))
        for (const ClipMarker& m : host->markers())
            if (m.id == ref_.markerID) current = m.color;
    for (MarkerColorSwatch* s : swatches_) s->setCurrent(current && *current == s->color());
}

// Runs for the note's submitted signal and again from hideEvent. Return alone leaves the popup
// open.
void ClipMarkerEditor::commitDraft() {
    setMarkerTextIfPresent(host_.project(), ref_, draft());
    host_.update();
}

void ClipMarkerEditor::chooseColor(MarkerColor color) {
    // The project changes first, because refreshSwatches() reads the colour back from it.
    setMarkerColorIfPresent(host_.project(), ref_, color);
    refreshSwatches();
    host_.update();
}

void ClipMarkerEditor::deleteMarker() {
    // Deleting comes before close(), whose hideEvent commits the draft: the other way round, a
    // changed note would first be written to the marker that is about to go. WA_DeleteOnClose
    // defers the deletion to the event loop, so host_ can still be used after close().
    deleteMarkerIfPresent(host_.project(), ref_);
    close();
    host_.update();
}

void ClipMarkerEditor::keyPressEvent(QKeyEvent* event) {
    // Escape does not discard the note: close() hides the popup, and hiding commits what was
    // typed.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ClipMarkerEditor::tintDeleteSymbol() {
    const QColor ink = delete_->palette().color(QPalette::ButtonText);
    const int side = delete_->iconSize().height();
    delete_->setIcon(QIcon(ItemBlockStyle::symbol("trash", ink, side, devicePixelRatioF())));
}

// A filter sees the event before the button does, so the tint is queued and reads the ink only
// after the change has been handled. The event itself is passed on.
bool ClipMarkerEditor::eventFilter(QObject* watched, QEvent* event) {
    // After the button's own ink has followed a new palette.
    if (watched == delete_ && event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, [this] { tintDeleteSymbol(); }, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

void ClipMarkerEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (closing_) return;
    // Set before the commit, so a further hide event, even one raised during the calls below, does
    // not commit a second time.
    closing_ = true;
    // Going away commits the note; after "Delete Marker" the marker is gone and this is no step.
    commitDraft();
    TimelineBlockState& state = host_.blockState(ref_.owner.id);
    // Another marker of the same owner may be the one being edited by now; its mark is left in
    // place.
    if (state.editingMarker == ref_.markerID) state.editingMarker.reset();
    host_.update();
}

}  // namespace tavlen
