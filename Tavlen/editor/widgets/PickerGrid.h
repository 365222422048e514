#pragma once
// The frame the library's picker grids share (looks, transitions): groups of cards stacked in
// a column padded by 12 points, each group's cards in as many columns as the width holds (its
// height following its width), the whole in a vertical scroll area of its own or as it is.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavlen {

class LibraryCardColumns;

class PickerGrid : public QWidget {
    Q_OBJECT

protected:
    // `groupSpacing`: the room between two groups.
    PickerGrid(int groupSpacing, QWidget* parent);

    // One group's holder and the layout its cards go in; the cards are made as the holder's
    // children.
    struct Group {
        QWidget* holder;
        LibraryCardColumns* cells;
    };
    static Group newGroup();
    // Adds the group below the others, under `title` (6 points above the cards) when given.
    void addGroup(Group group, QLabel* title = nullptr);
    // Shows the groups, in a vertical scroll area of their own when `scrolls`; once, after the
    // last group.
    void finish(bool scrolls);

private:
    QWidget* content_;
    QVBoxLayout* column_;
};

}  // namespace tavlen
