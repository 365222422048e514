#pragma once
// The inspector's control for the seam between two touching clips: names the seam's
// transition and opens the transition grid in a popup below itself, where hovering a card
// previews a kind and clicking one picks it. It edits nothing itself: a pick is written
// through the setter the inspector gives it, which turns it into a timeline edit.

#include "model/timeline/EditClip.h"

#include <QPushButton>

#include <functional>

class QFrame;

namespace tavlen {

class TransitionPickerGrid;

class TransitionPickerButton : public QPushButton {
    Q_OBJECT
public:
    struct Binding {
        std::function<ClipTransition()> get;
        std::function<void(ClipTransition)> set;
    };
    static constexpr int kGridWidth = 340;
    static constexpr int kGridHeight = 420;

    TransitionPickerButton(Binding selection, EditClip outgoing, EditClip incoming,
                           std::function<bool(ClipTransition)> isEnabled, QWidget* parent = nullptr);
    ~TransitionPickerButton() override;

    // The inspector hands in the seam's clips and test again when it redraws.
    void setSeam(EditClip outgoing, EditClip incoming, std::function<bool(ClipTransition)> isEnabled);
    // Reads the binding again (the label follows changes made elsewhere, such as an undo).
    void refresh();

    bool showsPicker() const { return popup_ != nullptr; }
    void setShowsPicker(bool shows);
    TransitionPickerGrid* grid() const { return grid_; }
    QFrame* popup() const { return popup_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString label() const;

    Binding selection_;
    EditClip outgoing_, incoming_;
    std::function<bool(ClipTransition)> isEnabled_;
    QFrame* popup_ = nullptr;
    TransitionPickerGrid* grid_ = nullptr;
    bool closedByThisPress_ = false;
};

}  // namespace tavlen
