#pragma once
// The grid of the ten look cards, in the looks' own order: each card shows the store's frame
// graded by its look, the selected look is marked, a click picks a look and a card's add
// button adds one.
#include "model/timeline/FilterClip.h"
#include "Tavlen/editor/widgets/PickerGrid.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

class FilterCard;
class FilterThumbnailStore;

class FilterPickerGrid : public PickerGrid {
    Q_OBJECT
public:
    // `scrolls`: the grid sits in its own vertical scroll area.
    FilterPickerGrid(FilterThumbnailStore& thumbnails, bool scrolls, QWidget* parent = nullptr);

    void setSelection(std::optional<FilterPreset> selection);
    void setOnPick(std::function<void(FilterPreset)> onPick) { onPick_ = std::move(onPick); }
    void setOnAdd(std::function<void(FilterPreset)> onAdd) { onAdd_ = std::move(onAdd); }
    void retranslate();

    FilterCard* card(FilterPreset preset) const;
    const std::vector<FilterCard*>& cards() const { return cards_; }

private:
    void showPictures();

    FilterThumbnailStore& thumbnails_;
    std::vector<FilterCard*> cards_;
    std::function<void(FilterPreset)> onPick_, onAdd_;
};

}  // namespace tavlen
