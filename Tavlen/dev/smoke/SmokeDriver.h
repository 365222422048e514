#pragma once
// The scripted smoke driver: runs a smoke-test script inside the application on the main thread,
// step after step, and leaves a report file and an exit status for the harness outside. It is
// switched on by TAVLEN_SMOKE_SCRIPT and started once, with the first project whose editor is
// shown. Screenshots are the harness's: the driver writes a request file naming the window (its
// X11 window id) beside the report and waits for the picture to appear.
#include "Tavlen/dev/smoke/SmokeProjectChanges.h"
#include "Tavlen/dev/smoke/SmokeReport.h"
#include "Tavlen/dev/smoke/SmokeStep.h"

#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace tavlen {

class SettingsStore;
class VideoEditProject;

class SmokeDriver {
public:
    // What the driver asks of the layers above it, handed in by the application at start-up.
    struct Services {
        // The main-thread watchdog's recent stalls, read under its own lock (any thread).
        std::function<std::vector<SmokeStall>()> recentStalls;
        // Runs right before the process ends from the driver (main thread or the deadline's
        // thread): takes away what a next launch would trip over, such as the bridge's socket.
        std::function<void()> beforeExit;
        // The screen recorder's set-up for a project, and its cancelling while it is only set up.
        std::function<void(VideoEditProject&)> startRecordingSetup;
        std::function<void()> cancelRecordingSetup;
        // Where the library column's tab is kept; it outlives the driver.
        SettingsStore* settings = nullptr;
    };
    struct Options {
        double deadlineSeconds = 900;
        double screenshotWaitSeconds = 15;
        // The share of each pause between events and steps that the run keeps: all of it in the
        // application; a test runs a gesture of thousands of events at 0.
        double pace = 1;
    };

    // Whether the environment holds TAVLEN_SMOKE_SCRIPT (an empty value too); read once.
    static bool isEnabled();
    static void setServices(Services services);
    // The hook's entry: the first call with the switch on starts the one run of the process;
    // later calls do nothing. The run ends the process.
    static void start(VideoEditProject& project);
    // The report beside the script when TAVLEN_SMOKE_OUT is absent: run.json → run.out.json.
    static std::filesystem::path defaultOutput(const std::filesystem::path& script);

    SmokeDriver(std::filesystem::path script, std::filesystem::path output, VideoEditProject& project,
                Services services, Options options);
    ~SmokeDriver();
    SmokeDriver(const SmokeDriver&) = delete;
    SmokeDriver& operator=(const SmokeDriver&) = delete;

    // The whole run on the main thread: the steps, then the report. Answers the exit status
    // (0 passed or quit, 1 failed); ending the process is the caller's.
    int run();
    // Starts the deadline: when it passes before finish(), the report is written with the
    // time-out as its error, the standard-error line printed, and the process ends with status 3.
    void armDeadline();
    // The run is over: the deadline will not fire any more.
    void finish();

    void log(const std::string& line);
    const SmokeReport& report() const { return report_; }
    // Texts shared with the action files.
    static std::string windowNumber(const QWidget* window);

private:
    // True when the run must stop (after quit).
    bool runStep(const SmokeStep& step, VideoEditProject& project, QWidget* window);
    void writeReport(const std::optional<std::string>& error);
    void refreshProjectFacts();
    void pause(double seconds);

    // Steps of the dispatcher whose bodies live in the files named after their family.
    std::string windowStep(const SmokeStep& step, QWidget* window);                       // SmokeDriverWindows
    std::string focusLine();
    std::string menuListing(const std::vector<std::string>& titles);
    std::string projectWindowStep(const SmokeStep& step);
    void undoStep(VideoEditProject& project, QWidget* window);
    std::string closeWindowStep(QWidget* window);
    void toggles(const SmokeStep& step, VideoEditProject& project);
    void requestScreenshot(const std::string& name, QWidget* window);

    void click(SmokePoint at, std::int64_t count, SmokeModifiers flags, QWidget* window);  // SmokeInput
    void drag(SmokePoint from, SmokePoint to, std::int64_t steps, double hold, SmokeModifiers flags, QWidget* window);
    void scroll(SmokePoint at, double dx, double dy, std::int64_t steps, QWidget* window);
    void pressKey(std::uint16_t code, const std::string& characters, SmokeModifiers flags, QWidget* window);
public:
    static std::string hitDescription(SmokePoint at, QWidget* window);
    // A scroll step's per-event amount: the amount ÷ n truncated toward zero, or the step's error
    // when it is not finite or beyond 32 bits (it never reaches a view).
    static int scrollAmount(double amount, std::int64_t n, const char* axis);

    static nlohmann::json stateRecord(VideoEditProject& project);                          // SmokeEditorActions
    std::string zoom(const SmokeStep& step, VideoEditProject& project, QWidget* window);
    static std::string clipboard(const SmokeStep& step, VideoEditProject& project, QWidget* window);
    static std::string add(const SmokeStep& step, VideoEditProject& project);
    static std::string rowReport(QWidget* window, VideoEditProject& project, double wx, double wy);

    std::string show(const SmokeStep& step, VideoEditProject& project, QWidget* window);  // SmokePanels
    static QWidget* snapshotWindow(const SmokeStep& step, QWidget* window);

private:
    const std::filesystem::path script_;
    const std::filesystem::path output_;
    QPointer<VideoEditProject> project_;
    Services services_;
    const Options options_;

    // The report's members; the deadline's thread reads them too.
    mutable std::mutex reportLock_;
    SmokeReport report_;

    SmokeProjectChanges changes_;
    double cpuBaseline_ = 0;
    std::optional<std::chrono::steady_clock::time_point> wallStart_;
    std::optional<std::chrono::system_clock::time_point> stallBaseline_;

    std::mutex deadlineLock_;
    std::condition_variable deadlineWake_;
    bool finished_ = false;
    std::thread deadline_;
};

}  // namespace tavlen
