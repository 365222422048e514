/*
 * Draws a push button with its own symbol, label and chevron, and runs a popup that holds a
 * transition grid. The kind is not stored here: label and refresh read it through the binding's
 * getter, and a pick goes out through its setter before refresh reads it back. The popup and grid
 * pointers are set and cleared together, and a non-null popup is what counts as open. Closing has
 * two paths, setShowsPicker for the program and eventFilter for the system, and both must clear
 * the pointers before the popup is deleted later.
 */
#include "Tavlen/editor/transitions/TransitionPickerButton.h"

#include "Tavlen/editor/blocks/TransitionMaskView.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/PopupPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {
constexpr int kGap = 5;
constexpr int kSymbolWidth = 16;
constexpr int kChevronWidth = 7;
}  // namespace

TransitionPickerButton::TransitionPickerButton(Binding selection, EditClip outgoing, EditClip incoming,
                                               std::function<bool(ClipTransition)> isEnabled, QWidget* parent)
    : QPushButton(parent),
      selection_(std::move(selection)),
      outgoing_(std::move(outgoing)),
      incoming_(std::move(incoming)),
      isEnabled_(std::move(isEnabled)) {
    setObjectName(QStringLiteral("transitionPickerButton"));
    instantHelp(this, std::string("Pick a transition — hover a card to preview it"));
    connect(this, &QPushButton::clicked, this, [this] {
        // The press that closed the popup still ends in a click on release. The flag uses up that
        // one click, which would otherwise find the picker closed and open it again.
        if (closedByThisPress_) {
            closedByThisPress_ = false;
            return;
        }
        setShowsPicker(!showsPicker());
    });
}

// The popup is a child of the window, not of this button, so it would outlive the button and its
// pick callback would point to a destroyed object. Deleting null is harmless when the picker is
// closed.
TransitionPickerButton::~TransitionPickerButton() { delete popup_; }

void TransitionPickerButton::setSeam(EditClip outgoing, EditClip incoming, std::function<bool(ClipTransition)> isEnabled) {
    outgoing_ = std::move(outgoing);
    incoming_ = std::move(incoming);
    isEnabled_ = std::move(isEnabled);
    // Passes the new clips and test on to an open grid; with the picker closed they wait in the
    // members until it opens.
    refresh();
}

QString TransitionPickerButton::label() const {
    // Without a getter the button names the kind none.
    const ClipTransition kind = selection_.get ? selection_.get() : ClipTransition::none;
    return QString::fromStdString(localized(displayName(kind)));
}

void TransitionPickerButton::refresh() {
    // The preferred width follows the label, so a new kind or language can need a new layout as
    // well as a repaint.
    updateGeometry();
    update();
    if (!grid_) return;
    grid_->setSelection(selection_.get ? std::optional(selection_.get()) : std::nullopt);
    grid_->setClips(outgoing_, incoming_);
    grid_->setIsEnabled(isEnabled_);
}

void TransitionPickerButton::setShowsPicker(bool shows) {
    if (shows == showsPicker()) return;
    if (!shows) {
        QFrame* popup = popup_;
        // Cleared, and the filter removed, before hiding: the Hide event must not be taken for a
        // close by the system, which would delete the popup a second time and could swallow the
        // next click.
        popup_ = nullptr;
        grid_ = nullptr;
        popup->removeEventFilter(this);
        popup->hide();
        popup->deleteLater();
        return;
    }
    // A new grid each time: its two pictures start empty and load again.
    popup_ = new QFrame(window(), Qt::Popup);
    popup_->setObjectName(QStringLiteral("transitionPickerPopup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new TransitionPickerGrid(true, popup_);
    grid_->setFixedSize(kGridWidth, kGridHeight);
    grid_->setOnPick([this](ClipTransition kind) {
        // A pick leaves the popup open and only writes the binding.
        if (selection_.set) selection_.set(kind);
        refresh();
    });
    layout->addWidget(grid_);
    // Fills the new grid with the current kind, clips and test before it is shown.
    refresh();
    popup_->installEventFilter(this);
    // The placement below works from the popup's size, so the size must be settled first.
    popup_->adjustSize();
    // Below the button, centred on it, wholly on its screen (above it where below has no room).
    const QPoint at = PopupPlacement::place(PopupPlacement::globalRect(this), popup_->size(),
                                            PopupPlacement::screenArea(this), PopupPlacement::Side::below,
                                            PopupPlacement::Align::centre)
                          .at;
    popup_->move(at);
    popup_->show();
}

bool TransitionPickerButton::eventFilter(QObject* watched, QEvent* event) {
    // The system closed the popup (a click outside, Escape): the button follows.
    if (watched == popup_ && event->type() == QEvent::Hide) {
        QFrame* popup = popup_;
        popup_ = nullptr;
        grid_ = nullptr;
        popup->removeEventFilter(this);
        // The popup is still delivering this Hide event, so it cannot be deleted on the spot.
        popup->deleteLater();
        // A press on this button closed it: that press must not open it again.
        if (rect().contains(mapFromGlobal(QCursor::pos()))) {
            closedByThisPress_ = true;
            // A press that is released off the button gives no click to use up the flag; after 400
            // ms it lapses, so a later click opens the picker as usual.
            QTimer::singleShot(400, this, [this] { closedByThisPress_ = false; });
        }
    }
    return QPushButton::eventFilter(watched, event);
}

QSize TransitionPickerButton::sizeHint() const {
    const QFontMetrics fm(font());
    QStyleOptionButton option;
    initStyleOption(&option);
    // The same widths as in paintEvent, so they must change together: 16 + 5 + text + 5 + 7, or 93
    // for a label 60 wide.
    const QSize content(kSymbolWidth + kGap + fm.horizontalAdvance(label()) + kGap + kChevronWidth,
                        std::max(fm.height(), 16));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void TransitionPickerButton::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TransitionPickerButton");
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws just the button's body; text and icon are removed because they are painted
    // by hand below.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QString text = label();
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text);
    const int total = kSymbolWidth + kGap + textWidth + kGap + kChevronWidth;
    // Centres the group: 120 of room for 93 starts 13 in. With too little room it starts at the
    // left edge instead of before it.
    int x = content.left() + std::max(0, (content.width() - total) / 2);
    const int cy = content.center().y();
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    paintTransitionSymbol(p, QRectF(x, cy - 5, kSymbolWidth, 10), ink);
    x += kSymbolWidth + kGap;
    p.setPen(ink);
    p.drawText(QRect(x, content.top(), textWidth, content.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += textWidth + kGap;
    // The up-and-down chevron, dimmed.
    QColor dim = ink;
    dim.setAlphaF(0.55f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dim, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double cx = x + kChevronWidth / 2.0;
    p.drawPolyline(QPolygonF({QPointF(cx - 3, cy - 2), QPointF(cx, cy - 5), QPointF(cx + 3, cy - 2)}));
    p.drawPolyline(QPolygonF({QPointF(cx - 3, cy + 2), QPointF(cx, cy + 5), QPointF(cx + 3, cy + 2)}));
}

}  // namespace tavlen
