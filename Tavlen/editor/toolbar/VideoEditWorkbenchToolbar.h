#pragma once
// The window toolbar of a project's editor: the library-column switch, the screen-recording
// button and the subtitle-list switch; the project menu in the middle, whose width follows the
// editor's width; the AI activity banner, the export progress ring, the Export button, the settings button and the More
// menu. It holds no state: it reads the project and the exporter and flips the editor's two
// switches (library column, export sheet) and the project's subtitle-list switch.
#include "Tavlen/editor/toolbar/WorkbenchServices.h"

#include <QToolBar>

#include <functional>

class QToolButton;

namespace tavlen {

class VideoEditProject;
class VideoEditProjectMenu;
class RecordScreenButton;
class WorkbenchSettingsLink;
class WorkbenchMoreMenu;
class ScreenRecordingStatus;
class WorkbenchActivityView;

class VideoEditWorkbenchToolbar : public QToolBar {
    Q_OBJECT
public:
    struct Switches {
        std::function<bool()> showsLibrary;
        std::function<void(bool)> setShowsLibrary;
        std::function<void()> showExport;
    };
    VideoEditWorkbenchToolbar(VideoEditProject& project, Switches switches, WorkbenchServices services,
                              QWidget* parent = nullptr);

    // The project menu's width: the editor's width less 680 (840 while the AI round is not idle),
    // kept within 100…380 points.
    static double projectMenuWidth(double availableWidth, bool roundIsIdle);
    bool isExportingThisProject() const;
    void setAvailableWidth(double width);
    double availableWidth() const { return availableWidth_; }

    QToolButton* libraryButton() const { return library_; }
    QToolButton* subtitlesButton() const { return subtitles_; }
    QToolButton* exportButton() const { return export_; }
    QWidget* progressRing() const { return ring_; }
    // The AI activity banner; none when the AI area handed none in.
    WorkbenchActivityView* aiBanner() const { return banner_; }
    VideoEditProjectMenu* projectMenu() const { return menu_; }
    // The cloud task button; none when the cloud area handed none in.
    QWidget* cloudTasksButton() const { return cloud_; }
    // The screen recorder that locks the recording controls (the shared one, or the toolbar's own).
    ScreenRecordingStatus& recorder() const { return *services_.recorder; }
    void refresh();
    void retranslate();

private:
    VideoEditProject& project_;
    Switches switches_;
    WorkbenchServices services_;
    double availableWidth_ = 900;
    QToolButton* library_ = nullptr;
    RecordScreenButton* record_ = nullptr;
    QToolButton* subtitles_ = nullptr;
    VideoEditProjectMenu* menu_ = nullptr;
    WorkbenchActivityView* banner_ = nullptr;
    QAction* bannerItem_ = nullptr;
    QWidget* cloud_ = nullptr;
    QWidget* ring_ = nullptr;
    QAction* ringItem_ = nullptr;
    QToolButton* export_ = nullptr;
    WorkbenchSettingsLink* settings_ = nullptr;
    WorkbenchMoreMenu* more_ = nullptr;
    ScreenRecordingStatus* ownRecorder_ = nullptr;
};

}  // namespace tavlen
