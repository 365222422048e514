// links: TavlenExport
// A 1080p30 edit of 60 s (three clips on the main track with their sound, a crossfade between
// the first two, a title) exported end to end by the exporter (plan, title picture, mixdown,
// ffmpeg), beside the one ffmpeg command a user would write by hand for the same edit from the
// same sources (xfade and concat for the picture, acrossfade and concat for the sound, drawtext
// for the title) with the export's encoder settings. The two sides take turns going first,
// three rounds; wall and processor time (this process and its children) are printed as
// min / median / max with the ratio of the medians. Goal: within 1.05x on both.
// ORVIK_BENCH_EXPORT_SECONDS makes a shorter edit for trying out, ORVIK_BENCH_EXPORT_ROUNDS
// another number of rounds; ORVIK_BENCH_EXPORT_BARE=1 also runs the export's own ffmpeg
// command alone (what the stages before ffmpeg add); ORVIK_BENCH_EXPORT_SHOW=1 prints the
// export's arguments and graph instead.
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/plan/ExportTimings.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "bench/ChildTimes.h"
#include "bench/MediaBenchFiles.h"
#include "bench/Median.h"
#include "core/media/FileURL.h"

#include <QApplication>
#include <QEventLoop>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

// The edit's length; ORVIK_BENCH_EXPORT_SECONDS (10 to 600) makes a shorter one for trying out.
double editSeconds() {
    static const double seconds = [] {
        const char* text = std::getenv("ORVIK_BENCH_EXPORT_SECONDS");
        const double asked = text ? std::atof(text) : 60;
        return std::isfinite(asked) && asked >= 10 && asked <= 600 ? asked : 60.0;
    }();
    return seconds;
}
constexpr double kCrossFade = 1;

// Each clip lasts a third of the edit on the timeline. The crossfade plays half before the cut
// and half after it, from the source the two clips leave beside it: the first file runs half
// the crossfade past its clip's out point, the second starts half of it before its in point.
double clipSeconds() { return editSeconds() / 3; }
double handle(int index) { return index < 2 ? kCrossFade / 2 : 0; }
double fileSeconds(int index) { return clipSeconds() + handle(index); }

