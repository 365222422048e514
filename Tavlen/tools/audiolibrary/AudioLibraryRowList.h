#pragma once
// The scrolling list of the audio library panel: an optional banner, then one row per item with
// a divider under it. Only the rows in view (and a screen's worth around them) exist; they are
// made as they scroll in and kept by item id, so a row keeps its hover and progress while the
// list around it changes.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QScrollArea>

#include <functional>
#include <map>
#include <string>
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

    // Shows `items` in order; rows of items that stay (same id, same item) are kept.
    void setItems(std::vector<AudioLibraryItem> items);
    // Drops every made row (the next layout makes them again, e.g. in another language).
    void remakeRows();
    // Shown above the rows (the list keeps it); none removes it.
    void setBanner(QWidget* banner);
    QWidget* banner() const { return banner_; }

    const std::vector<AudioLibraryItem>& items() const { return items_; }
    // The row of an item while it exists.
    AudioLibraryRow* row(const std::string& id) const;
    int madeRowCount() const { return static_cast<int>(rows_.size()); }
    // Scrolls so that the item's row is in view (and made).
    void scrollToItem(const std::string& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void layOutVisible();
    int bannerHeight() const;

    RowMaker makeRow_;
    QWidget* content_;
    QWidget* banner_ = nullptr;
    std::vector<AudioLibraryItem> items_;
    std::vector<int> tops_;  // each row's top in the content, then the content's height
    std::map<std::string, AudioLibraryRow*> rows_;
};

}  // namespace tavlen
