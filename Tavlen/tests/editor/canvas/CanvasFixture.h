/*
 * Sets up what a canvas test needs: a project and clock, and a host widget carrying the clip,
 * shape and text canvases at a size where one picture point is one widget point. A test loads its
 * timeline with start, sends pointer events to the host at positions mapped by at, then reads the
 * outcome from the project's state. The canvases are built from the project and the clock, and the
 * host keeps raw pointers to them, so the order of creation and teardown matters.
 */
#pragma once
// A project, its clock and a test preview with the three canvases, for the canvas tests.

#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/canvas/ClipTransformCanvas.h"
#include "Tavlen/editor/canvas/ShapeOverlayCanvas.h"
#include "Tavlen/editor/canvas/TextOverlayCanvas.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/canvas/CanvasTestHost.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tavlen::testing {

// The first frame of an ffmpeg lavfi source as a picture, written to folder/NAME.png on the way.
inline QImage ffmpegFrame(const std::filesystem::path& folder, const std::string& source, const std::string& name) {
    const auto file = folder / (name + ".png");
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                                       file.string()},
                                      true);
    // A failed run doesn't end the test here: the tool's output goes into the failure message, and
    // the returned picture is null if no readable file exists.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return QImage(QString::fromStdString(file.string()));
}

inline EditClip clipAt(double start, double length, std::optional<ClipPlacement> placement = std::nullopt) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    c.placement = placement;
    return c;
}

class CanvasFixture : public ::testing::Test {
protected:
    // The picture of the test preview: 1000 × 500 points inside the 10-point margin.
    static constexpr double kW = 1000, kH = 500;

    void SetUp() override {
        ensureApplication();
        project = quietProject();
        // Render size, host canvas and picture all have the aspect 2:1, so a placement fraction
        // converts directly: centerX 0.3 lies at 300 points.
        project->setRenderSize({2000, 1000});
        clock = std::make_unique<PlayerClock>(0.05);
        host = std::make_unique<CanvasTestHost>(QSizeF(2000, 1000));
        // The extra 20 covers the margin on both sides: 1020 × 520 leaves exactly 1000 × 500, with
        // the picture's corner at (10, 10).
        host->resize(static_cast<int>(kW) + 20, static_cast<int>(kH) + 20);
        clipCanvas = std::make_unique<ClipTransformCanvas>(*project, *clock);
        shapeCanvas = std::make_unique<ShapeOverlayCanvas>(*project, *clock);
        textCanvas = std::make_unique<TextOverlayCanvas>(*project, *clock);
        host->addLayer(clipCanvas.get());
        host->addLayer(shapeCanvas.get());
        host->addLayer(textCanvas.get());
    }
    void TearDown() override {
        textCanvas.reset();
        shapeCanvas.reset();
        clipCanvas.reset();
        host.reset();
        // No event loop runs at this point, so objects waiting on deleteLater are deleted by hand
        // while the project and clock still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return project->pendingWork() == 0 && !project->isRebuilding(); });
    }

    void start(const std::function<void(TimelineState&)>& build) { startQuietly(*project, build); }
    // The picture's size without the margin, as the static frame functions take it; their results
    // need at or the videoRect offset to become widget points.
    QSizeF box() const { return {kW, kH}; }
    // Shows the preview as the active window, which focus and key handling need.
    bool showActive() {
        host->show();
        host->activateWindow();
        return waitUntil([&] { return host->isActiveWindow(); });
    }
    // Grabs the preview; with a folder set by keepShotsIn, the picture is kept there as NAME.png for looking at.
    void keepShotsIn(const QString& folder) {
        QDir().mkpath(folder);
        shotsFolder_ = folder;
    }
    QImage shot(const char* name) {
        // Delivers pending events first, so the grab shows the effect of the latest edits.
        QApplication::processEvents();
        const QImage image = host->grab().toImage();
        if (!shotsFolder_.isEmpty()) image.save(QString("%1/%2.png").arg(shotsFolder_, name));
        return image;
    }
    QPointF at(double x, double y) const { return host->at({x, y}); }
    // Counts the whole history, not the steps since the last call, by undoing to its start and
    // redoing as many. The closing comparison proves that the count left the timeline as it was.
    int undoSteps() {
        int n = 0;
        TimelineState now = project->state();
        while (project->canUndo()) {
            project->undo();
            ++n;
        }
        for (int i = 0; i < n; ++i) project->redo();
        EXPECT_EQ(project->state(), now);
        return n;
    }

    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<PlayerClock> clock;
    std::unique_ptr<CanvasTestHost> host;
    std::unique_ptr<ClipTransformCanvas> clipCanvas;
    std::unique_ptr<ShapeOverlayCanvas> shapeCanvas;
    std::unique_ptr<TextOverlayCanvas> textCanvas;

private:
    QString shotsFolder_;
};

}  // namespace tavlen::testing
