/*
 * Draws the marker pins of one timeline item and handles the pointer on them. Which marker is
 * hovered or being edited is kept in the host's block state under the owner's id, not in the
 * strip, so another strip for the same owner finds it again. Painting and hit testing share one
 * stacking order, so the pin seen on top is the one that answers. A click selects through press
 * and release on the same pin, and a double click or the menu opens the note editor. Changes from
 * the menu look the marker up again before they are applied.
 */
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/timeline/MarkerHost.h"
#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

namespace tavlen {

namespace {

constexpr double kBubbleMaxWidth = 220;
constexpr double kBubbleFontSize = 10;
// The wrapping collects one line more than this to learn whether the note was cut.
constexpr int kBubbleMaxLines = 3;

// Decides whether a marker counts as having a note: one of spaces and line breaks alone gets
// neither dot nor bubble. The bubble itself shows the text untrimmed.
QString trimmedNote(const ClipMarker& m) { return QString::fromStdString(m.text).trimmed(); }

QFont bubbleFont() {
    QFont f;
    f.setPixelSize(static_cast<int>(kBubbleFontSize));
    return f;
}

// The bubble's lines: the note as stored, wrapped at 220 points, at most three, the last elided.
QStringList bubbleLines(const QString& note, double* width) {
    // Measuring and painting must use this same font, since the bubble's size comes from these
    // widths and the lines are drawn into it later.
    const QFont font = bubbleFont();
    const QFontMetricsF metrics(font);
    QStringList lines;
    double widest = 0;
    const QStringList paragraphs = note.split('\n');
    // Stops once a fourth line exists, so a very long note is not laid out to its end.
    for (int p = 0; p < paragraphs.size() && lines.size() < kBubbleMaxLines + 1; ++p) {
        QTextLayout layout(paragraphs[p], font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kBubbleMaxWidth);
            lines << paragraphs[p].mid(line.textStart(), line.textLength());
            if (lines.size() > kBubbleMaxLines) break;
        }
        layout.endLayout();
    }
    // A fourth line means there is more text than fits. For the note "a", "b", "c", "d" on four
    // lines, the fourth is dropped and the third becomes "c…"; adding the ellipsis before eliding
    // marks the cut even when the third line is short.
    if (lines.size() > kBubbleMaxLines) {
        lines = lines.mid(0, kBubbleMaxLines);
        lines.back() = metrics.elidedText(lines.back() + QStringLiteral("…"), Qt::ElideRight, kBubbleMaxWidth);
    }
    for (const QString& l : lines) widest = std::max(widest, metrics.horizontalAdvance(l));
    // The width is capped because a word too long to wrap can make a line wider than the limit.
    if (width) *width = std::min(widest, kBubbleMaxWidth);
    return lines;
}

}  // namespace

QColor markerQColor(MarkerColor color) {
    // The desktop's standard colours of these names.
    switch (color) {
        case MarkerColor::red: return QColor(255, 59, 48);
        case MarkerColor::orange: return QColor(255, 149, 0);
        case MarkerColor::yellow: return QColor(255, 204, 0);
        case MarkerColor::green: return QColor(52, 199, 89);
        case MarkerColor::blue: return QColor(0, 122, 255);
        case MarkerColor::purple: return QColor(175, 82, 222);
    }
    // Reached for a value outside the enumerators; markerColorTitle returns an empty string in
    // that case.
    return QColor(255, 59, 48);
}

QString markerColorTitle(MarkerColor color) {
    switch (color) {
        case MarkerColor::red: return QString::fromStdString(localized("Red"));
        case MarkerColor::orange: return QString::fromStdString(localized("Orange"));
        case MarkerColor::yellow: return QString::fromStdString(localized("Yellow"));
        case MarkerColor::green: return QString::fromStdString(localized("Green"));
        case MarkerColor::blue: return QString::fromStdString(localized("Blue"));
        case MarkerColor::purple: return QString::fromStdString(localized("Purple"));
    }
    return {};
}

