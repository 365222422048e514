/*
 * Runs one preview benchmark inside the live application and ends the process with its result.
 * runIfRequested() reads the request, arms the deadline and queues run(), which fixes the window,
 * builds the scenario and measures idling, clock ticks, selection, edits and playback in turn.
 * measure() waits in settle() until the preview is calm and repeats a phase that window or screen
 * changes disturbed. Each way out goes through endProcess(), with status 0 for a result, 1 for a
 * failed run, 2 for a bad request and 3 for the deadline.
 */
#include "Tavlen/dev/bench/PreviewBench.h"

#include "Tavlen/dev/bench/PreviewBenchScenario.h"
#include "Tavlen/dev/bench/PreviewBenchStatistics.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/playback/PlayerView.h"
#include "platform/system/AbruptExit.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tavlen::PreviewBench {

namespace fs = std::filesystem;

namespace {

// Only grows: settle() and measure() compare it with an earlier reading, so resetting it would
// upset them. It is a plain integer, so the Qt handlers that raise it and the code that reads it
// must share one thread.
std::int64_t interruptionCount = 0;
// Set by the first caller of endProcess() and never cleared.
std::atomic<bool> ending{false};

// The 240 s deadline: a thread of its own, so it fires while the main thread is blocked. It is
// never disarmed; a process that quits normally first stops and joins it.
class Deadline {
public:
    void arm(fs::path out, std::chrono::milliseconds after) {
        // The first call wins; a later one changes neither the file nor the time.
        if (thread_.joinable()) return;
        thread_ = std::thread([this, out = std::move(out), after] {
            std::unique_lock guard(lock_);
            // The predicate ignores spurious wake-ups and also catches a stop that was set before
            // the wait began. True means the process is quitting normally, so nothing is written.
            if (wake_.wait_for(guard, after, [this] { return stopping_; })) return;
            guard.unlock();
            endProcess(out, errorDocument(kDeadline), 3);
        });
    }
    // Needed because destroying a std::thread that is still joinable terminates the program. The
    // flag is set under the lock, so the waiting thread cannot miss it between its check and its
    // sleep.
    ~Deadline() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

Deadline& deadline() {
    // Made at first use and destroyed at a normal exit, which is when the thread is joined.
    // endProcess() leaves through std::_Exit and skips that, so the deadline's own thread never
    // tries to join itself.
    static Deadline d;
    return d;
}

class InterruptionFilter : public QObject {
public:
    using QObject::QObject;
    // Only counts; the event goes on to the window as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate: ++interruptionCount; break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

double monotonicSeconds() {
    using namespace std::chrono;
    // A steady clock, so changing the system time neither shortens nor stretches a wait.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Our player's item is ready to play once it is installed: an item present reads as status 1.
std::string settleFailure(VideoEditProject& project, double timeout) {
    PreviewPlayer& player = project.clock().player();
    std::string item = player.hasItem() ? "Optional(1)" : "nil";
    return std::to_string(static_cast<std::int64_t>(timeout)) + " 秒内等不到预览落定（重建中=" +
           (project.isRebuilding() ? "true" : "false") + "，导入中=" + std::to_string(project.importingCount()) +
           "，后台在读=" + std::to_string(PerfCounters::shared().readsInFlight()) + "，条目=" + item + "）";
}

// The visible views in `window` that show the project's preview player.
std::vector<PlayerLayerView*> previewViews(QWidget* window, VideoEditProject& project) {
    std::vector<PlayerLayerView*> views;
    for (PlayerLayerView* view : window->findChildren<PlayerLayerView*>())
        if (view->isVisible() && view->player() == &project.clock().player()) views.push_back(view);
    return views;
}

QWidget* firstVisibleWindow() {
    // The type must be exactly Qt::Window, which leaves out dialogs, tool windows and popups.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

}  // namespace

void armDeadline(const fs::path& out, std::chrono::milliseconds after) { deadline().arm(out, after); }

std::int64_t interruptions() { return interruptionCount; }

void observeInterruptions(QWidget* window) {
    // Owned by the application and also the context object of the connections below, so they end
    // together with it. Every call adds another filter and another set of connections; a second
    // call for the same window would count each change twice.
    auto* filter = new InterruptionFilter(qApp);
    window->installEventFilter(filter);
    auto bump = [] { ++interruptionCount; };
    // A widget has no window handle until its native window exists; without one, changes of screen
    // are not counted.
    if (QWindow* handle = window->windowHandle()) QObject::connect(handle, &QWindow::screenChanged, filter, bump);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, filter, bump);
    QObject::connect(qApp, &QGuiApplication::screenAdded, filter, bump);
    QObject::connect(qApp, &QGuiApplication::screenRemoved, filter, bump);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, filter, bump);
    for (QScreen* screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::availableGeometryChanged, filter, bump);
}

// Waits in a nested event loop, so painting, timers and posted work go on meanwhile. Callers must
// expect the project to change during the call.
void pause(double seconds) {
    const double until = monotonicSeconds() + seconds;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The time left is worked out anew after each wake-up, so a timer that fires early or a loop
    // that is quit from elsewhere does not shorten the pause.
    while (true) {
        const double left = until - monotonicSeconds();
        if (left <= 0) return;
        // A long pause goes in slices of at most an hour: a timer counts its milliseconds in an int.
        timer.start(std::max(1, static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000))));
        loop.exec();
    }
}

// Returns once nothing has changed for `quiet` seconds on end. Any busy poll starts that stretch
// again: with 0.6 s and a poll about every 0.05 s, some twelve calm polls in a row are needed.
void settle(VideoEditProject& project, double quiet, double timeout) {
    const double deadlineAt = monotonicSeconds() + timeout;
    PerfCounters& counters = PerfCounters::shared();
    Snapshot previous = counters.snapshot();
    std::int64_t seen = interruptionCount;
    double lastChange = monotonicSeconds();
    while (true) {
        pause(0.05);
        Snapshot now = counters.snapshot();
        PreviewPlayer& player = project.clock().player();
        // A changed counter snapshot or a new interruption counts as busy too, which catches work
        // that began and finished between two polls.
        const bool busy = project.isRebuilding() || project.importingCount() > 0 || !player.hasItem() ||
                          counters.readsInFlight() > 0 || now != previous || interruptionCount != seen;
        if (busy) {
            previous = std::move(now);
            seen = interruptionCount;
            lastChange = monotonicSeconds();
        } else if (monotonicSeconds() - lastChange >= quiet) {
            return;
        }
        // Checked after the quiet test, so a preview that becomes calm on the last poll still
        // passes.
        if (monotonicSeconds() > deadlineAt) throw Failure(settleFailure(project, timeout));
    }
}

// Resets the process-wide counters, so snapshots taken earlier no longer compare with later ones.
// The reset comes before both time readings start and is not part of them.
Measurement measureOnce(const Action& action) {
    PerfCounters& counters = PerfCounters::shared();
    counters.reset();
    const double cpu0 = cpuTimeMilliseconds();
    QElapsedTimer wall;
    wall.start();
    action();
    Measurement m;
    m.snapshot = counters.snapshot();
    m.cpuMs = cpuTimeMilliseconds() - cpu0;
    m.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    return m;
}

// Makes at most three attempts. `prepare` runs before each one, outside the measured stretch, so
// that a repeat starts from the same state; it may be empty.
Measurement measure(const std::string& label, VideoEditProject& project, const Action& prepare, const Action& action) {
    std::vector<std::string> notes;
    for (int attempt = 0;; ++attempt) {
        if (prepare) prepare();
        settle(project, 0.6, 30);
        const std::int64_t before = interruptionCount;
        Measurement m = measureOnce(action);
        // Only interruptions during the action spoil an attempt; earlier ones merely made settle()
        // wait longer. `retries` is 0 when the first attempt counts.
        if (interruptionCount == before) {
            m.retries = attempt;
            return m;
        }
        notes.push_back(interruptedNote(attempt, interruptionCount - before));
        // Attempts count from 0, so this is the third, and the failure carries the notes of all
        // three.
        if (attempt == 2) throw Failure(interruptedFailure(label, notes));
    }
}

nlohmann::json run(PreviewBenchScenario scenario, VideoEditProject& project, const fs::path& media) {
    const std::string s = rawName(scenario);
    QWidget* window = firstVisibleWindow();
    if (!window) throw Failure("没有可见的窗口 —— 这台机器没有图形会话？");
    observeInterruptions(window);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->availableGeometry() : window->frameGeometry();
    // The frame holds the window's decoration too: the whole window stays within 960 × 600.
    const QSize decoration = window->frameGeometry().size() - window->size();
    window->move(frame.topLeft());
    // On a large screen, a title bar 28 high and no side borders give a content size of 960 × 572.
    window->resize(std::min(frame.width(), 960) - decoration.width(), std::min(frame.height(), 600) - decoration.height());
    window->update();
    window->raise();
    window->activateWindow();

    buildScenario(scenario, project, media);
    // Longer limits than between phases, because the whole scenario has just been built.
    settle(project, 1.5, 90);

    Tables tables;
    record(measure(s + ".idle", project, {}, [] { idle(); }), s + ".idle", tables);

    const Measurement ticks =
        measure(s + ".ticks", project, [&] { prepareTicks(project, scenario); }, [&] { tickClock(project, scenario); });
    // A check on the counters themselves: the phase must show exactly 60 clock ticks. A missing
    // entry or any other number stops the run, since the remaining figures come from the same
    // counters.
    if (auto it = ticks.snapshot.find("event:clock.tick"); it == ticks.snapshot.end() || it->second != 60)
        throw Failure("时钟连跳记到的次数不对：" + printed(ticks.snapshot) + " —— 计数没接上，数字不可信");
    record(ticks, s + ".ticks", tables);

    const SelectionSequence sequence = selectionSequence(scenario, project);
    const Measurement select = measure(s + ".select", project, [&] { selectEach(sequence, project); },
                                       [&] { selectCycle(sequence, project); });
    std::set<platform::Uuid> expected;
    // The entry at index 7, wrapped round the sequence, should be the one left selected: with
    // three entries that is 7 % 3 = 1, the second. An entry without a clip, or an empty sequence,
    // means that nothing may be selected.
    if (!sequence.empty())
        if (const auto& last = sequence[7 % sequence.size()]) expected.insert(*last);
    if (project.selection().clipIDs != expected)
        throw Failure("换选中量完，选中的不是搭场景时的那一段：" + printed(project.selection().clipIDs));
    record(select, s + ".select", tables);

    // Edits and playback use measureOnce(), so an interruption there does not cause a repeat.
    const Measurement edits = measureOnce([&] { runEdits(scenario, project); });
    recordUngated(edits, s + ".edits", tables);
    recordEditEvents(edits.snapshot, s, tables);

    recordVideo(videoStatistics(project), s, tables);

    // The clock ticks at its own pace whatever is painted: what a user sees is the pictures the
    // preview painted, and the frames of the grid that went by unpainted.
    const std::vector<PlayerLayerView*> views = previewViews(window, project);
    // Reset right before playback, so that pictures painted in earlier phases are not counted.
    for (PlayerLayerView* view : views) view->resetPaintedPictures();
    const double playedFrom = project.clock().time();
    double playingSeconds = 0;
    const Measurement playing = measureOnce([&] { playingSeconds = playback(project); });
    const double playedSeconds = std::max(0.0, project.clock().time() - playedFrom);
    recordUngated(playing, s + ".playback", tables);
    const auto played = playing.snapshot.find("event:clock.tick");
    tables.report[s + ".playback.ticks"] = played == playing.snapshot.end() ? 0.0 : static_cast<double>(played->second);
    std::int64_t shown = 0;
    // The largest count, not the sum: several views may show the same player, and adding them up
    // would count one picture more than once.
    for (PlayerLayerView* view : views) shown = std::max(shown, view->paintedPictures());
    const double fps = project.clock().player().frameRate() > 0 ? project.clock().player().frameRate() : 30.0;
    // Two seconds played at 30 frames per second make a grid of 60; with 57 pictures shown, 3 went
    // by unpainted. More pictures than grid frames count as 0 unpainted.
    const auto grid = static_cast<std::int64_t>(std::llround(playedSeconds * fps));
    // Whether the clock kept the wall clock: the phase's wall time also holds the quiet wait
    // after the pause, so the pace is taken over play to pause alone.
    const std::string line = playbackLine(
        s, {shown, std::max<std::int64_t>(0, grid - shown), playedFrom, playedSeconds, playingSeconds});
    // One write, so that no other thread's log line lands inside it.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    return resultDocument(scenario, tables, peakMemoryMB());
}

void endProcess(const fs::path& out, const std::string& text, int status, bool isResult) {
    // Only one thread gets past this point. The others must not return, because callers rely on
    // this function never coming back.
    if (ending.exchange(true)) {
        // Another thread is ending the process: wait for it.
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    try {
        writeDocument(out, text);
    } catch (const std::exception& failure) {
        // A result that could not be written becomes an error file; an error file that could
        // not be written is left out, and the status still tells the harness what happened.
        if (isResult) {
            status = 1;
            try {
                writeDocument(out, errorDocument(failure.what()));
            } catch (...) {
            }
        }
    }
    // This and the flush are done by hand because std::_Exit runs neither destructors nor atexit
    // handlers and need not flush open streams.
    platform::AbruptExit::removeAll();
    std::fflush(nullptr);
    std::_Exit(status);
}

void runIfRequested(VideoEditProject& project) {
    static bool started = false;
    if (started) return;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    const auto request = readRequest([](const char* n) { return std::getenv(n); }, ec ? fs::path("/") : here);
    // `started` is still false here, so without a request the next call reads the environment
    // again.
    if (!request) return;
    started = true;
    // Armed before anything else, so the limit also covers the wait until the event loop starts
    // the run.
    armDeadline(request->out, std::chrono::seconds(kDeadlineSeconds));
    if (request->badRequest) endProcess(request->out, errorDocument(*request->badRequest), 2);
    QPointer<VideoEditProject> target(&project);
    // Starts from the event loop, after the caller has returned. The request is copied because the
    // local one is gone by then, and the QPointer turns null if the project is destroyed first.
    QTimer::singleShot(0, qApp, [target, r = *request] {
        // A project closed before its run began: the deadline ends the process.
        if (!target) return;
        std::string text;
        try {
            text = run(r.scenario, *target, r.media).dump(2) + "\n";
        } catch (const std::exception& failure) {
            endProcess(r.out, errorDocument(failure.what()), 1);
        }
        endProcess(r.out, text, 0, true);
    });
}

}  // namespace tavlen::PreviewBench
