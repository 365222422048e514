#pragma once
// The popup window of a picker button: a frame that closes on a click elsewhere and tells its
// owner when it went, so the owner's presented flag stays in step however it closed.
#include <QFrame>

#include <functional>

namespace tavlen {

// The item data role under which the font pickers' lists keep a row's family name.
inline constexpr int kFontFamilyRole = Qt::UserRole + 1;

class PopupFrame : public QFrame {
public:
    PopupFrame(QWidget* parent, std::function<void()> closed);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> closed_;
};

}  // namespace tavlen
