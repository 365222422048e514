#pragma once
// The popup window of a picker button: a frame that closes on a click elsewhere and tells its
// owner when it went, so the owner's presented flag stays in step however it closed.
#include <QFrame>
#include <QRect>

#include <functional>

namespace tavlen {

// The item data role under which the font pickers' lists keep a row's family name.
inline constexpr int kFontFamilyRole = Qt::UserRole + 1;

class PopupFrame : public QFrame {
public:
    PopupFrame(QWidget* parent, std::function<void()> closed);

    // Where a popup of `size` opens under `anchor` (global coordinates), its leading edge on the
    // anchor's, moved in from the sides of `screenArea` and put above the anchor when there is no
    // room below. An empty area places it as asked.
    static QPoint placedBelow(const QRect& anchor, QSize size, const QRect& screenArea);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> closed_;
};

}  // namespace tavlen
