#pragma once
// What the inspector's upscale section shows of the cloud's upscale jobs: the status view of the
// job upscaling a clip's original, and the upscale panel of a clip. Both live in the cloud area,
// above the editor, which hands one host in at start-up; without it the section offers neither.
#include "platform/system/Uuid.h"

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
    // Opens the clip's upscale panel as a sheet over `window`; a clip that cannot be upscaled
    // opens nothing.
    virtual void openPanel(VideoEditProject& project, const platform::Uuid& clipID, QWidget* window) = 0;

    // The application's host (none in builds and tests without the cloud); it outlives every
    // inspector.
    static void install(UpscaleInspectorHost* host);
    static UpscaleInspectorHost* installed();

signals:
    // A job was added or removed: the status views shown may have changed.
    void jobsChanged();
};

}  // namespace tavlen
