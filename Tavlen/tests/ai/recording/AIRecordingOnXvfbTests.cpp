// The AI's recordings as they come out of the real recorder on a private X server with a window
// manager: the source the AI's tool resolves on the machine's own listings, the coordinator and
// the system's capture and writer, and the movie judged by ffmpeg's own decoding of its frames.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/recording/AIScreenRecordingJob.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/recording/AIScreenSourceMatch.h"
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "Tavlen/editor/workspace/recording/SystemScreenRecordingBackend.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"
#include "platform/capture/CaptureContent.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/capture/tests/XvfbSession.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {
namespace {

namespace aixvfb = platform::capture::testing;

// The colour of the stand-in Stop panel: nothing else on the test's desktop is magenta.
constexpr std::uint32_t kAIXvfbPanelColour = 0xFF00FF;

// The recorder's windows with a real X window as the control panel, so that what the capture
// leaves out (or not) is a window the server draws.
class AIXvfbPanelWindows final : public ScreenRecordingWindows {
public:
    std::optional<std::uint32_t> showControlPanel(ScreenRecordingPanelPlacement, std::function<void()>) override {
        panel.emplace(400, 300, 200, 70, kAIXvfbPanelColour, true, "Orvik Stop panel");
        return panel->id();
    }
    void hideControlPanel() override { panel.reset(); }
    std::optional<aixvfb::ColourWindow> panel;
};

bool aiXvfbNear(std::uint32_t rgb, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(rgb >> shift & 0xFF) - int(expected >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// One frame of a movie as ffmpeg decodes it, in RGB.
struct AIXvfbFrame {
    int width = 0, height = 0;
    QByteArray rgb;
    std::uint32_t at(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.constData()) + (std::size_t(y) * width + x) * 3;
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    int countNear(std::uint32_t colour, int tolerance = 40) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += aiXvfbNear(at(x, y), colour, tolerance);
        return n;
    }
};

class AIRecordingOnXvfb : public ::testing::Test, protected testing::AIWorkspaceParts {
protected:
    void SetUp() override {
        testing::app();
        ORVIK_REQUIRE_TOOL("Xvfb");
        ORVIK_REQUIRE_TOOL("openbox");
        ORVIK_REQUIRE_TOOL("xterm");
        ORVIK_REQUIRE_TOOL("wmctrl");
        ORVIK_REQUIRE_TOOL("xprop");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ASSERT_TRUE(dir.isValid());
        previousDisplay_ = qgetenv("DISPLAY");
        session.start({}, true);
        ASSERT_TRUE(session.error.empty()) << session.error;
        system = makeSystemAIScreenSystem(session.display());
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        auto backend = std::make_shared<SystemScreenRecordingBackend>(
            store, ffmpeg.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(ffmpeg.toStdString()));
        projects->projects = {project.get()};
        recorder = std::make_unique<ScreenRecordingCoordinator>(backend, windows, projects, store);
        services = std::make_unique<AIScreenRecordingServices>(*recorder, jobs, workspace, access, confirmations);
        workspace.open(dir.path().toStdString(), context);
    }
    void TearDown() override {
        if (services) services->current.reset();
        services.reset();
        recorder.reset();
        session.stop();
        if (previousDisplay_.isEmpty()) qunsetenv("DISPLAY");
        else qputenv("DISPLAY", previousDisplay_);
    }

    // record_screen with `arguments` (countdown 0, no sound, the file only): the movie once the
    // recording stopped by itself, or empty with the failure recorded.
    std::string recordWithTheTool(const std::string& arguments, const std::string& title) {
        std::optional<std::variant<AIToolResult, AIToolError>> answer;
        const std::string json = R"({"action":"start","countdown":0,"computer_audio":false,"add_to_timeline":false,)"
                                 R"("title":")" + title + "\"," + arguments + "}";
        AIScreenRecordingTool::run(AIToolArguments{mcpkit::JSONValue::decode(json)}, *project, {*services, *system},
                                   context, [&](std::variant<AIToolResult, AIToolError> a) { answer = std::move(a); });
        if (!testing::pumpUntil([&] { return answer.has_value(); }, 30)) {
            ADD_FAILURE() << "no answer to " << json;
            return {};
        }
        if (const auto* refused = std::get_if<AIToolError>(&*answer)) {
            ADD_FAILURE() << refused->message();
            return {};
        }
        if (!testing::pumpUntil([&] { return recorder->state().kind() == ScreenRecordingState::Kind::idle; }, 60)) {
            ADD_FAILURE() << "the recording never ended";
            return {};
        }
        const auto file = std::filesystem::path(dir.path().toStdString()) / "Orvik" / "Screen Recordings" / (title + ".mov");
        if (!std::filesystem::exists(file)) ADD_FAILURE() << "no " << file << ": " << recorder->errorMessage().value_or("");
        return file.string();
    }

    // Every frame ffmpeg decodes from the movie, `fps` a second.
    static std::vector<AIXvfbFrame> frames(const std::string& movie, int fps = 5) {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                                "csv=p=0", QString::fromStdString(movie)});
        if (!probe.waitForFinished(30000)) return {};
        const QList<QByteArray> size = probe.readAllStandardOutput().trimmed().split(',');
        if (size.size() != 2) return {};
        const int width = size[0].toInt(), height = size[1].toInt();
        QProcess decode;
        decode.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(movie), "-vf", QString("fps=%1").arg(fps),
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        if (!decode.waitForFinished(60000)) return {};
        const QByteArray all = decode.readAllStandardOutput();
        const qsizetype each = qsizetype(width) * height * 3;
        std::vector<AIXvfbFrame> out;
        for (qsizetype at = 0; each > 0 && at + each <= all.size(); at += each)
            out.push_back({width, height, all.mid(at, each)});
        return out;
    }

    aixvfb::XvfbSession session;
    std::unique_ptr<AIScreenSystem> system;
    QTemporaryDir dir;
    ScreenRecordingManifestStore store{dir.filePath("data").toStdString()};
    std::shared_ptr<AIXvfbPanelWindows> windows = std::make_shared<AIXvfbPanelWindows>();
    std::shared_ptr<testing::FakeProjects> projects = std::make_shared<testing::FakeProjects>();
    std::unique_ptr<VideoEditProject> project = testing::quietProject();
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    AIJobs jobs;
    AICallContext context{std::string("A"), "AI", std::string("P1"), std::string("P1")};
    std::unique_ptr<AIScreenRecordingServices> services;

