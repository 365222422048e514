#pragma once
// The transitions tab of the library column: the transition grid aimed at the seam a library
// transition would land on (the selected seam or clip, else the cut nearest the resting
// playhead), with one line saying why nothing or only a black fade can be chosen there. A
// click on a card puts that transition on the seam as one undoable edit.

#include "model/edits/TransitionEdits.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace tavlen {

class PlayerClock;
class TransitionPickerGrid;
class VideoEditProject;

class TransitionLibraryPanel : public QWidget {
    Q_OBJECT
public:
    // Built by the library column with the project and its clock (the panel follows the
    // clock's resting playhead).
    TransitionLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent = nullptr);

    // Asked anew each time: the target at the resting playhead's time.
    TransitionLibraryTarget target() const;
    std::optional<TransitionSeam> targetSeam() const;
    // The line above the grid, an English interface text; none when every fitting kind works.
    std::optional<std::string> message() const;
    bool isKindEnabled(ClipTransition kind) const;
    void pick(ClipTransition kind);

    TransitionPickerGrid* grid() const { return grid_; }
    QLabel* messageLabel() const { return message_; }
    // Rebuilds from the project (the project, playhead and language changes call it).
    void refresh();
    void retranslate() { refresh(); }

private:
    VideoEditProject& project_;
    PlayerClock& clock_;
    QLabel* message_ = nullptr;
    TransitionPickerGrid* grid_ = nullptr;
};

}  // namespace tavlen
