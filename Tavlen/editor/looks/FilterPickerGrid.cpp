#include "Tavlen/editor/looks/FilterPickerGrid.h"

#include "Tavlen/editor/inspector/LibraryCardColumns.h"
#include "Tavlen/editor/looks/FilterCard.h"
#include "Tavlen/editor/looks/FilterThumbnailStore.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tavlen {

FilterPickerGrid::FilterPickerGrid(FilterThumbnailStore& thumbnails, bool scrolls, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails) {
    setObjectName(QStringLiteral("filterPickerGrid"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* holder = new QWidget;
    auto* cells = new LibraryCardColumns(holder);
    for (FilterPreset preset : kAllFilterPresets) {
        auto* card = new FilterCard(preset, holder);
        cells->addWidget(card);
        connect(card, &QAbstractButton::clicked, this, [this, preset] {
            if (onPick_) onPick_(preset);
        });
        card->setOnAdd([this, preset] {
            if (onAdd_) onAdd_(preset);
        });
        cards_.push_back(card);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    holder->setSizePolicy(policy);
    column->addWidget(holder);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (scrolls) {
        auto* scroller = new QScrollArea(this);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(content);
        outer->addWidget(scroller);
    } else {
        outer->addWidget(content);
    }
    connect(&thumbnails_, &FilterThumbnailStore::changed, this, [this] { showPictures(); });
    showPictures();
}

void FilterPickerGrid::showPictures() {
    PerfCounters::countBody("FilterPickerGrid");
    for (FilterCard* card : cards_) {
        const auto graded = thumbnails_.graded().find(card->preset());
        card->setPictures(thumbnails_.source(), graded == thumbnails_.graded().end() ? QImage() : graded->second);
    }
}

void FilterPickerGrid::setSelection(std::optional<FilterPreset> selection) {
    for (FilterCard* card : cards_) card->setSelectedCard(selection && *selection == card->preset());
}

void FilterPickerGrid::retranslate() {
    for (FilterCard* card : cards_) card->update();
}

FilterCard* FilterPickerGrid::card(FilterPreset preset) const {
    for (FilterCard* card : cards_)
        if (card->preset() == preset) return card;
    return nullptr;
}

}  // namespace tavlen