// Looks the marker up in the project's present state, first its owner and then the id among that
// owner's markers. A missing owner counts as a missing marker. The three functions below rely on
// it, because a menu or editor can still hold a reference to a marker that has since been deleted;
// they then do nothing.
bool markerExists(const VideoEditProject& project, const MarkerRef& ref) {
    const std::optional<MarkerHost> host = project.state().markerHost(ref.owner);
    if (!host) return false;
    const auto& list = host->markers();
    return std::any_of(list.begin(), list.end(), [&](const ClipMarker& m) { return m.id == ref.markerID; });
}

void setMarkerColorIfPresent(VideoEditProject& project, const MarkerRef& ref, MarkerColor color) {
    if (markerExists(project, ref)) ProjectItemCommands::setMarkerColor(project, color, ref);
}

void setMarkerTextIfPresent(VideoEditProject& project, const MarkerRef& ref, const std::string& text) {
    if (markerExists(project, ref)) ProjectItemCommands::setMarkerText(project, text, ref);
}

void deleteMarkerIfPresent(VideoEditProject& project, const MarkerRef& ref) {
    if (markerExists(project, ref)) ProjectItemCommands::deleteMarker(project, ref);
}

MarkerStrip::MarkerStrip(TimelineViewHost& host, MarkerOwner owner, std::vector<MarkerPin> pins, QRectF area,
                         double originX, double height, Look look, int stackOrder, bool takesPointer, double capSize,
                         double hitWidth)
    : host_(host),
      owner_(owner),
      pins_(std::move(pins)),
      area_(area.left(), area.top(), area.width(), height),
      originX_(originX),
      height_(height),
      look_(look),
      stackOrder_(stackOrder),
      takesPointer_(takesPointer),
      capSize_(capSize),
      hitWidth_(hitWidth) {
    // The frame must cover everything paint draws, because paint returns early when the exposed
    // area misses it. Hit areas reach past the item: with a hitWidth of 16, a pin at x 0 extends 8
    // points left of originX. The hovered pin's bubble is added too, so the frame reflects the
    // hover state at construction.
    frame_ = area_;
    const std::optional<platform::Uuid> shown = hovered();
    for (const MarkerPin& pin : pins_) {
        frame_ |= QRectF(originX_ + pin.x - hitWidth_ / 2, area_.top(), hitWidth_, std::max(height_, hitWidth_));
        if (shown && pin.marker.id == *shown) frame_ |= bubble(pin);
    }
}

std::optional<platform::Uuid> MarkerStrip::hovered() const { return host_.blockState(owner_.id).hoveredMarker; }
std::optional<platform::Uuid> MarkerStrip::editing() const { return host_.blockState(owner_.id).editingMarker; }

// Pin positions are relative to originX, not to the area's left edge. The square sits at the top
// of the strip, so the lower part of a flag's line does not react to the pointer.
QRectF MarkerStrip::hitSquare(const MarkerPin& pin) const {
    return {originX_ + pin.x - hitWidth_ / 2, area_.top(), hitWidth_, hitWidth_};
}

// The visible head is centred in the larger hit square: with a hitWidth of 16 and a capSize of 10
// it is inset by 3 on each side.
QRectF MarkerStrip::head(const MarkerPin& pin) const {
    const QRectF square = hitSquare(pin);
    return {square.center().x() - capSize_ / 2, square.center().y() - capSize_ / 2, capSize_, capSize_};
}

QRectF MarkerStrip::bubble(const MarkerPin& pin) const {
    double width = 0;
    const QStringList lines = bubbleLines(QString::fromStdString(pin.marker.text), &width);
    const double lineHeight = QFontMetricsF(bubbleFont()).height();
    // Leaves 6 points of padding left and right and 3 above and below, the same offsets paint uses
    // to place the lines. At least one line's height is kept even for an empty list.
    const QSizeF size(width + 12, lineHeight * std::max<qsizetype>(lines.size(), 1) + 6);
    return {originX_ + pin.x - size.width() / 2, area_.top() + capSize_ + 5, size.width(), size.height()};
}

// Bottom to top: the hovered and the edited pin go last, the others keep their given order. The
// pointers refer into pins_ and hold only while that vector is unchanged.
std::vector<const MarkerPin*> MarkerStrip::stacked() const {
    const std::optional<platform::Uuid> h = hovered(), e = editing();
    std::vector<const MarkerPin*> low, high;
    for (const MarkerPin& pin : pins_) ((h && pin.marker.id == *h) || (e && pin.marker.id == *e) ? high : low).push_back(&pin);
    low.insert(low.end(), high.begin(), high.end());
    return low;
}

