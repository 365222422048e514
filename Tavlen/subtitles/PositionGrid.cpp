/*
 * Builds a grid of checkable cells from the given rows and lets a click choose a subtitle
 * position. The choice lives behind get_ and set_, not in the grid: a click calls set_ and then
 * refresh(), which checks the cells against what get_ returns. A choice changed from outside shows
 * only after refresh() is called. Each cell paints itself from the palette and works out its bar's
 * place from the numeric value of its position.
 */
#include "Tavlen/subtitles/PositionGrid.h"

#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/workspace/AppTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// One cell: a rounded face, accent-filled when chosen, faintly filled otherwise, with a short bar
// where its place lies (left, centre or right; top, middle or bottom), so each cell shows which
// place it is and the chosen one shows it on its accent. The bar reads as text does on its face.
class PositionCell : public QAbstractButton {
public:
    PositionCell(SubtitlePosition position, QWidget* parent) : QAbstractButton(parent), position_(position) {
        setCheckable(true);
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {56, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the width of the 0.5 outline, so the stroke is not cut off at the widget's
        // edge.
        const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(face, 4, 4);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        // The fills may be translucent, so they are blended onto the window's ground first; the
        // ink is then chosen against the colour that is really seen.
        const QColor ground = AppThemes::windowGround(palette());
        const QColor shownFill = isChecked() ? AppThemes::composite(palette().color(QPalette::Highlight), ground)
                                             : AppThemes::composite(fill, ground);
        p.fillPath(path, shownFill);
        p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
        p.drawPath(path);
        const QColor ink = isChecked() ? AppThemes::inkOn(shownFill)
                                       : AppThemes::readableInk(palette().color(QPalette::WindowText), shownFill);
        // Smoothing is off for the bar alone, to keep its edges sharp; the rounded focus ring
        // needs it back on.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(markRect(), isEnabled() ? ink : AppThemes::disabledInk(ink, shownFill));
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.drawRoundedRect(face.adjusted(1, 1, -1, -1), 3, 3);
        }
    }

private:
    // Where the bar lies: the cell's place on a frame, in whole pixels inside the face.
    QRect markRect() const {
        // The bar shrinks with a narrow cell, from 14 down to 4: a width of 20 gives 8.
        const int w = std::min(14, std::max(4, width() - 12)), h = 3, margin = 5;
        // Numbered as a keypad is: 1 to 3 along the bottom, 7 to 9 along the top.
        const int index = static_cast<int>(position_) - 1, column = index % 3, fromBottom = index / 3;
        // This rests on the enumeration's values running from 1 to 9. Value 9 gives index 8,
        // column 2 and fromBottom 2; in a 56 by 22 cell the bar then lies at x = 56 - 5 - 14 = 37,
        // y = 5.
        const int x = column == 0 ? margin : column == 1 ? (width() - w) / 2 : width() - margin - w;
        const int y = fromBottom == 2 ? margin : fromBottom == 1 ? (height() - h) / 2 : height() - margin - h;
        return {x, y, w, h};
    }
    SubtitlePosition position_;
};

}  // namespace

PositionGrid::Rows PositionGrid::standardRows() {
    using P = SubtitlePosition;
    // Listed in screen order, top row first, while the numeric values count up from the bottom
    // row.
    return {{P::topLeft, P::topCenter, P::topRight},
            {P::middleLeft, P::middleCenter, P::middleRight},
            {P::bottomLeft, P::bottomCenter, P::bottomRight}};
}

std::string PositionGrid::title(SubtitlePosition position) {
    switch (position) {
        case SubtitlePosition::topLeft: return "Top left";
        case SubtitlePosition::topCenter: return "Top centre";
        case SubtitlePosition::topRight: return "Top right";
        case SubtitlePosition::middleLeft: return "Middle left";
        case SubtitlePosition::middleCenter: return "Centre";
        case SubtitlePosition::middleRight: return "Middle right";
        case SubtitlePosition::bottomLeft: return "Bottom left";
        case SubtitlePosition::bottomCenter: return "Bottom centre";
        case SubtitlePosition::bottomRight: return "Bottom right";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "Centre";
}

PositionGrid::PositionGrid(std::function<SubtitlePosition()> get, std::function<void(SubtitlePosition)> set, Rows rows,
                           QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)) {
    setObjectName("PositionGrid");
    setMaximumWidth(180);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        for (SubtitlePosition position : row) {
            // The grid owns the cell as its Qt parent, so cells_ holds plain pointers that live as
            // long as the grid.
            auto* cell = new PositionCell(position, this);
            // The object name is the untranslated title, the same in every language; the
            // accessible name is the translated one.
            cell->setObjectName(QString::fromStdString(title(position)));
            cell->setAccessibleName(QString::fromStdString(localized(title(position))));
            instantHelp(cell, title(position));
            // Clicking a checkable button flips its own state, so clicking the chosen cell would
            // uncheck it. refresh() puts that right, and also unchecks the cell chosen before.
            connect(cell, &QAbstractButton::clicked, this, [this, position] {
                if (set_) set_(position);
                refresh();
            });
            line->addWidget(cell, 1);
            cells_.emplace_back(position, cell);
        }
        column->addLayout(line);
    }
    refresh();
}

// Null when the rows given to the constructor did not include the position.
QAbstractButton* PositionGrid::cell(SubtitlePosition position) const {
    for (const auto& [p, button] : cells_)
        if (p == position) return button;
    return nullptr;
}

// setChecked does not emit clicked, so this never calls set_. Without a getter, bottom centre is
// shown as chosen.
void PositionGrid::refresh() {
    PerfCounters::countBody("PositionGrid");
    const SubtitlePosition chosen = get_ ? get_() : SubtitlePosition::bottomCenter;
    for (const auto& [p, button] : cells_) button->setChecked(p == chosen);
}

}  // namespace tavlen
