#pragma once
// The editor window as the application builds it (a main window holding a VideoEditView), on
// a project of ffmpeg-made clips, and the drivers of its pointer: QTest-style events sent to
// a widget, and real X pointer input through xdotool for drags that Qt runs as system drags
// (QDrag::exec grabs the pointer, so only the server's pointer can steer it).

#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/TimelineCanvasArea.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlen::testing {

// Runs the event loop until `done` holds or `ms` pass (generous: the CI machine may be slow).
inline bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline void pointerTo(QPoint global) {
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// A real pointer drag from `from` to `to` (global points), stepped on a timer so it goes on
// inside the drag's own event loop: press, nudge until `started` holds, glide to `to`, keep
// the pointer there until `over` holds, release. `done` is set after the release.
class RealPointerDrag : public QObject {
public:
    RealPointerDrag(QPoint from, QPoint to, std::function<bool()> started, std::function<bool()> over)
        : from_(from), to_(to), started_(std::move(started)), over_(std::move(over)) {
        timer_.setInterval(30);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    }
    void run() {
        pointerTo(from_);
        xdotool({"mousedown", "1"});
        timer_.start();
    }
    // Ends the drag with Escape over the target instead of letting go there.
    void cancelWithEscape() { escape_ = true; }
    bool done() const { return done_; }
    bool sawStart() const { return sawStart_; }
    bool sawOver() const { return sawOver_; }

private:
    void step() {
        ++ticks_;
        if (!sawStart_) {
            // Nudges past the drag distance, back and forth, until the drag has begun.
            pointerTo(from_ + QPoint(8 + 4 * (ticks_ % 4), 0));
            sawStart_ = started_();
            if (!sawStart_ && ticks_ > 600) release();
            return;
        }
        if (glide_ < 12) {
            ++glide_;
            pointerTo(from_ + (to_ - from_) * glide_ / 12);
            return;
        }
        // Small moves at the target until the drop side answers.
        pointerTo(to_ + QPoint(ticks_ % 2, 0));
        if (over_()) {
            sawOver_ = true;
            release();
        } else if (ticks_ > 1200) {
            release();
        }
    }
    void release() {
        timer_.stop();
        if (escape_) xdotool({"key", "Escape"});
        xdotool({"mouseup", "1"});
        done_ = true;
    }

    QPoint from_, to_;
    std::function<bool()> started_, over_;
    QTimer timer_;
    int ticks_ = 0, glide_ = 0;
    bool sawStart_ = false, sawOver_ = false, done_ = false, escape_ = false;
};

// The editor window on `project`.
struct EditorWindow {
    explicit EditorWindow(VideoEditProject& project) {
        EditorServices services;
        services.settings = &settings;
        editor = new VideoEditView(project, EditorHost::mainWindow, &project.clock(), services);
        window.setCentralWidget(editor);
        // The window takes the editor's toolbar as the application's windows do; left to the
        // editor it would sit over the library column's tabs.
        window.addToolBar(editor->workbenchToolbar());
        window.resize(1500, 940);
        window.move(20, 20);
        window.show();
        window.activateWindow();
        timeline = editor->findChild<VideoEditTimelineView*>();
    }
    ~EditorWindow() { editor->disappear(); }

    bool exposed() {
        return waitFor([&] {
            return window.windowHandle() && window.windowHandle()->isExposed() && timeline &&
                   timeline->scrollArea()->viewport()->isVisible() &&
                   timeline->scrollArea()->viewport()->width() > 100 && QApplication::activeWindow() == &window;
        });
    }
    QWidget* viewport() const { return timeline->scrollArea()->viewport(); }
    QPointF offset() const {
        const TimelineCanvasArea* a = timeline->scrollArea();
        return QPointF(a->horizontalScrollBar()->value(), a->verticalScrollBar()->value());
    }
    // The content point's place in the viewport.
    QPoint inViewport(QPointF content) const { return (content - offset()).toPoint(); }
    const TimelineRowLayout* row(TrackSlot slot) const {
        for (const TimelineRowLayout& l : timeline->layout().layouts)
            if (l.spec.slot == slot) return &l;
        return nullptr;
    }
    // The screen as the X server shows it (the window manager's frame included).
    QImage shot(const QString& path) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) tavlen::testing::turnEvents(10);
        QImage image = window.screen()->grabWindow(0).toImage();
        if (!path.isEmpty()) image.save(path);
        return image;
    }

    InMemorySettingsStore settings;
    QMainWindow window;
    VideoEditView* editor = nullptr;
    VideoEditTimelineView* timeline = nullptr;
};

}  // namespace tavlen::testing
