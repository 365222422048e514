#pragma once
// The three-by-three picker of a subtitle's place on the frame: top, middle and bottom rows,
// the chosen cell filled with the accent colour.
#include "core/subtitles/BurnInStyle.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;

namespace tavlen {

class PositionGrid : public QWidget {
    Q_OBJECT
public:
    using Rows = std::vector<std::vector<SubtitlePosition>>;
    PositionGrid(std::function<SubtitlePosition()> get, std::function<void(SubtitlePosition)> set, Rows rows,
                 QWidget* parent = nullptr);

    // Top, middle and bottom rows, left to right.
    static Rows standardRows();
    // The interface text (English key) naming a position.
    static std::string title(SubtitlePosition position);

    void refresh();
    QAbstractButton* cell(SubtitlePosition position) const;

private:
    std::function<SubtitlePosition()> get_;
    std::function<void(SubtitlePosition)> set_;
    std::vector<std::pair<SubtitlePosition, QAbstractButton*>> cells_;
};

}  // namespace tavlen
