#pragma once
// The window of one open project beside the main window. It asks the project's close
// question, keeps the project open without a window while an AI client works on it, tells the
// registry when it becomes or stops being the key window, and answers Undo and Redo for its
// own project.
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QMainWindow>

namespace tavlen {

class ProjectWindowController : public QMainWindow, public ProjectWindowHost {
    Q_OBJECT

public:
    ProjectWindowController(VideoEditProject& project, OpenProjects::ClosedCallback onClosed,
                            OpenProjects& registry = OpenProjects::shared());

    VideoEditProject& project() const { return project_; }
    bool keepsProject() const { return keepsProject_; }
    // Where the project's editor view goes.
    QWidget* editorPlace() const { return editorPlace_; }

    QWidget* window() override { return this; }
    QPoint show(bool activate, QPoint cascadeFrom) override;
    void closeWithoutAsking() override;
    void closeKeepingProject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();

    VideoEditProject& project_;
    OpenProjects::ClosedCallback onClosed_;
    OpenProjects& registry_;
    QWidget* editorPlace_ = nullptr;
    bool keepsProject_ = false;
    bool closing_ = false;
    bool closedReported_ = false;
};

}  // namespace tavlen