const MarkerPin* MarkerStrip::pinAt(QPointF content) const {
    const auto order = stacked();
    // Goes from the top down, so where hit squares overlap the pin drawn last wins. A hovered pin
    // is raised, so it keeps the pointer across the overlap instead of flickering to its
    // neighbour.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (hitSquare(**it).contains(content)) return *it;
    return nullptr;
}

// Space between pins is not claimed, so the pointer can reach what lies beneath the strip there.
bool MarkerStrip::contains(QPointF content) const { return takesPointer_ && pinAt(content) != nullptr; }

void MarkerStrip::paint(QPainter& p, const TimelinePaintContext& context) const {
    PerfCounters::countBody("MarkerStrip");
    if (!context.exposed.isNull() && !context.exposed.intersects(frame_)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<MarkerRef> selected = host_.project().selection().markerRef;
    const std::optional<platform::Uuid> h = hovered(), e = editing();
    for (const MarkerPin* pin : stacked()) {
        const QColor colour = markerQColor(pin->marker.color);
        const double x = originX_ + pin->x;
        if (look_ == Look::flag) {
            QColor line = colour;
            line.setAlphaF(0.85);
            // One point wide and centred on the marker's position, over the full height of the
            // strip.
            p.fillRect(QRectF(x - 0.5, area_.top(), 1, height_), line);
        }
        const QRectF headRect = head(*pin);
        const bool isSelected = selected && *selected == ref(*pin);
        const double border = isSelected ? 1.5 : 0.5;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(headRect, 2, 2);
        // The border lies inside the head's edge.
        QColor edge = isSelected ? QColor(Qt::white) : QColor(0, 0, 0, 115);
        // A pen is centred on its path, so the rectangle shrinks by half the border and the radius
        // with it: a selected head with a border of 1.5 is inset by 0.75 and gets a radius of
        // 1.25.
        p.setPen(QPen(edge, border));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(headRect.adjusted(border / 2, border / 2, -border / 2, -border / 2), 2 - border / 2,
                          2 - border / 2);
        if (!trimmedNote(pin->marker).isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 242));
            p.drawEllipse(headRect.center(), 1.5, 1.5);
        }
    }
    // The note bubble of the hovered pin, unless its editor is open.
    for (const MarkerPin& pin : pins_) {
        // Drawn in a second pass so the bubble lies over all heads, including those of pins that
        // come later. An open editor on a different pin does not suppress it.
        if (!h || pin.marker.id != *h || (e && *e == *h) || trimmedNote(pin.marker).isEmpty()) continue;
        const QRectF box = bubble(pin);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 209));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(Qt::white);
        p.setFont(bubbleFont());
        const double lineHeight = QFontMetricsF(bubbleFont()).height();
        const QStringList lines = bubbleLines(QString::fromStdString(pin.marker.text), nullptr);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(box.left() + 6, box.top() + 3 + i * lineHeight, box.width() - 12, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
    p.restore();
}

void MarkerStrip::hover(const TimelinePointer& pointer) {
    const MarkerPin* pin = pinAt(pointer.content);
    // Moving from a pin into a gap of the strip counts as leaving.
    if (!pin) return hoverLeave();
    TimelineBlockState& state = host_.blockState(owner_.id);
    // Pointer moves within the same pin stop here, so the peek and the repaint happen once per pin
    // entered.
    if (state.hoveredMarker == pin->marker.id) return;
    state.hoveredMarker = pin->marker.id;
    // The owner's block reads this flag when it is built, so it has to change together with
    // hoveredMarker.
    state.markerHovered = true;
    host_.peekMarker(pin->time);
    host_.update();
}

void MarkerStrip::hoverLeave() {
    TimelineBlockState& state = host_.blockState(owner_.id);
    // With nothing hovered there is no peek of this strip to end and nothing to repaint.
    if (!state.hoveredMarker) return;
    state.hoveredMarker.reset();
    state.markerHovered = false;
    host_.peekMarker(std::nullopt);
    host_.update();
}