private:
    QByteArray previousDisplay_;
};

// The AI's display recording leaves the Stop panel out of every frame, as the user's does.
TEST_F(AIRecordingOnXvfb, ADisplayRecordingLeavesTheStopPanelOut) {
    const std::string movie = recordWithTheTool(R"("source":"display","duration":1.5)", "Whole screen");
    ASSERT_FALSE(movie.empty());
    const auto shots = frames(movie);
    ASSERT_GE(shots.size(), 3u);
    for (const AIXvfbFrame& f : shots) {
        EXPECT_EQ(f.width, 1280);
        EXPECT_EQ(f.countNear(kAIXvfbPanelColour), 0) << "the Stop panel is in the picture";
    }
}

// A window the user keeps above the others is an ordinary window: listed, matched and recorded.
TEST_F(AIRecordingOnXvfb, AnAlwaysOnTopWindowIsRecorded) {
    ASSERT_TRUE(session.spawn("xterm", {"-T", "Pinned notes", "-bg", "green", "-geometry", "60x20+100+100"}));
    ASSERT_TRUE(aixvfb::eventually([&] { return session.run("wmctrl", {"-l"}).find("Pinned notes") != std::string::npos; }));
    session.run("wmctrl", {"-r", "Pinned notes", "-b", "add,above"});
    const auto keptAbove = [&] {
        for (const auto& w : system->windows())
            if (w.title == "Pinned notes")
                return session.run("xprop", {"-id", std::to_string(w.id), "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE") !=
                       std::string::npos;
        return false;
    };
    ASSERT_TRUE(aixvfb::eventually(keptAbove)) << session.run("wmctrl", {"-l"});

    const auto listed = AIScreenSourceMatch::recordableWindows(system->windows());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, "Pinned notes");

    const std::string movie = recordWithTheTool(R"("source":"window","window":"pinned","duration":1.5)", "Pinned");
    ASSERT_FALSE(movie.empty());
    const auto shots = frames(movie);
    ASSERT_FALSE(shots.empty());
    const AIXvfbFrame& f = shots.back();
    EXPECT_NEAR(f.width, listed[0].frame.width, 1);
    EXPECT_NEAR(f.height, listed[0].frame.height, 1);
    // The xterm's green fills the picture, past its text.
    EXPECT_GT(f.countNear(0x00FF00), f.width * f.height / 2);
}

