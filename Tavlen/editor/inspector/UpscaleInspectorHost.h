#pragma once
// What the inspector shows of the cloud's upscale jobs: the status view of the job upscaling a
// clip's original, and the presenter that opens the upscale panel and the compare window over the
// project's window when the upscale activity names one of its clips or jobs. Both live in the
// cloud area, above the editor, which hands one host in at start-up; without it the inspector
// offers neither.
#include <QObject>

#include <string>

class QWidget;

namespace tavlen {

class VideoEditProject;

class UpscaleInspectorHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The status view of the listed job whose original is `originalURL`, owned by `parent`;
    // none when no job is listed for it.
    virtual QWidget* makeJobStatus(const std::string& originalURL, QWidget* parent) = 0;
    // The project window's presenter, owned by `inspector`: the sheets open over its window.
    virtual QObject* makePresenter(VideoEditProject& project, QWidget* inspector) = 0;

    // The application's host (none in builds and tests without the cloud); it outlives every
    // inspector.
    static void install(UpscaleInspectorHost* host);
    static UpscaleInspectorHost* installed();

signals:
    // A job was added or removed: the status views shown may have changed.
    void jobsChanged();
};

}  // namespace tavlen
