/*
 * Lays cards out in a centred grid whose column count and cell width both follow from the width at
 * hand. place() does all the arithmetic: heightForWidth() runs it to measure only, setGeometry()
 * runs it to move the items, so the two cannot disagree.
 */
#include "Tavlen/editor/inspector/LibraryCardColumns.h"

#include <algorithm>

namespace tavlen {

LibraryCardColumns::LibraryCardColumns(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

// Deletes the layout items only; a card widget belongs to its parent widget.
LibraryCardColumns::~LibraryCardColumns() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* LibraryCardColumns::itemAt(int i) const {
    return i >= 0 && i < count() ? items_[static_cast<std::size_t>(i)] : nullptr;
}

// The caller owns the item returned. The null outside the range is what ends loops that keep
// taking item 0, such as the one in the destructor.
QLayoutItem* LibraryCardColumns::takeAt(int i) {
    if (i < 0 || i >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(i)];
    items_.erase(items_.begin() + i);
    return item;
}

void LibraryCardColumns::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int LibraryCardColumns::place(const QRect& rect, bool apply) const {
    const int w = std::max(rect.width(), kMinimumCell);
    // Each column needs 76 plus a gap of 8, and the added 8 makes up for the last column having no
    // gap. A width of 200 gives 208 / 84 = 2 columns of (200 - 8) / 2 = 96. A width of 150 gives
    // one column, capped at 120 and moved 15 to the right. Below 76 the cell stays 76 and
    // overhangs both sides.
    const int columns = std::max(1, (w + kSpacing) / (kMinimumCell + kSpacing));
    const int cell = std::min(kMaximumCell, (w - (columns - 1) * kSpacing) / columns);
    const int used = columns * cell + (columns - 1) * kSpacing;
    const int left = rect.x() + (rect.width() - used) / 2;
    int y = rect.y();
    int rowHeight = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        if (column == 0 && i > 0) {
            // The finished row is as high as its tallest card; the next one starts a gap below it.
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        QLayoutItem* item = items_[i];
        const int h = item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
        rowHeight = std::max(rowHeight, h);
        if (apply) item->setGeometry(QRect(left + column * (cell + kSpacing), y, cell, h));
    }
    // No gap follows the last row, and an empty layout has the height 0.
    return y + rowHeight - rect.y();
}

}  // namespace tavlen
