// A real recording of a private X display through the system's machine: the coordinator starts
// the capture, stops it, the writer closes the movie off the main thread, the file is committed
// and landed; ffprobe judges the movie.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/SystemScreenRecordingBackend.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"
#include "platform/capture/CaptureContent.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tavlen {
namespace {

using namespace tavlen::testing;

// Keeps the outcomes in the order they arrive, so the last entry tells how the recording ended.
// Starts are ignored.
struct Outcomes final : ScreenRecordingObserver {
    std::vector<ScreenRecordingOutcome> seen;
    void recorderDidStart(const platform::Uuid&, double) override {}
    void recorderDidChange(const ScreenRecordingOutcome& outcome) override { seen.push_back(outcome); }
};

// The steps depend on their order: a display must answer before its content is read, and the
// recorder must be idle again before the outcome, the project and the movie are examined.
TEST(SystemRecording, ADisplayRecordingLandsAndFFprobeReadsIt) {
    app();
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("ffprobe");
    QProcess xvfb;
    std::string display;
    for (int attempt = 0; attempt < 10 && display.empty(); ++attempt) {
        // Numbers run from 400 to 899 and depend on the process id, so test processes running side
        // by side tend to begin at different displays. With pid 1000 the first try is 400 (13000 %
        // 500 is 0) and the next is 431.
        const int number = 400 + int((::getpid() * 13 + attempt * 31) % 500);
        // An X server keeps this lock file for its display number, so an existing one means the
        // number is taken and the next is tried.
        if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
        const std::string candidate = ":" + std::to_string(number);
        xvfb.start("Xvfb", {QString::fromStdString(candidate), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                            "-noreset"});
        // A program that cannot be launched at all will not do better with another number, so the
        // loop ends here.
        if (!xvfb.waitForStarted(5000)) break;
        const bool answers = pumpUntil(
            [&] {
                // A server that has already exited will never answer. Returning true ends the wait
                // early, and the state check after the wait tells this case from a real answer.
                if (xvfb.state() == QProcess::NotRunning) return true;
                try {
                    // Reading the content throws until the server accepts connections, so a call
                    // that returns is the sign that the display is ready.
                    platform::capture::CaptureContent::current(false, candidate);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            10);
        if (answers && xvfb.state() == QProcess::Running) display = candidate;
    }
    ASSERT_FALSE(display.empty()) << "no private X display";
    // Saved before it is overwritten, so that the end of the test can put it back.
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", QByteArray::fromStdString(display));

    QTemporaryDir dir;
    const std::string out = dir.filePath("Screen.mov").toStdString();
    // The backend and the coordinator get the same store, which lets the test check afterwards
    // that no file is left in it.
    const ScreenRecordingManifestStore store(dir.filePath("data").toStdString());
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    auto backend = std::make_shared<SystemScreenRecordingBackend>(
        store, ffmpeg.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(ffmpeg.toStdString()));
    auto project = quietProject();
    auto projects = std::make_shared<FakeProjects>();
    // A raw pointer goes into the list. The project is declared before the list and the recorder,
    // so it outlives both.
    projects->projects = {project.get()};
    ScreenRecordingCoordinator recorder(backend, std::make_shared<FakeWindows>(), projects, store);

    const auto content = platform::capture::CaptureContent::current(false, display);
    ASSERT_NE(content.mainDisplay(), nullptr);
    auto watcher = std::make_shared<Outcomes>();
    ScreenRecordingSession session;
    session.driver = ScreenRecordingSession::Driver::ai;
    // With no countdown the state must be recording as soon as start returns, which is asserted
    // below without pumping events.
    session.countdownSeconds = 0;
    session.observer = watcher;
    ScreenRecordingOptions options;
    options.preset =
        ScreenRecordingPresetSource{ScreenRecordingSource::display(content.mainDisplay()->displayID), std::nullopt};
    options.capturesSystemAudio = false;
    options.outputURL = out;
    ASSERT_TRUE(recorder.begin(session));
    recorder.start(options, *project);
    ASSERT_EQ(recorder.state().kind(), ScreenRecordingState::Kind::recording) << recorder.errorMessage().value_or("");

    QElapsedTimer recording;
    recording.start();
    // Events keep being handled while about 1.5 seconds of screen are recorded. A plain sleep
    // would block the main thread's event loop.
    pumpUntil([&] { return recording.elapsed() > 1500; }, 5);
    recorder.stopOrCancel();
    // Stopping only begins the finish, so the test pumps events until the state is idle. Only then
    // is the last outcome read.
    ASSERT_TRUE(pumpUntil([&] { return recorder.state().kind() == ScreenRecordingState::Kind::idle; }, 60));
    ASSERT_FALSE(watcher->seen.empty());
    // Gives null when the last outcome is of another kind, and the assertion then prints the
    // recorder's error message.
    const auto* added = std::get_if<ScreenRecordingOutcome::Added>(&watcher->seen.back().value);
    ASSERT_NE(added, nullptr) << recorder.errorMessage().value_or("");
    EXPECT_EQ(added->result.mainURL, out);
    EXPECT_EQ(project->state().mainClips.size(), 1u);
    EXPECT_FALSE(store.fileExists());

    QProcess probe;
    // With p=0 the section name is left out, so one line with codec, width and height remains. The
    // size must equal the 640x480 screen given to Xvfb.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                            "-of", "csv=p=0", QString::fromStdString(out)});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed().toStdString(), "h264,640,480");

    // qgetenv gives an empty array for an unset variable too, so an empty value is restored by
    // unsetting it.
    if (previous.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", previous);
    xvfb.kill();
    // Waits for the killed server to end before its QProcess is destroyed.
    xvfb.waitForFinished(5000);
}

}  // namespace
}  // namespace tavlen
