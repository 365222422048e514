/*
 * Builds one card for each look and keeps the cards in step with the thumbnail store. Clicks and
 * add buttons are passed to the owner's two callbacks with the card's look bound in, while the
 * store's change signal hands every card its new pictures.
 */
#include "Tavlen/editor/looks/FilterPickerGrid.h"

#include "Tavlen/editor/inspector/LibraryCardColumns.h"
#include "Tavlen/editor/looks/FilterCard.h"
#include "Tavlen/editor/looks/FilterThumbnailStore.h"
#include "Tavlen/media/perf/PerfCounters.h"

namespace tavlen {

FilterPickerGrid::FilterPickerGrid(FilterThumbnailStore& thumbnails, bool scrolls, QWidget* parent)
    : PickerGrid(0, parent), thumbnails_(thumbnails) {
    setObjectName(QStringLiteral("filterPickerGrid"));
    const Group group = newGroup();
    for (FilterPreset preset : kAllFilterPresets) {
        auto* card = new FilterCard(preset, group.holder);
        group.cells->addWidget(card);
        // The callback is read at the click, so the owner may set it after the grid is built.
        connect(card, &QAbstractButton::clicked, this, [this, preset] {
            if (onPick_) onPick_(preset);
        });
        card->setOnAdd([this, preset] {
            if (onAdd_) onAdd_(preset);
        });
        cards_.push_back(card);
    }
    addGroup(group);
    finish(scrolls);
    connect(&thumbnails_, &FilterThumbnailStore::changed, this, [this] { showPictures(); });
    // The store signals only on a change, so pictures it already holds are fetched here.
    showPictures();
}

void FilterPickerGrid::showPictures() {
    PerfCounters::countBody("FilterPickerGrid");
    for (FilterCard* card : cards_) {
        const auto graded = thumbnails_.graded().find(card->preset());
        // Without a grade the card gets a null image and falls back to the ungraded frame.
        card->setPictures(thumbnails_.source(), graded == thumbnails_.graded().end() ? QImage() : graded->second);
    }
}

void FilterPickerGrid::setSelection(std::optional<FilterPreset> selection) {
    for (FilterCard* card : cards_) card->setSelectedCard(selection && *selection == card->preset());
}

void FilterPickerGrid::retranslate() {
    // Cards look up their drawn title while painting, so a repaint is enough.
    for (FilterCard* card : cards_) card->update();
}

FilterCard* FilterPickerGrid::card(FilterPreset preset) const {
    for (FilterCard* card : cards_)
        if (card->preset() == preset) return card;
    return nullptr;
}

}  // namespace tavlen
