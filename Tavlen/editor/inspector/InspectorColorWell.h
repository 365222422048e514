#pragma once
// A colour well of the inspector: a swatch of the stored colour; a click opens the colour
// dialog (with opacity where the item has one) and the chosen colour is reported once, as an
// sRGB colour clamped to 0...1.
#include "core/subtitles/SubtitleColor.h"

#include <QToolButton>

#include <functional>

class QColorDialog;

namespace tavlen {

class InspectorColorWell : public QToolButton {
    Q_OBJECT
public:
    InspectorColorWell(std::function<SubtitleColor()> get, bool withOpacity, QWidget* parent);

    void refresh();
    // The dialog while it is open; null otherwise.
    QColorDialog* dialog() const { return dialog_; }

    std::function<void(SubtitleColor)> onPick;

    static QColor qColor(const SubtitleColor& c);
    static SubtitleColor subtitleColor(const QColor& c);

private:
    void openDialog();

    std::function<SubtitleColor()> get_;
    bool withOpacity_;
    QColorDialog* dialog_ = nullptr;
};

}  // namespace tavlen
