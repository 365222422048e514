#pragma once
// Two small controls of the editor's bars that the screen recorder locks while it is busy: the
// project frame-rate menu (24, 30 or 60 fps) and the "Record Screen" button.
#include <QToolButton>

namespace tavlen {

class VideoEditProject;
class ScreenRecordingStatus;

class ProjectFrameRateMenu : public QToolButton {
    Q_OBJECT
public:
    ProjectFrameRateMenu(VideoEditProject& project, ScreenRecordingStatus& recorder, QWidget* parent = nullptr);
    void refresh();

private:
    VideoEditProject& project_;
    ScreenRecordingStatus& recorder_;
};

class RecordScreenButton : public QToolButton {
    Q_OBJECT
public:
    RecordScreenButton(VideoEditProject& project, ScreenRecordingStatus& recorder, QWidget* parent = nullptr);
    void refresh();

private:
    VideoEditProject& project_;
    ScreenRecordingStatus& recorder_;
};

}  // namespace tavlen
