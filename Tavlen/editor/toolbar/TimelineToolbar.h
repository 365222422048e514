#pragma once
// The strip above the timeline: the add menu (media, subtitles, texts, numbers, shapes, looks),
// the mouse tool, undo and redo, the five playhead buttons (split, freeze, marker, delete left
// and right), the selection buttons, the timeline switches and the horizontal zoom. It keeps no
// state: every control reads the project and its clock and calls the project's operations.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSlider;
class QToolButton;

namespace tavlen {

class PlayerClock;
class PlayheadDisabledModifier;
class VideoEditProject;
class ToolbarIcon;
class ClockPlayback;
class TimelineToolbarToggles;
class SelectionToolbarButtons;
class UndoRedoToolbarButtons;

class TimelineToolbar : public QWidget {
    Q_OBJECT
public:
    TimelineToolbar(VideoEditProject& project, PlayerClock& clock, QWidget* parent = nullptr);
    ~TimelineToolbar() override;

    // A selected clip under the playhead (1 ms inside either edge), else a main-track clip there.
    static bool canSplitAtPlayhead(const VideoEditProject& project, double t);
    // The slider's value for a zoom (its natural logarithm, at least ln 4) and back.
    static double sliderValue(double pixelsPerSecond);
    static double zoomForSlider(double value);
    static constexpr double kZoomStep = 1.5;

    void zoomIn();
    void zoomOut();

    QToolButton* addMenuButton() const { return add_; }
    QMenu* addMenu() const;
    QToolButton* toolMenuButton() const { return tool_; }
    ToolbarIcon* splitButton() const { return split_; }
    ToolbarIcon* freezeButton() const { return freeze_; }
    ToolbarIcon* markerButton() const { return marker_; }
    ToolbarIcon* deleteLeftButton() const { return deleteLeft_; }
    ToolbarIcon* deleteRightButton() const { return deleteRight_; }
    QSlider* zoomSlider() const { return slider_; }
    TimelineToolbarToggles* toggles() const { return toggles_; }
    SelectionToolbarButtons* selectionButtons() const { return selection_; }
    UndoRedoToolbarButtons* undoButtons() const { return undo_; }

    // Re-reads what depends on the playhead and the project.
    void refresh();
    // Re-reads what depends on the playhead alone: a tick of the clock changes nothing else.
    void followPlayhead();
    void retranslate();

private:
    void buildAddMenu();
    void buildToolMenu();
    void refreshZoom();
    void followTheme();

    VideoEditProject& project_;
    PlayerClock& clock_;
    std::unique_ptr<ClockPlayback> playback_;
    // The five playhead buttons' availability, asked again at every publish of the clock.
    std::vector<PlayheadDisabledModifier*> playheadModifiers_;
    QToolButton* add_ = nullptr;
    QAction* addToUpperTrack_ = nullptr;  // in add_'s menu
    QToolButton* tool_ = nullptr;
    ToolbarIcon *split_ = nullptr, *freeze_ = nullptr, *marker_ = nullptr, *deleteLeft_ = nullptr,
                *deleteRight_ = nullptr, *zoomOut_ = nullptr, *zoomIn_ = nullptr;
    QSlider* slider_ = nullptr;
    TimelineToolbarToggles* toggles_ = nullptr;
    SelectionToolbarButtons* selection_ = nullptr;
    UndoRedoToolbarButtons* undo_ = nullptr;
};

}  // namespace tavlen
