// links: TavlenExport
// A 60 s 1080p30 timeline (main track, two overlay lanes, a text overlay and subtitles, sound
// on the main track) exported end to end by the exporter (plan, pictures, mixdown, ffmpeg),
// beside two references in one run: the bare ffmpeg run of the same generated graph and
// inputs, and the one ffmpeg command a user would write by hand for the same result from the
// same sources. The ratios are the whole export's time over each; the goal over the bare run
// is at most 1.15.
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "bench/MediaBenchFiles.h"
#include "core/media/FileURL.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

constexpr double kSeconds = 60;

fs::path video(const std::string& name, const std::string& pattern) {
    return bench::mediaFile(name, {"-f", "lavfi", "-i", pattern + "=size=1920x1080:rate=30:duration=60", "-f", "lavfi",
                                   "-i", "sine=f=330:duration=60", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// A clip with the facts the import probes (picture, sound, duration), so its sound is mixed.
EditClip clipOf(const fs::path& file) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(file);
    c.sourceDuration = kSeconds;
    c.info = MediaProbe::probeWithAVFoundation(file, static_cast<std::int64_t>(fs::file_size(file)));
    return c;
}

TimelineState timeline() {
    TimelineState t;
    t.frameRate = ProjectFrameRate::fps30;
    t.mainClips = std::vector<EditClip>{clipOf(video("export-main.mp4", "testsrc2"))};
    EditClip one = clipOf(video("export-lane1.mp4", "smptehdbars"));
    one.placement = ClipPlacement{0.3, 0.3, 0.4, 0.4};
    one.isMuted = true;
    EditClip two = clipOf(video("export-lane2.mp4", "testsrc"));
    two.placement = ClipPlacement{0.7, 0.7, 0.4, 0.4};
    two.opacity = 0.8;
    two.isMuted = true;
    EditLane a, b;
    a.clips = std::vector<EditClip>{one};
    b.clips = std::vector<EditClip>{two};
    t.overlayTracks = std::vector<EditLane>{a, b};
    TextOverlay text;
    text.text = "Orvik export";
    text.timelineStart = 5;
    text.duration = 50;
    text.centerY = 0.15;
    t.textOverlays = {text};
    std::vector<SubtitleCue> cues;
    for (int i = 0; i < 20; ++i) {
        SubtitleCue cue;
        cue.start = 3.0 * i;
        cue.end = 3.0 * i + 2.5;
        cue.text = "Subtitle line number " + std::to_string(i + 1);
        cues.push_back(cue);
    }
    t.subtitle = SubtitleDocumentModel(cues);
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

// The same timeline as an MLT document (Debian's melt): the main track, the two lanes placed
// by affine transitions, the text by dynamictext and the subtitles through libass.
fs::path meltDocument() {
    const fs::path folder = workRoot();
    std::FILE* srt = std::fopen((folder / "subtitles.srt").c_str(), "w");
    for (int i = 0; i < 20; ++i) {
        const int s = 3 * i;
        std::fprintf(srt, "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\nSubtitle line number %d\n\n", i + 1, s / 60,
                     s % 60, (s + 2) / 60, (s + 2) % 60, i + 1);
    }
    std::fclose(srt);
    const fs::path media = fs::temp_directory_path() / "orvik-bench-media";
    const fs::path doc = folder / "timeline.mlt";
    std::FILE* f = std::fopen(doc.c_str(), "w");
    std::fprintf(f, R"(<?xml version="1.0" encoding="utf-8"?>
<mlt>
  <profile width="1920" height="1080" frame_rate_num="30" frame_rate_den="1" progressive="1"
           sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="16" display_aspect_den="9" colorspace="709"/>
  <producer id="main"><property name="resource">%s</property></producer>
  <producer id="lane1"><property name="resource">%s</property><property name="audio_index">-1</property></producer>
  <producer id="lane2"><property name="resource">%s</property><property name="audio_index">-1</property></producer>
  <playlist id="p0"><entry producer="main" in="0" out="1799"/></playlist>
  <playlist id="p1"><entry producer="lane1" in="0" out="1799"/></playlist>
  <playlist id="p2"><entry producer="lane2" in="0" out="1799"/></playlist>
  <tractor id="t" in="0" out="1799">
    <multitrack><track producer="p0"/><track producer="p1"/><track producer="p2"/></multitrack>
    <transition mlt_service="affine" a_track="0" b_track="1"><property name="rect">192 108 768 432 1</property><property name="distort">1</property></transition>
    <transition mlt_service="affine" a_track="0" b_track="2"><property name="rect">960 540 768 432 0.8</property><property name="distort">1</property></transition>
    <filter mlt_service="dynamictext" in="150" out="1649"><property name="argument">Orvik export</property><property name="geometry">0 100 1920 200</property><property name="size">96</property><property name="halign">center</property></filter>
    <filter mlt_service="avfilter.subtitles"><property name="av.filename">%s</property></filter>
  </tractor>
</mlt>
)",
                 (media / "export-main.mp4").c_str(), (media / "export-lane1.mp4").c_str(),
                 (media / "export-lane2.mp4").c_str(), (folder / "subtitles.srt").c_str());
    std::fclose(f);
    return doc;
}

double meltRun() {
    const fs::path doc = meltDocument();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly({"melt", doc.string(), "-consumer", "avformat:" + (workRoot() / "melt.mp4").string(),
                                      "vcodec=libx264", "preset=veryfast", "crf=23", "pix_fmt=yuv420p", "acodec=aac",
                                      "ab=192k", "real_time=-4"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return rc == 0 ? seconds : -1;
}

// The comparison a user makes: one ffmpeg command written by hand from the same sources
// (the lanes scaled and laid over, the text drawn, the subtitles burned in, the main clip's
// sound encoded), with the export's encoder settings.
double handWrittenRun(const fs::path& ffmpeg) {
    meltDocument();  // writes the subtitles file
    const fs::path media = fs::temp_directory_path() / "orvik-bench-media";
    const std::string graph =
        "[1:v]scale=768:432[a];[2:v]scale=768:432,format=yuva420p,colorchannelmixer=aa=0.8[b];"
        "[0:v][a]overlay=192:108[m];[m][b]overlay=960:540,"
        "drawtext=text='Orvik export':fontsize=96:fontcolor=white:x=(w-tw)/2:y=100:enable='between(t,5,55)',"
        "subtitles=filename=" + (workRoot() / "subtitles.srt").string() + "[v]";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = bench::runQuietly({ffmpeg.string(), "-nostdin", "-y", "-i", (media / "export-main.mp4").string(), "-i",
                                      (media / "export-lane1.mp4").string(), "-i", (media / "export-lane2.mp4").string(),
                                      "-filter_complex", graph, "-map", "[v]", "-map", "0:a", "-c:v", "libx264", "-crf",
                                      "23", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                      "-movflags", "+faststart", "-t", "60", (workRoot() / "by-hand.mp4").string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return rc == 0 ? seconds : -1;
}

double bareRun(const VideoEditExportGraph::Plan& plan, const fs::path& ffmpeg) {
    const auto t0 = std::chrono::steady_clock::now();
    FFmpegProcess process;
    process.run(ffmpeg, plan.arguments, plan.workspace, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double wholeExport(const TimelineState& state, const fs::path& ffmpeg, const fs::path& output) {
    VideoEditExporter exporter(QString::fromStdString((workRoot() / "settings.ini").string()));
    VideoEditExporter::Request r;
    r.state = std::make_shared<const TimelineState>(state);
    r.encode = settings();
    r.output = output;
    r.workRoot = workRoot();
    FFmpegRuntime rt;
    rt.url = ffmpeg;
    // Waits in an event loop that sleeps until the exporter says it is done: polling here would
    // take a CPU from the encoder.
    QEventLoop loop;
    QObject::connect(&exporter, &VideoEditExporter::isExportingChanged, &loop, [&loop](bool exporting) {
        if (!exporting) loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    exporter.start({1, "Bench"}, rt, std::move(r));
    if (exporter.isExporting()) loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (exporter.errorMessage()) std::fprintf(stderr, "export failed: %s\n", exporter.errorMessage()->c_str());
    return seconds;
}

void BM_TimelineExportAgainstBareFFmpeg(benchmark::State& state) {
    const TimelineState t = timeline();
    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    double ours = 0, bare = 0, byHand = 0;
    bool handFailed = false;
    for (auto _ : state) {
        VideoEditExportGraph::PlanRequest pr;
        pr.state = t;
        pr.encode = settings();
        pr.output = workRoot() / "bare.mp4";
        pr.workRoot = workRoot();
        const auto plan = VideoEditExportGraph::plan(pr);
        bare += bareRun(plan, ffmpeg);
        VideoEditExportGraph::discardWorkspace(false, plan.workspace);
        const double hand = handWrittenRun(ffmpeg);
        handFailed = handFailed || hand < 0;
        byHand += hand;
        const double whole = wholeExport(t, ffmpeg, workRoot() / "export.mp4");
        ours += whole;
        state.SetIterationTime(whole);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["export_s"] = ours / n;
    state.counters["bare_ffmpeg_s"] = bare / n;
    state.counters["ratio"] = ours / bare;
    std::printf("timeline export %.2f s, bare ffmpeg %.2f s, ratio %.3f (goal <= 1.15)\n", ours / n, bare / n,
                ours / bare);
    if (!handFailed) {
        state.counters["by_hand_s"] = byHand / n;
        state.counters["ratio_by_hand"] = ours / byHand;
        std::printf("hand-written ffmpeg command %.2f s, the export %.3f x of it\n", byHand / n, ours / byHand);
    } else {
        std::printf("the hand-written ffmpeg command failed; no figure\n");
    }
    // melt renders the same timeline with its own engine (when installed: scripts/install-deps).
    if (const double melt = meltRun(); melt > 0) {
        state.counters["melt_s"] = melt;
        std::printf("melt %.2f s, %.3f x the bare ffmpeg run\n", melt, melt / (bare / n));
    } else {
        std::printf("melt is not installed or failed; no melt figure\n");
    }
}
BENCHMARK(BM_TimelineExportAgainstBareFFmpeg)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
