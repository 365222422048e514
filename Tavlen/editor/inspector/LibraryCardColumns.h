#pragma once
// The card grids of the library column (transitions, looks): cards in as many columns of 76 to
// 120 points, 8 apart, as the width holds; rows 8 apart; the cells centred in the width. The
// height follows the width.
#include <QLayout>

#include <vector>

namespace tavlen {

class LibraryCardColumns final : public QLayout {
public:
    static constexpr int kMinimumCell = 76;
    static constexpr int kMaximumCell = 120;
    static constexpr int kSpacing = 8;

    explicit LibraryCardColumns(QWidget* parent);
    ~LibraryCardColumns() override;

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {3 * kMaximumCell, heightForWidth(360)}; }
    // A minimum height of one column would make a scroll area scroll content that fits.
    QSize minimumSize() const override { return {kMinimumCell, 0}; }
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
};

}  // namespace tavlen