// A window of Orvik's own (its main or a project window) is listed, matched and recorded like
// any other: only the Stop panel and the region indicator stay out.
TEST_F(AIRecordingOnXvfb, OrviksOwnWindowIsRecorded) {
    constexpr std::uint32_t blue = 0x2050F0;
    aixvfb::ColourWindow own(200, 150, 360, 240, blue, false, "Trip - Orvik");
    ASSERT_TRUE(aixvfb::eventually([&] {
        const auto listed = AIScreenSourceMatch::recordableWindows(system->windows());
        return std::any_of(listed.begin(), listed.end(), [&](const auto& w) { return w.id == own.id(); });
    })) << session.run("wmctrl", {"-l"});

    const std::string movie = recordWithTheTool(R"("source":"window","window":"orvik","duration":1.5)", "Own window");
    ASSERT_FALSE(movie.empty());
    const auto shots = frames(movie);
    ASSERT_FALSE(shots.empty());
    const AIXvfbFrame& f = shots.back();
    EXPECT_NEAR(f.width, 360, 1);
    EXPECT_NEAR(f.height, 240, 1);
    EXPECT_GT(f.countNear(blue), f.width * f.height / 2);
}

// The length asked is the length recorded, to the frame, on a screen that changes and on one
// that stands still.
TEST_F(AIRecordingOnXvfb, TheLengthAskedIsTheLengthRecorded) {
    const double frame = 1.0 / project->state().frameRate.fps();
    for (const int asked : {2, 5, 6}) {
        SCOPED_TRACE(asked);
        const std::string title = "Asked " + std::to_string(asked);
        const std::string movie = recordWithTheTool(R"("source":"display","duration":)" + std::to_string(asked), title);
        ASSERT_FALSE(movie.empty());
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=duration", "-of",
                                "csv=p=0", QString::fromStdString(movie)});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_NEAR(probe.readAllStandardOutput().trimmed().toDouble(), asked, frame + 1e-3);
    }
}

// The recordings folder removed while the real writer records into it: the failure is that no
// usable video is left, said in the message alone.
TEST_F(AIRecordingOnXvfb, AFolderRemovedDuringTheRecordingLeavesNoUsableVideo) {
    std::optional<std::variant<AIToolResult, AIToolError>> answer;
    const std::string json = R"({"action":"start","countdown":0,"computer_audio":false,"add_to_timeline":false,)"
                             R"("title":"Gone","source":"display","duration":3})";
    AIScreenRecordingTool::run(AIToolArguments{mcpkit::JSONValue::decode(json)}, *project, {*services, *system},
                               context, [&](std::variant<AIToolResult, AIToolError> a) { answer = std::move(a); });
    ASSERT_TRUE(testing::pumpUntil([&] { return answer.has_value(); }, 30));
    ASSERT_TRUE(std::holds_alternative<AIToolResult>(*answer));
    ASSERT_EQ(recorder->state().kind(), ScreenRecordingState::Kind::recording);
    const auto folder = std::filesystem::path(dir.path().toStdString()) / "Orvik" / "Screen Recordings";
    ASSERT_TRUE(std::filesystem::exists(folder));
    testing::pumpFor(1);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(testing::pumpUntil([&] { return recorder->state().kind() == ScreenRecordingState::Kind::idle; }, 60));
    EXPECT_EQ(recorder->errorMessage(), "The recording has no usable video.");
    ASSERT_TRUE(services->current);
    const auto job = services->current->job();
    EXPECT_EQ(job->status, AIJobs::Status::failed);
    EXPECT_FALSE(job->detail) << job->statusJSON({}).encodedString();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing made the folder again";
}