fs::path video(int index) {
    static const char* patterns[] = {"testsrc2", "smptehdbars", "testsrc"};
    static const int tones[] = {330, 440, 550};
    char length[32];
    std::snprintf(length, sizeof length, "%g", fileSeconds(index));
    return bench::mediaFile("export-clip" + std::to_string(index + 1) + "-" + length + ".mp4",
                            {"-f", "lavfi", "-i", std::string(patterns[index]) + "=size=1920x1080:rate=30:duration=" + length,
                             "-f", "lavfi", "-i", "sine=f=" + std::to_string(tones[index]) + ":duration=" + std::string(length),
                             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// A clip with the facts the import probes (picture, sound, duration), so its sound is mixed.
EditClip clipOf(int index) {
    const fs::path file = video(index);
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceStart = index == 1 ? handle(index) : 0;
    c.sourceDuration = clipSeconds();
    c.info = MediaProbe::probeWithAVFoundation(file, static_cast<std::int64_t>(fs::file_size(file)));
    return c;
}

constexpr double kTitleStart = 5;
double titleEnd() { return editSeconds() - 5; }

// Three clips on the main track, a crossfade between the first two, and a title.
TimelineState timeline() {
    TimelineState t;
    t.frameRate = ProjectFrameRate::fps30;
    EditClip first = clipOf(0);
    first.transitionAfter = ClipTransition::crossFade;
    first.transitionDuration = kCrossFade;
    EditClip second = clipOf(1), third = clipOf(2);
    second.timelineStart = first.sourceDuration;
    third.timelineStart = second.timelineStart + second.sourceDuration;
    t.mainClips = std::vector<EditClip>{first, second, third};
    TextOverlay text;
    text.text = "Orvik export";
    text.timelineStart = kTitleStart;
    text.duration = titleEnd() - kTitleStart;
    text.centerY = 0.15;
    t.textOverlays = {text};
    return t;
}

ExportEncodeOptions settings() {
    ExportEncodeOptions s;
    s.preset = "veryfast";
    return s;
}

const fs::path& workRoot() {
    static const fs::path root = fs::temp_directory_path() / "orvik-bench-export";
    fs::create_directories(root);
    return root;
}

// The export's plan of the benchmark's edit, written to `output`.
auto planTo(const fs::path& output) {
    VideoEditExportGraph::PlanRequest pr;
    pr.state = timeline();
    pr.encode = settings();
    pr.output = output;
    pr.workRoot = workRoot();
    return VideoEditExportGraph::plan(pr);
}

void showPlan() {
    const auto plan = planTo(workRoot() / "shown.mp4");
    for (const auto& a : plan.arguments) std::printf("%s ", a.c_str());
    std::printf("\n");
    for (const auto& e : fs::directory_iterator(plan.workspace)) std::printf("file %s\n", e.path().filename().c_str());
    std::ifstream graph(plan.workspace / VideoEditExportGraph::filterScriptName);  // a long graph only
    if (graph) std::printf("%s\n", std::string(std::istreambuf_iterator<char>(graph), {}).c_str());
}

struct Times {
    double wall = -1;  // seconds; negative when the run failed
    double cpu = 0;    // user + system seconds of this process and its children
};

double childrenCpu() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return bench::cpuSeconds(usage);
}

std::string text(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", x);
    return buffer;
}

// The comparison a user makes: one ffmpeg command written by hand for the same edit from the
// same sources, with the export's encoder settings.
std::vector<std::string> handWrittenCommand(const fs::path& ffmpeg, const fs::path& output) {
    const std::string fade = text(fileSeconds(0) - kCrossFade);
    const std::string graph =
        "[0:v][1:v]xfade=transition=fade:duration=" + text(kCrossFade) + ":offset=" + fade +
        "[x];[x][2:v]concat=n=2:v=1:a=0,"
        "drawtext=text='Orvik export':fontsize=72:fontcolor=white:x=(w-tw)/2:y=h*0.15-th/2:enable='between(t," +
        text(kTitleStart) + "," + text(titleEnd()) + ")'[v];"
        "[0:a][1:a]acrossfade=d=" + text(kCrossFade) + "[xa];[xa][2:a]concat=n=2:v=0:a=1[a]";
    std::vector<std::string> command = {ffmpeg.string(), "-nostdin", "-y", "-loglevel", "error"};
    for (int i = 0; i < 3; ++i) command.insert(command.end(), {"-i", video(i).string()});
    command.insert(command.end(), {"-filter_complex", graph, "-map", "[v]", "-map", "[a]"});
    const auto encode = settings().videoArguments();
    command.insert(command.end(), encode.begin(), encode.end());
    command.insert(command.end(), {"-c:a", "aac", "-b:a", std::to_string(settings().audioKbps) + "k", "-movflags",
                                   "+faststart", "-t", text(editSeconds()), output.string()});
    return command;
}

Times handWrittenRun(const fs::path& ffmpeg) {
    const bench::ChildTimes t = bench::runTimed(handWrittenCommand(ffmpeg, workRoot() / "by-hand.mp4"));
    return {t.wall, t.cpu};
}

// The export's own ffmpeg command run alone, its plan made beforehand.
Times bareRun(const fs::path& ffmpeg) {
    const auto plan = planTo(workRoot() / "bare.mp4");
    const double cpu0 = childrenCpu();
    const auto t0 = std::chrono::steady_clock::now();
    FFmpegProcess process;
    process.run(ffmpeg, plan.arguments, plan.workspace, nullptr);
    Times t{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), childrenCpu() - cpu0};
    VideoEditExportGraph::discardWorkspace(false, plan.workspace);
    return t;
}

std::string lastPhases;

Times wholeExport(const fs::path& ffmpeg) {
    VideoEditExporter exporter(QString::fromStdString((workRoot() / "settings.ini").string()));
    VideoEditExporter::Request r;
    r.state = std::make_shared<const TimelineState>(timeline());
    r.encode = settings();
    r.output = workRoot() / "export.mp4";
    r.workRoot = workRoot();
    FFmpegRuntime rt;
    rt.url = ffmpeg;
    auto timings = std::make_shared<ExportTimings>();
    // Waits in an event loop that sleeps until the exporter says it is done: polling here would
    // take a CPU from the encoder.
    QEventLoop loop;
    QObject::connect(&exporter, &VideoEditExporter::isExportingChanged, &loop, [&loop](bool exporting) {
        if (!exporting) loop.quit();
    });
    const double cpu0 = bench::selfCpu() + childrenCpu();
    const auto t0 = std::chrono::steady_clock::now();
    exporter.start({1, "Bench"}, rt, std::move(r), timings);
    if (exporter.isExporting()) loop.exec();
    Times t{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
            bench::selfCpu() + childrenCpu() - cpu0};
    if (exporter.errorMessage()) {
        std::fprintf(stderr, "export failed: %s\n", exporter.errorMessage()->c_str());
        t.wall = -1;
    }
    lastPhases = timings->report().dump();
    return t;
}

int rounds() {
    const char* asked = std::getenv("ORVIK_BENCH_EXPORT_ROUNDS");
    const int n = asked ? std::atoi(asked) : 3;
    return std::clamp(n, 1, 20);
}

struct Side {
    std::vector<double> wall, cpu;
    void add(const Times& t) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

void printSpread(const char* name, const Side& side) {
    auto spread = [](const std::vector<double>& v) {
        char line[96];
        std::snprintf(line, sizeof line, "%.2f / %.2f / %.2f", *std::min_element(v.begin(), v.end()), bench::median(v),
                      *std::max_element(v.begin(), v.end()));
        return std::string(line);
    };
    std::printf("%-22s wall %s s, cpu %s s (min / median / max)\n", name, spread(side.wall).c_str(),
                spread(side.cpu).c_str());
}

void BM_TimelineExportAgainstHandWritten(benchmark::State& state) {
    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    for (int i = 0; i < 3; ++i) video(i);  // made before any timing
    const bool bare = std::getenv("ORVIK_BENCH_EXPORT_BARE") != nullptr;
    Side ours, hand, alone;
    bool oursFirst = true;
    for (auto _ : state) {
        Times o, h;
        if (oursFirst) {
            o = wholeExport(ffmpeg);
            h = handWrittenRun(ffmpeg);
        } else {
            h = handWrittenRun(ffmpeg);
            o = wholeExport(ffmpeg);
        }
        oursFirst = !oursFirst;
        if (o.wall < 0 || h.wall < 0) {
            state.SkipWithError(o.wall < 0 ? "the export failed" : "the hand-written ffmpeg command failed");
            return;
        }
        ours.add(o);
        hand.add(h);
        if (bare) alone.add(bareRun(ffmpeg));
        state.SetIterationTime(o.wall);
        std::printf("round %zu: export %.2f s wall %.2f s cpu, by hand %.2f s wall %.2f s cpu; phases %s\n",
                    ours.wall.size(), o.wall, o.cpu, h.wall, h.cpu, lastPhases.c_str());
        std::fflush(stdout);
    }
    printSpread("export", ours);
    printSpread("hand-written ffmpeg", hand);
    if (bare) printSpread("the export's ffmpeg alone", alone);
    const double wallRatio = bench::median(ours.wall) / bench::median(hand.wall);
    const double cpuRatio = bench::median(ours.cpu) / bench::median(hand.cpu);
    std::printf("%.0f s edit: export over the hand-written command %.3fx wall, %.3fx cpu (goal within 1.05x)\n",
                editSeconds(), wallRatio, cpuRatio);
    state.counters["export_wall_s"] = bench::median(ours.wall);
    state.counters["export_cpu_s"] = bench::median(ours.cpu);
    state.counters["by_hand_wall_s"] = bench::median(hand.wall);
    state.counters["by_hand_cpu_s"] = bench::median(hand.cpu);
    state.counters["wall_ratio"] = wallRatio;
    state.counters["cpu_ratio"] = cpuRatio;
}
BENCHMARK(BM_TimelineExportAgainstHandWritten)->Unit(benchmark::kSecond)->Iterations(rounds())->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (std::getenv("ORVIK_BENCH_EXPORT_SHOW")) {
        showPlan();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
