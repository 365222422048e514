#pragma once
// A faint one-pixel divider: the surroundings' ink at 15 %, worked out when it is drawn, so a
// theme switch or a desktop's colours take it along as a fresh window would draw it.
#include <QFrame>

namespace tavlen {

class FaintDivider : public QFrame {
public:
    explicit FaintDivider(QWidget* parent = nullptr, Shape shape = HLine);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavlen
