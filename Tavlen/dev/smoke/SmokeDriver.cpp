/*
 * Drives the application through a decoded script from its own event loop, then ends the process
 * with a status. setServices() has to come before start(), which copies the services into the one
 * driver, arms the deadline thread and queues run(). run() hands each step to runStep(), which
 * either acts on the project and window or records measurements in report_; an exception ends the
 * loop and becomes the report's error. The main thread and the deadline thread meet at finished_,
 * guarded by deadlineLock_, while reportLock_ guards report_. Steps that wait keep the event loop
 * turning, so the project can change or disappear between them.
 */
#include "Tavlen/dev/smoke/SmokeDriver.h"

#include "Tavlen/dev/bench/PreviewBench.h"

#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "platform/system/AtomicFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

// A function-local static is built at first use, so setServices() does not depend on the
// initialization order of other globals.
SmokeDriver::Services& installedServices() {
    static SmokeDriver::Services services;
    return services;
}

// The run's last words before the process ends: nothing of the shutdown sequence runs.
[[noreturn]] void endProcess(const SmokeDriver::Services& services, int status) {
    // Runs on whichever thread ends the process: the main thread after a run, or the deadline's
    // thread.
    if (services.beforeExit) services.beforeExit();
    // _exit() flushes no buffers, so the C++ streams and the C ones are emptied by hand; otherwise
    // the last log lines could be lost.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

// A window the run drives lets the real pointer through, so a hand on the mouse cannot click
// into the script; the run's own events go to the window directly and still arrive.
void ignoreRealPointer(QWidget* window) {
    // overrideWindowFlags() changes the widget's own record without telling the window system, and
    // so does not hide the window as setWindowFlags() would. The flag set on the QWindow below is
    // what reaches the window system. A window already marked skips the first part, which makes
    // repeated calls for each step harmless.
    if (!window->windowFlags().testFlag(Qt::WindowTransparentForInput))
        window->overrideWindowFlags(window->windowFlags() | Qt::WindowTransparentForInput);
    if (QWindow* handle = window->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, true);
}

}  // namespace

bool SmokeDriver::isEnabled() {
    static const bool enabled = std::getenv("TAVLEN_SMOKE_SCRIPT") != nullptr;
    return enabled;
}

void SmokeDriver::setServices(Services services) { installedServices() = std::move(services); }

// Only the last extension is replaced: a.b.json becomes a.b.out.json.
fs::path SmokeDriver::defaultOutput(const fs::path& script) {
    fs::path out = script;
    out.replace_extension();
    out += ".out.json";
    return out;
}

// winId() creates the native window if there is none yet, so asking for the number can have that
// effect. A null window gives "0".
std::string SmokeDriver::windowNumber(const QWidget* window) {
    return window ? std::to_string(static_cast<unsigned long long>(window->winId())) : std::string("0");
}

void SmokeDriver::start(VideoEditProject& project) {
    static bool started = false;
    if (!isEnabled() || started) return;
    // Set before anything else, so a second project shown while the run is going on cannot start
    // another.
    started = true;
    const fs::path script = fs::absolute(fs::path(std::getenv("TAVLEN_SMOKE_SCRIPT")));
    const char* out = std::getenv("TAVLEN_SMOKE_OUT");
    const fs::path output = out ? fs::absolute(fs::path(out)) : defaultOutput(script);
    // Lives until the process ends; the run starts from the main queue, after the editor's
    // appearance has finished.
    auto* driver = new SmokeDriver(script, output, project, installedServices(), Options{});
    // Armed before the run is queued, so the time limit also covers a run that never begins: the
    // timer is tied to the project and does not fire once that is destroyed.
    driver->armDeadline();
    QTimer::singleShot(0, &project, [driver] {
        const int status = driver->run();
        // Stops the deadline before the process ends, so that a run finished in time keeps its own
        // status and beforeExit is not called from two threads.
        driver->finish();
        endProcess(driver->services_, status);
    });
}

SmokeDriver::SmokeDriver(fs::path script, fs::path output, VideoEditProject& project, Services services, Options options)
    : script_(std::move(script)), output_(std::move(output)), project_(&project), services_(std::move(services)),
      options_(options) {}

// Destroying a std::thread that is still joinable terminates the program, so the deadline is
// joined here. After an earlier finish() this finds nothing left to join.
SmokeDriver::~SmokeDriver() { finish(); }

// To be called once per driver: assigning to deadline_ while it still holds a running thread would
// terminate the program.
void SmokeDriver::armDeadline() {
    deadline_ = std::thread([this] {
        std::unique_lock guard(deadlineLock_);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.deadlineSeconds);
        // The predicate is tested before the first wait, so a finish() that came before this
        // thread got going is noticed, and a spurious wake-up does not end the wait. On a time-out
        // the lock stays held through endProcess(), so a finish() arriving late blocks there and
        // the status remains 3.
        if (deadlineWake_.wait_until(guard, until, [this] { return finished_; })) return;
        // A run that never ended leaves no report: its exit status and this line say so.
        const std::string seconds = std::to_string(SmokeText::rounded(options_.deadlineSeconds));
        std::cerr << "SmokeDriver: " << seconds << " 秒还没跑完，退出\n";
        endProcess(services_, 3);
    });
}

void SmokeDriver::finish() {
    {
        // Changed under the lock so that the notification cannot fall between the waiter's test of
        // finished_ and its sleep.
        std::lock_guard guard(deadlineLock_);
        finished_ = true;
    }
    deadlineWake_.notify_all();
    // A thread that joins itself gets an exception, hence the comparison of ids.
    if (deadline_.joinable() && deadline_.get_id() != std::this_thread::get_id()) deadline_.join();
}

// Takes reportLock_, which is not recursive, so it must not be called while that lock is held. The
// line goes to standard error at once and can be read even if no report is written.
void SmokeDriver::log(const std::string& line) {
    {
        std::lock_guard guard(reportLock_);
        report_.log.push_back(line);
    }
    std::cerr << "SmokeDriver: " << line << '\n';
}

void SmokeDriver::pause(double seconds) {
    // The main thread goes on with its events (drawing, rebuilding the preview) while a step waits.
    // A wait of any length is slept as written; the run's deadline ends one that outlasts it.
    if (seconds > 0 && options_.pace > 0) PreviewBench::pause(seconds * options_.pace);
}

// Gathers the values without the lock and then stores them together under it. When the project is
// gone the counts are 0 and the mode is empty.
void SmokeDriver::refreshProjectFacts() {
    std::int64_t drift = 0, pending = 0, underruns = 0;
    std::string mode;
    if (VideoEditProject* p = project_.data()) {
        if (auto* host = dynamic_cast<PreviewAudioHost*>(&p->previewAudio()))
            if (const auto* engine = host->engine()) underruns = engine->underruns();
        drift = p->clock().driftCorrections();
        mode = std::string(OptimizedMediaCoordinator::rawValue(p->optimizedMedia().mode()));
        pending = static_cast<std::int64_t>(p->optimizedMedia().pendingCount());
    }
    std::lock_guard guard(reportLock_);
    report_.underrunFrames = underruns;
    report_.videoDriftCorrections = drift;
    report_.optimizedMode = mode;
    report_.optimizedPending = pending;
}

void SmokeDriver::writeReport(const std::optional<std::string>& error) {
    // Comes before the lock below because it takes the same one itself.
    refreshProjectFacts();
    SmokeReport out;
    {
        std::lock_guard guard(reportLock_);
        // The service is called with reportLock_ held, so it must not call anything that takes
        // that lock, such as log().
        if (services_.recentStalls) report_.stalls = services_.recentStalls();
        report_.error = error;
        // The file is written from a copy, which keeps the disk work outside the lock.
        out = report_;
    }
    try {
        out.write(output_);
    } catch (const std::exception& failure) {
        // The status stays as decided; the harness finds no report and says so.
        std::cerr << "SmokeDriver: 报告没写成：" << failure.what() << '\n';
    }
}

// A std::exception from reading, decoding or a step lands in the outer catch: the remaining steps
// are skipped, the report carries its text and the status is 1.
int SmokeDriver::run() {
    try {
        std::string bytes;
        try {
            bytes = platform::AtomicFile::read(script_);
        } catch (const std::exception& failure) {
            throw SmokeScriptError(std::string("脚本读不了：") + failure.what());
        }
        // The whole script is decoded before a window is touched, so a decoding error leaves the
        // project as it was.
        const std::vector<SmokeStep> steps = SmokeStep::decodeScript(bytes);
        VideoEditProject* start = project_.data();
        QWidget* window = start ? OpenProjects::shared().window(start) : nullptr;
        // Without a visible window of its own for the project, the first visible top-level window
        // that is neither a popup nor a tooltip stands in.
        if (!window || !window->isVisible()) {
            window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isWindow() && !w->isHidden() && w->windowType() != Qt::Popup &&
                    w->windowType() != Qt::ToolTip) {
                    window = w;
                    break;
                }
        }
        if (!window || !start) throw SmokeScriptError("没有可见的窗口");
        log("窗口号 " + windowNumber(window));
        ignoreRealPointer(window);
        changes_.install(*start);
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const SmokeStep& step = steps[n];
            std::string header = "第 " + std::to_string(n + 1) + " 步：" + SmokeStep::rawValue(step.action);
            if (step.project) header += "（" + *step.project + "）";
            log(header);
            // Read anew for each step, because project_ becomes null when the project is destroyed
            // during an earlier one.
            VideoEditProject* project = project_.data();
            QWidget* stepWindow = window;
            // A named project replaces the target for this step alone; the next step without a
            // name goes back to the first project and its window.
            if (step.project) {
                project = OpenProjects::shared().project(*step.project);
                stepWindow = project ? OpenProjects::shared().window(project) : nullptr;
                if (!project || !stepWindow) throw SmokeScriptError(*step.project + " 没开着、或者没有窗口（先 projectWindow）");
                ignoreRealPointer(stepWindow);
            }
            if (!project) throw SmokeScriptError("没有可见的窗口");
            // A quit step leaves the loop the same way as the end of the script, so it reports no
            // error and answers 0.
            if (runStep(step, *project, stepWindow)) break;
        }
        writeReport(std::nullopt);
        return 0;
    } catch (const std::exception& failure) {
        writeReport(std::string(failure.what()));
        return 1;
    }
}

void SmokeDriver::toggles(const SmokeStep& step, VideoEditProject& project) {
    // Switches absent from the step keep their setting. The log line reads all four back from the
    // project, so it shows what holds afterwards and not what was asked for.
    if (step.magnet) project.setMagnetEnabled(*step.magnet);
    if (step.snapping) project.setSnappingEnabled(*step.snapping);
    if (step.linkage) project.setLinkageEnabled(*step.linkage);
    if (step.followPlayhead) project.setTimelineFollowsPlayhead(*step.followPlayhead);
    auto word = [](bool b) { return std::string(b ? "true" : "false"); };
    log("开关：磁吸 " + word(project.magnetEnabled()) + " 吸附 " + word(project.snappingEnabled()) + " 链接 " +
        word(project.linkageEnabled()) + " 播放跟随 " + word(project.timelineFollowsPlayhead()));
}

bool SmokeDriver::runStep(const SmokeStep& step, VideoEditProject& project, QWidget* window) {
    using A = SmokeStep::Action;
    switch (step.action) {
    case A::wait: pause(step.seconds.value_or(1)); break;
    case A::settle:
        try {
            PreviewBench::settle(project, step.quiet.value_or(0.6), step.timeout.value_or(30));
        } catch (const PreviewBench::Failure& failure) {
            throw SmokeScriptError(failure.description());
        }
        break;
    case A::window: log(windowStep(step, window)); break;
    case A::seek: project.clock().seek(step.time.value_or(0), true); break;
    case A::play: project.clock().play(); break;
    case A::pause: project.clock().pause(); break;
    case A::click: {
        const SmokePoint at = SmokeStep::point(step.at, "click.at");
        click(at, step.count.value_or(1), SmokeStep::modifierFlags(step.flags), window);
        break;
    }
    case A::drag: {
        const SmokePoint from = SmokeStep::point(step.from, "drag.from");
        const SmokePoint to = SmokeStep::point(step.to, "drag.to");
        drag(from, to, step.steps.value_or(20), step.hold.value_or(0), SmokeStep::modifierFlags(step.flags), window);
        break;
    }
    case A::scroll: {
        const SmokePoint at = SmokeStep::point(step.at, "scroll.at");
        scroll(at, step.dx.value_or(0), step.dy.value_or(0), step.steps.value_or(1), window);
        break;
    }
    case A::key: pressKey(step.code.value_or(0), step.chars.value_or(""), SmokeStep::modifierFlags(step.flags), window); break;
    case A::hit: log(hitDescription(SmokeStep::point(step.at, "hit.at"), window)); break;
    case A::focus: log(focusLine()); break;
    case A::toggles: toggles(step, project); break;
    case A::open: {
        const std::string* file = step.path ? step.path->file() : nullptr;
        if (!file) throw SmokeScriptError("open 要写 \"path\": \"/绝对路径\"");
        QEventLoop loop;
        bool done = false;
        project.open(fs::path(*file), [&] {
            done = true;
            loop.quit();
        });
        // The callback may run before open() returns. A quit() on a loop not yet running is lost,
        // so entering the loop then would wait until the deadline; done prevents that.
        if (!done) loop.exec();
        const auto& url = project.documentURL();
        // The open tells of its failure in the project's notice; the step fails with that text.
        if (!url || !OpenProjects::sameFile(*url, fs::absolute(fs::path(*file))))
            throw SmokeScriptError(project.notice().value_or("打开失败：" + file->substr(0, 200)));
        log("打开了 " + url->filename().string());
        break;
    }
    case A::menu: {
        const auto* titles = step.path ? step.path->titles() : nullptr;
        if (!titles) throw SmokeScriptError("menu 要写 \"path\": [\"File\", …]");
        log(menuListing(*titles));
        break;
    }
    case A::zoom: log(zoom(step, project, window)); break;
    case A::copy:
    case A::cut:
    case A::paste: log(clipboard(step, project, window)); break;
    case A::add: log(add(step, project)); break;
    case A::show: log(show(step, project, window)); break;
    case A::projectWindow: log(projectWindowStep(step)); break;
    case A::undo: undoStep(project, window); break;
    case A::closeWindow: log(closeWindowStep(window)); break;
    case A::perfReset:
        // The counters and the baselines start afresh together, so that a later perf step measures
        // one common stretch.
        PerfCounters::shared().reset();
        cpuBaseline_ = PreviewBench::cpuTimeMilliseconds();
        wallStart_ = std::chrono::steady_clock::now();
        stallBaseline_ = std::chrono::system_clock::now();
        changes_.reset();
        break;
    case A::perf: {
        // One instant for the read: the first one, before any reset, is the clock's start.
        const auto readAt = std::chrono::steady_clock::now();
        // A perf step moves no baseline that is already set: after a reset at 10 s, reads at 12.5
        // s and 14 s give 2500 and 4000 ms. Without any reset the first read gives a wall time of
        // 0, and the CPU time is the full reading since cpuBaseline_ is still 0.
        if (!wallStart_) wallStart_ = readAt;
        if (!stallBaseline_) stallBaseline_ = std::chrono::system_clock::now();
        std::lock_guard guard(reportLock_);
        // The default name comes from the number of records so far, so it is made before this one
        // is added. A label used twice replaces the earlier record.
        const std::string name = step.label.value_or(SmokeReport::defaultName("perf", report_.perf.size()));
        const auto stalls = services_.recentStalls ? services_.recentStalls() : std::vector<SmokeStall>{};
        report_.perf[name] = SmokeReport::perfRecord(PerfCounters::shared().snapshot(), changes_.counts(), stalls, *stallBaseline_);
        report_.cpuMs[name] = static_cast<double>(SmokeText::rounded(PreviewBench::cpuTimeMilliseconds() - cpuBaseline_));
        report_.wallMs[name] = static_cast<double>(SmokeText::rounded(
            std::chrono::duration<double, std::milli>(readAt - *wallStart_).count()));
        break;
    }
    case A::state: {
        // Built before the lock is taken, so reading the project does not hold up others who need
        // the report.
        nlohmann::json record = stateRecord(project);
        std::lock_guard guard(reportLock_);
        const std::string name = step.label.value_or(SmokeReport::defaultName("state", report_.state.size()));
        report_.state[name] = std::move(record);
        break;
    }
    case A::snapshot: {
        const std::string name = step.name.value_or("snapshot");
        // The name becomes two file names beside the report: a plain file name only.
        if (name.empty() || name.size() > 100 || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos)
            throw SmokeScriptError("snapshot 的 name 要是单纯的文件名：" + name.substr(0, 60));
        requestScreenshot(name, snapshotWindow(step, window));
        break;
    }
    case A::quit: return true;
    }
    return false;
}

void SmokeDriver::requestScreenshot(const std::string& name, QWidget* window) {
    const fs::path folder = output_.parent_path();
    std::error_code ignored;
    // An old picture of the same name has to go before the request is written, or the loop below
    // would take it for the answer. The error code keeps a failed removal from throwing.
    fs::remove(folder / (name + ".png"), ignored);
    platform::AtomicFile::write(folder / (name + ".request"), windowNumber(window));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.screenshotWaitSeconds);
    for (;;) {
        // Running out of time is logged and the script goes on; it does not fail the step.
        if (std::chrono::steady_clock::now() >= deadline) {
            log("截图 " + name + " 等了 " + std::to_string(SmokeText::rounded(options_.screenshotWaitSeconds)) + " 秒没等到，跳过");
            return;
        }
        if (fs::exists(folder / (name + ".png"), ignored)) return;
        // The pause lets the window go on drawing while the picture is awaited.
        pause(0.1);
    }
}

}  // namespace tavlen
