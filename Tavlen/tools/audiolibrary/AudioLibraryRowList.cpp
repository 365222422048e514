/*
 * Shows a list of any length while making widgets only for the rows near the view. New items, a
 * new banner, remade rows and a resize go through relayout(), which measures every item and ends
 * in layOutVisible(); scrolling needs only the latter, which makes, places and deletes rows.
 * occurrences_ and tops_ run parallel to items_ and have to be rebuilt with it. The rows in rows_
 * are deleted here by hand whenever they are dropped.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryRowList.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryRow.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <set>

namespace tavlen {

namespace {

// The list's canvas: draws the dividers under the rows.
class RowListContent final : public QWidget {
public:
    using QWidget::QWidget;
    // Heights in the content's coordinates, refilled by relayout().
    std::vector<int> dividers;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        QColor c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.15f);
        p.setPen(QPen(c, 1));
        const QRect dirty = event->rect();
        for (int y : dividers)
            if (y >= dirty.top() - 1 && y <= dirty.bottom() + 1)
                p.drawLine(AudioLibraryRowList::dividerIndent, y, width(), y);
    }
};

}  // namespace

AudioLibraryRowList::AudioLibraryRowList(RowMaker makeRow, QWidget* parent)
    : QScrollArea(parent), makeRow_(std::move(makeRow)), content_(new RowListContent) {
    setObjectName("AudioLibraryRowList");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // relayout() sets the content's size itself, so the scroll area must not stretch it.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layOutVisible(); });
}

void AudioLibraryRowList::setItems(std::vector<AudioLibraryItem> items) {
    items_ = std::move(items);
    occurrences_.clear();
    std::map<std::string, std::size_t> seen;
    std::map<RowKey, const AudioLibraryItem*> byKey;
    for (const AudioLibraryItem& item : items_) {
        // Ids a, b, a get the occurrences 0, 0, 1, so each item has a key of its own.
        occurrences_.push_back(seen[item.id]++);
        byKey.emplace(RowKey{item.id, occurrences_.back()}, &item);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        auto found = byKey.find(it->first);
        // A row whose item changed under the same key must go as well: layOutVisible() reuses a
        // row by key alone and would go on showing the old item.
        if (found == byKey.end() || !(*found->second == it->second->item())) {
            delete it->second;
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    relayout();
}

void AudioLibraryRowList::remakeRows() {
    for (auto& [key, row] : rows_) delete row;
    rows_.clear();
    relayout();
}

void AudioLibraryRowList::setBanner(QWidget* banner) {
    // Setting the same banner again must not reach the delete below.
    if (banner == banner_) return;
    delete banner_;
    banner_ = banner;
    if (banner_) {
        banner_->setParent(content_);
        // setParent() hides a widget, so it has to be shown again.
        banner_->show();
    }
    relayout();
}

// Null also for a listed item whose row is not made at the moment.
AudioLibraryRow* AudioLibraryRowList::row(const std::string& id, std::size_t occurrence) const {
    auto it = rows_.find(RowKey{id, occurrence});
    return it == rows_.end() ? nullptr : it->second;
}

void AudioLibraryRowList::scrollToItem(const std::string& id) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id != id) continue;
        verticalScrollBar()->setValue(tops_[i]);
        // Needed when the scroll value did not change, as valueChanged is not sent then.
        layOutVisible();
        return;
    }
}

void AudioLibraryRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

int AudioLibraryRowList::bannerHeight() const { return banner_ ? banner_->sizeHint().height() : 0; }

void AudioLibraryRowList::relayout() {
    // Heights come from the items alone, so the whole list is measured without making its rows.
    tops_.clear();
    int y = bannerHeight();
    auto* content = static_cast<RowListContent*>(content_);
    content->dividers.clear();
    for (const AudioLibraryItem& item : items_) {
        tops_.push_back(y);
        y += AudioLibraryRow::heightFor(item);
        // The divider takes the one pixel below its row: two rows of 42 without a banner give tops
        // 0 and 43, dividers 42 and 85, and a content height of 86.
        content->dividers.push_back(y);
        y += 1;
    }
    // The extra last entry lets layOutVisible() read tops_[i + 1] for the last item too.
    tops_.push_back(y);
    content_->resize(viewport()->width(), std::max(y, 1));
    if (banner_) banner_->setGeometry(0, 0, viewport()->width(), bannerHeight());
    // Dividers can move while the content keeps its size, so a repaint is asked for.
    content_->update();
    layOutVisible();
}

void AudioLibraryRowList::layOutVisible() {
    const int height = viewport()->height();
    // One view height is added on both sides: scrolled to 1000 in a view of 400, rows touching 600
    // to 1800 are kept.
    const int top = verticalScrollBar()->value() - height;
    const int bottom = verticalScrollBar()->value() + 2 * height;
    const int width = viewport()->width();
    std::set<RowKey> wanted;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (tops_[i + 1] < top || tops_[i] > bottom) continue;
        const RowKey key = keyAt(i);
        wanted.insert(key);
        // A reference to the map's slot: a new key starts as null, and the made row is stored
        // straight into it.
        AudioLibraryRow*& row = rows_[key];
        if (!row) {
            row = makeRow_(items_[i], content_);
            row->show();
        }
        row->setGeometry(0, tops_[i], width, tops_[i + 1] - tops_[i] - 1);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = rows_.erase(it);
    }
}

}  // namespace tavlen