// The level (dB) of a sound file's first track in a narrow band around `hz`, by ffmpeg.
double aiXvfbBandLevel(const std::string& file, int hz) {
    QProcess level;
    level.setProcessChannelMode(QProcess::MergedChannels);
    level.start("ffmpeg", {"-v", "info", "-nostdin", "-i", QString::fromStdString(file), "-map", "0:a:0", "-af",
                           QString("bandpass=f=%1:width_type=q:width=10,astats=measure_perchannel=none:"
                                   "measure_overall=RMS_level")
                               .arg(hz),
                           "-f", "null", "-"});
    if (!level.waitForFinished(60000)) return -1000;
    const QString out = QString::fromUtf8(level.readAll());
    const qsizetype at = out.lastIndexOf("RMS level dB:");
    if (at < 0) return -1000;
    bool ok = false;
    const double value = out.mid(at + 13).trimmed().section(QRegularExpression("\\s"), 0, 0).toDouble(&ok);
    return ok ? value : -1000;
}

// Two microphones that describe themselves alike, as two sine sources of a private sound server
// at different rates do ("Sine source at 440 Hz"; the 48 kHz one plays 1 kHz, through a remap
// that describes it so):
// the tool's listing names each its own way, and each name records from its own source.
TEST_F(AIRecordingOnXvfb, TwoMicrophonesThatReadAlikeAreEachPickedByName) {
    ORVIK_REQUIRE_TOOL("pulseaudio");
    ORVIK_REQUIRE_TOOL("pactl");
    orviktest::PrivatePulseDaemon pulse;
    std::string error;
    ASSERT_TRUE(pulse.start(error)) << error;
    std::string output;
    const std::string alike = "Sine source at 440 Hz";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"load-module", "module-sine-source", "source_name=sine_low", "rate=44100",
                                   "frequency=440"},
          std::vector<std::string>{"load-module", "module-sine-source", "source_name=sine_tone", "rate=48000",
                                   "frequency=1000"},
          std::vector<std::string>{"load-module", "module-remap-source", "master=sine_tone", "source_name=sine_high",
                                   "source_properties='device.description=\"" + alike + "\"'"}})
        ASSERT_EQ(orviktest::PrivatePulseDaemon::run("pactl", args, output), 0) << output;

    std::map<std::string, std::string> named;  // source name → the name the AI reads
    for (const auto& microphone : system->microphones()) named[microphone.id] = microphone.name;
    ASSERT_EQ(named["sine_low"], alike + " (44.1 kHz)") << "both read " << alike;
    ASSERT_EQ(named["sine_high"], alike + " (48 kHz)");
    const auto status = AIScreenRecordingTool::statusJSON(true, ScreenRecordingState::idle(), *system);
    std::set<std::string> listed;
    for (const auto& m : *status["microphones"]->arrayValue()) listed.insert(*m.stringMember("name"));
    EXPECT_TRUE(listed.count(named["sine_low"]) && listed.count(named["sine_high"])) << status.encodedString();

    struct Pick {
        std::string source;
        int tone;
        int other;
    };
    for (const Pick& pick : {Pick{"sine_low", 440, 1000}, Pick{"sine_high", 1000, 440}}) {
        SCOPED_TRACE(pick.source);
        const std::string title = "Voice " + pick.source;
        const std::string movie = recordWithTheTool(
            R"("source":"display","duration":3,"microphone":")" + named[pick.source] + "\"", title);
        ASSERT_FALSE(movie.empty());
        const std::string mic = (std::filesystem::path(movie).parent_path() / (title + "-Mic.m4a")).string();
        ASSERT_TRUE(std::filesystem::exists(mic)) << mic;
        EXPECT_GT(aiXvfbBandLevel(mic, pick.tone) - aiXvfbBandLevel(mic, pick.other), 15.0)
            << "the microphone file holds the other source's tone";
    }
}

}  // namespace
}  // namespace tavlen
