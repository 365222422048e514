#pragma once
// The scrolling list of the audio library panel: an optional banner, then one row per item with
// a divider under it. Only the rows in view (and a screen's worth around them) exist; they are
// made as they scroll in and kept by item id and the how-manieth of that id it is, so a row keeps
// its hover and progress while the list around it changes, and a list that names one id twice
// (the manifest keeps both) still shows every item in its own place.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QScrollArea>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

class AudioLibraryRow;

class AudioLibraryRowList final : public QScrollArea {
    Q_OBJECT
public:
    using RowMaker = std::function<AudioLibraryRow*(const AudioLibraryItem& item, QWidget* parent)>;
    // Dividers start this far from the leading edge, under the rows' texts.
    static constexpr int dividerIndent = 44;

    AudioLibraryRowList(RowMaker makeRow, QWidget* parent = nullptr);

    // Shows `items` in order; rows of items that stay (same id, same item, as many of that id
    // before it) are kept.
    void setItems(std::vector<AudioLibraryItem> items);
    // Drops every made row (the next layout makes them again, e.g. in another language).
    void remakeRows();
    // Shown above the rows (the list keeps it); none removes it.
    void setBanner(QWidget* banner);
    QWidget* banner() const { return banner_; }

    const std::vector<AudioLibraryItem>& items() const { return items_; }
    // The row of an item while it exists; `occurrence` counts the earlier items of the same id.
    AudioLibraryRow* row(const std::string& id, std::size_t occurrence = 0) const;
    int madeRowCount() const { return static_cast<int>(rows_.size()); }
    // Scrolls so that the (first) item's row of that id is in view (and made).
    void scrollToItem(const std::string& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a row is kept by: its item's id and how many items of that id come before it.
    using RowKey = std::pair<std::string, std::size_t>;
    RowKey keyAt(std::size_t index) const { return {items_[index].id, occurrences_[index]}; }

    void relayout();
    void layOutVisible();
    int bannerHeight() const;

    RowMaker makeRow_;
    QWidget* content_;
    QWidget* banner_ = nullptr;
    std::vector<AudioLibraryItem> items_;
    std::vector<std::size_t> occurrences_;  // per item: the items of its id before it
    std::vector<int> tops_;  // each row's top in the content, then the content's height
    std::map<RowKey, AudioLibraryRow*> rows_;
};

}  // namespace tavlen