// Returning false for other buttons and for misses leaves the press unclaimed. The id is
// remembered rather than the pin's address, for release to compare.
bool MarkerStrip::press(const TimelinePointer& pointer) {
    if (pointer.button != Qt::LeftButton) return false;
    const MarkerPin* pin = pinAt(pointer.content);
    if (!pin) return false;
    pressed_ = pin->marker.id;
    return true;
}

void MarkerStrip::release(const TimelinePointer& pointer) {
    const MarkerPin* pin = pinAt(pointer.content);
    // Selects only when the pointer is let go on the pin it went down on; sliding off cancels the
    // click. Without a press the empty pressed_ matches no id.
    if (pin && pressed_ == pin->marker.id) host_.project().selectMarker(ref(*pin));
    pressed_.reset();
    host_.update();
}

bool MarkerStrip::doubleClick(const TimelinePointer& pointer) {
    const MarkerPin* pin = pinAt(pointer.content);
    if (!pin) return false;
    openEditor(*pin);
    return true;
}

void MarkerStrip::openEditor(const MarkerPin& pin) {
    VideoEditProject& project = host_.project();
    const MarkerRef r = ref(pin);
    // The pin is a copy made earlier and its marker may have been deleted since; no editor opens
    // then, and selection and block state stay as they are.
    if (!markerExists(project, r)) return;
    project.selectMarker(r);
    // From here on the pin is stacked on top and its bubble is held back while the editor shows.
    host_.blockState(owner_.id).editingMarker = pin.marker.id;
    // One editor at a time.
    if (QWidget* parent = host_.widget())
        for (ClipMarkerEditor* open : parent->findChildren<ClipMarkerEditor*>()) open->close();
    const QRectF square = hitSquare(pin);
    // On the screen: the popup is a window of its own.
    const QPoint topLeft = host_.globalPoint(square.topLeft());
    const QPoint bottomRight = host_.globalPoint(square.bottomRight());
    // Built from a corner and a size because QRect's two-point constructor counts the bottom right
    // pixel as inside: corners at 100 and 116 would give a width of 17 instead of 16.
    const QRect anchor(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    new ClipMarkerEditor(host_, r, pin.marker, anchor);
    host_.update();
}

void MarkerStrip::fillContextMenu(QMenu& menu, const MarkerPin& pin) {
    // The delete and colour entries capture the host and a marker reference instead of the strip,
    // so they do not depend on the strip's lifetime.
    TimelineViewHost& host = host_;
    const MarkerRef r = ref(pin);
    QAction* remove = menu.addAction(SymbolIcon::icon("trash"), QString::fromStdString(localized("Delete Marker")));
    QObject::connect(remove, &QAction::triggered, &menu, [&host, r] {
        deleteMarkerIfPresent(host.project(), r);
        host.update();
    });
    QMenu* colours = menu.addMenu(QString::fromStdString(localized("Colour")));
    for (MarkerColor c : kAllMarkerColors) {
        // The current colour carries the check mark; the others their title alone.
        QAction* a = c == pin.marker.color ? colours->addAction(SymbolIcon::icon("checkmark"), markerColorTitle(c))
                                           : colours->addAction(markerColorTitle(c));
        a->setData(static_cast<int>(c));
        QObject::connect(a, &QAction::triggered, &menu, [&host, r, c] {
            setMarkerColorIfPresent(host.project(), r, c);
            host.update();
        });
    }
    QAction* edit = menu.addAction(QString::fromStdString(localized("Edit Note…")));
    // The menu is gone by the time the editor opens; the strip may be too, so the editor is
    // opened from a copy of what it needs.
    MarkerStrip copy = *this;
    QObject::connect(edit, &QAction::triggered, &menu, [copy, pin]() mutable { copy.openEditor(pin); });
}

bool MarkerStrip::contextMenu(const TimelinePointer& pointer) {
    const MarkerPin* pin = pinAt(pointer.content);
    if (!pin) return false;
    // exec runs its own event loop, during which the view may rebuild its items. The pin is
    // therefore copied first, and nothing of the strip is used after the menu closes.
    const MarkerPin chosen = *pin;
    QMenu menu(host_.widget());
    fillContextMenu(menu, chosen);
    menu.exec(pointer.global);
    return true;
}

}  // namespace tavlen
