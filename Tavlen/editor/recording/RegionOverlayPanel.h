#pragma once
// One screen's region overlay window: frameless, see-through, above every other window and out of
// the window manager's hands, covering its screen with the selection view.
#include <QWidget>

namespace tavlen {

class RegionSelectionView;

class RegionOverlayPanel : public QWidget {
    Q_OBJECT

public:
    // Takes `view` as its content; covers the view's screen.
    explicit RegionOverlayPanel(RegionSelectionView* view);

    RegionSelectionView* selectionView() const { return selectionView_; }

    // Shows the window in front of all others without taking the focus.
    void orderFront();
    // Makes it the window that takes the keys, so Return and Escape reach the view.
    void makeKey();
    // Hides the window and lets the keyboard go.
    void orderOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RegionSelectionView* selectionView_;
    bool isKey_ = false;
};

}  // namespace tavlen
