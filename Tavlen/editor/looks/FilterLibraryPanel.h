#pragma once
// The looks tab of the library column: a hint while the main track is empty, then the look
// grid, its frame taken from the main-track clip under the resting playhead (else the one
// whose start is nearest). A click gives the selected look the picked look (or adds one), a
// card's add button adds the look at the playhead.
#include "model/timeline/EditClip.h"
#include "model/timeline/FilterClip.h"
#include "model/timeline/SharedList.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace tavlen {

class FilterPickerGrid;
class FilterThumbnailStore;
class PlayerClock;
class VideoEditProject;

class FilterLibraryPanel : public QWidget {
    Q_OBJECT
public:
    FilterLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent = nullptr);

    // The clip whose frame the cards show: the first main-track clip under `time`, else the one
    // whose start lies nearest (the earlier one on a tie); none on an empty main track.
    static std::optional<EditClip> sourceClip(const SharedList<EditClip>& mainClips, double time);

    void pick(FilterPreset preset);
    void add(FilterPreset preset);

    FilterPickerGrid* grid() const { return grid_; }
    QLabel* hintLabel() const { return hint_; }
    FilterThumbnailStore& thumbnails() const { return *thumbnails_; }
    // Reads the project and the resting playhead again (their changes call it).
    void refresh();
    void retranslate() { refresh(); }

private:
    VideoEditProject& project_;
    PlayerClock& clock_;
    FilterThumbnailStore* thumbnails_;
    QLabel* hint_;
    FilterPickerGrid* grid_;
};

}  // namespace tavlen
