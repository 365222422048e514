/*
 * Builds a padded column of card groups in a content widget. A subclass takes a group from
 * newGroup(), fills its cells and hands it to addGroup(); finish() then puts the column on show.
 */
#include "Tavlen/editor/widgets/PickerGrid.h"

#include "Tavlen/editor/inspector/LibraryCardColumns.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavlen {

// content_ has no parent until finish() places it in the scroll area or the outer layout.
PickerGrid::PickerGrid(int groupSpacing, QWidget* parent)
    : QWidget(parent), content_(new QWidget), column_(new QVBoxLayout(content_)) {
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(groupSpacing);
}

PickerGrid::Group PickerGrid::newGroup() {
    auto* holder = new QWidget;
    return {holder, new LibraryCardColumns(holder)};
}

void PickerGrid::addGroup(Group group, QLabel* title) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    group.holder->setSizePolicy(policy);
    if (!title) {
        column_->addWidget(group.holder);
        return;
    }
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(title);
    section->addWidget(group.holder);
    column_->addLayout(section);
}

void PickerGrid::finish(bool scrolls) {
    // The stretch must come after the last group: it takes the spare height, which keeps the
    // groups at the top.
    column_->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (scrolls) {
        auto* scroller = new QScrollArea(this);
        // The content follows the viewport's width, so the card columns can follow it too.
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(content_);
        outer->addWidget(scroller);
    } else {
        outer->addWidget(content_);
    }
}

}  // namespace tavlen
