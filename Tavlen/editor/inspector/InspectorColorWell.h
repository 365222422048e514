#pragma once
// A colour well of the inspector: a swatch of the stored colour inside an edge that reads on
// the window in every theme; a click opens the colour dialog (with opacity where the item has
// one) and the chosen colour is reported (on OK, or as it is picked where asked), as an sRGB
// colour clamped to 0...1.
#include "core/subtitles/SubtitleColor.h"

#include <QPointer>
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
    QColorDialog* dialog() const;

    std::function<void(SubtitleColor)> onPick;
    // Reports every colour the dialog moves to, not only the one confirmed with OK; closing the
    // dialog with Cancel then leaves the last colour reported.
    bool reportsEveryChange = false;

    static QColor qColor(const SubtitleColor& c);
    static SubtitleColor subtitleColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    std::function<SubtitleColor()> get_;
    bool withOpacity_;
    QColor shown_;
    // Cleared as the dialog goes, also when it goes with the well (a child goes after its
    // parent's own members, where no handler of the well may run).
    QPointer<QColorDialog> dialog_;
};

}  // namespace tavlen
