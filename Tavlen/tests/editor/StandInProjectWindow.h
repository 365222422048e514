#pragma once
// A project window the registry of open projects can make, show, close and delete, without a
// window controller: for the tests of the registry and of the views that list its projects.
// What a user's close does is tested on the application's own window (the app tests).
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace tavlen::testing {

class StandInProjectWindow : public ProjectWindowHost {
public:
    // `onShown` is told each time the registry shows the window.
    StandInProjectWindow(VideoEditProject& project, OpenProjects::ClosedCallback onClosed,
                         std::function<void(VideoEditProject&)> onShown = {})
        : project_(project), onClosed_(std::move(onClosed)), onShown_(std::move(onShown)) {}
    // The registry owns a project window and deletes it when it ends, as it does the real one.
    ~StandInProjectWindow() override { delete widget_.data(); }
    QWidget* window() override { return widget_.data(); }
    // Placed as the real one is: the first at a fixed place, the next ones cascaded from it.
    QPoint show(bool, QPoint from) override {
        if (onShown_) onShown_(project_);
        return from == QPoint(0, 0) ? QPoint(100, 100) : from + QPoint(22, 22);
    }
    void closeWithoutAsking() override { onClosed_(project_, false); }
    void closeKeepingProject() override { onClosed_(project_, true); }

private:
    VideoEditProject& project_;
    OpenProjects::ClosedCallback onClosed_;
    std::function<void(VideoEditProject&)> onShown_;
    QPointer<QWidget> widget_ = new QWidget;
};

}  // namespace tavlen::testing
