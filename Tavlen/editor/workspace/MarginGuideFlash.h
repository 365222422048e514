#pragma once
// The margin guides of the burn-in preview: shown while a margin changes or its slider is
// held, gone 3 s after the last change or after the slider is let go. Shared by the burn-in
// preview, which draws the guides while `isVisible`, and the style editor. Main thread only.
#include <QObject>

class QTimer;

namespace tavlen {

class MarginGuideFlash : public QObject {
    Q_OBJECT
public:
    explicit MarginGuideFlash(QObject* parent = nullptr);

    bool isVisible() const { return isVisible_; }
    void setVisible(bool visible);
    bool isDragging() const { return isDragging_; }
    // Whether a hide is pending.
    bool hidePending() const;

    // Shows the guides, then scheduleHide().
    void flash();
    // Cancels the pending hide and, unless a slider is held, hides the guides 3 s from now.
    void scheduleHide();
    // Held: the guides show and stay. Let go: they hide 3 s later.
    void setDragging(bool dragging);

    static constexpr int hideDelayMilliseconds = 3000;

signals:
    void isVisibleChanged();

private:
    bool isVisible_ = false;
    bool isDragging_ = false;
    QTimer* hideTask_ = nullptr;
};

}  // namespace tavlen
