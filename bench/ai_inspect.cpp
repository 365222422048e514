// links: TavlenAI
// inspect_video's run over a 5-minute timeline (two tone movies around 30 s of black silence),
// whole range, with screenshots and auditions, beside ffmpeg running silencedetect, blackdetect
// and ebur128 over an export of the same timeline, in the same run. The counter
// "ours_over_ffmpeg" is the ratio.
#include "Tavlen/ai/inspect/AIInspectionRun.h"
#include "model/timeline/TimelineState.h"

#include "bench/GuiBenchMain.h"
#include "bench/MediaBenchFiles.h"
#include "bench/SideBySide.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>


namespace {

namespace fs = std::filesystem;

// The lengths and sources are spliced into lavfi descriptions. The sound always gets ":duration=",
// so it must already carry an option of its own, as "anullsrc=r=48000:cl=stereo" does.
fs::path movie(const std::string& name, const std::string& picture, const std::string& sound, int length) {
    const std::string d = std::to_string(length);
    // A filter's first option follows "=", later ones ":". "testsrc2" becomes
    // "testsrc2=size=640x360...", while "color=c=black" becomes "color=c=black:size=640x360...".
    const std::string joint = picture.find('=') == std::string::npos ? "=" : ":";
    return bench::mediaFile(name, {"-f", "lavfi", "-i", picture + joint + "size=640x360:rate=30:duration=" + d, "-f",
                                   "lavfi", "-i", sound + ":duration=" + d, "-c:v", "libx264", "-preset", "veryfast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-shortest"});
}

// The media facts are filled in by hand, so size, rate, codec and sound must stay in step with
// what movie() encodes.
tavlen::EditClip clip(const fs::path& file, double start, double length) {
    tavlen::EditClip c;
    c.sourceURL = "file://" + file.string();
    c.sourceDuration = length;
    c.timelineStart = start;
    tavlen::MediaInfo info;
    info.duration = length;
    info.displaySize = {640, 360};
    info.frameRate = 30;
    info.videoCodec = "h264";
    info.hasAudio = true;
    c.info = info;
    return c;
}

void BM_InspectBesideFfmpegDetectors(benchmark::State& state) {
    const fs::path one = movie("inspect-one-135s.mp4", "testsrc2", "sine=frequency=440:sample_rate=48000", 135);
    const fs::path dark = movie("inspect-dark-30s.mp4", "color=c=black", "anullsrc=r=48000:cl=stereo", 30);
    const fs::path two = movie("inspect-two-135s.mp4", "testsrc2", "sine=frequency=660:sample_rate=48000", 135);
    // The export: the three movies one after the other, as the timeline plays them.
    const fs::path list = fs::temp_directory_path() / "orvik-bench-media" / "inspect-concat.txt";
    {
        // The inner block closes the list before ffmpeg is started on it; buffered lines could
        // otherwise still be unwritten.
        std::FILE* f = std::fopen(list.c_str(), "w");
        for (const auto& file : {one, dark, two}) std::fprintf(f, "file '%s'\n", file.c_str());
        std::fclose(f);
    }
    // Stream copy can join the three because movie() encodes them all with the same settings.
    // "-safe 0" lets the concat demuxer take the list's absolute paths.
    const fs::path exported =
        bench::mediaFile("inspect-export-300s.mp4", {"-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy"});

    tavlen::TimelineState timeline;
    timeline.frameRate = tavlen::ProjectFrameRate::fps30;
    // Each start is the sum of the lengths before it: 0, 135, 135 + 30 = 165, ending at 300 s. The
    // order must match the concat list, or the two sides would examine different material.
    timeline.mainClips = tavlen::SharedList<tavlen::EditClip>(
        std::vector<tavlen::EditClip>{clip(one, 0, 135), clip(dark, 135, 30), clip(two, 165, 135)});
    const double duration = timeline.duration();

    bench::SideBySide sides("ffmpeg");
    std::size_t findings = 0;
    for (auto _ : state) {
        const fs::path folder = fs::temp_directory_path() / "orvik-bench-inspection";
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Built anew in each iteration, because the run below takes it by move.
        tavlen::AIInspection::RunInputs in;
        in.timeline = timeline;
        in.ranges = {{0, duration}};
        in.duration = duration;
        in.folder = folder;
        in.cancel = std::make_shared<tavlen::ExportCancellationToken>();
        sides.round(
            [&] {
                // The callback writes to this local by reference, so the lambda must not return
                // before it has been called. It is set for a failed outcome too, which ends the
                // wait below.
                bool finished = false;
                tavlen::AIInspection::run(std::move(in), [&](tavlen::AIInspection::RunOutcome outcome) {
                    finished = true;
                    if (auto* result = std::get_if<tavlen::AIToolResult>(&outcome)) {
                        // A payload without a findings array counts as 0 findings.
                        const auto* list = result->payload["findings"];
                        findings = list && list->arrayValue() ? list->arrayValue()->size() : 0;
                    } else {
                        state.SkipWithError("the inspection failed");
                    }
                });
                while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            },
            [&] {
                // One ffmpeg pass feeds the sound and picture detectors together; the null muxer
                // discards the output, so no encoded file is written.
                if (bench::runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + exported.string(), "-af",
                                       "silencedetect=n=-45dB:d=0.5,ebur128", "-vf", "blackdetect=d=0.1", "-f", "null",
                                       "-"}) != 0)
                    state.SkipWithError("ffmpeg failed");
            });
        fs::remove_all(folder);
    }
    // The count of the last round, not a sum over the rounds.
    state.counters["findings"] = static_cast<double>(findings);
    sides.report(state);
}
// Wall time is used because ffmpeg works in a child process, whose processor time is not in this
// process's own.
BENCHMARK(BM_InspectBesideFfmpegDetectors)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

// The benchmark's waiting loop pumps Qt events, which needs an application object, hence no
// BENCHMARK_MAIN here.
int main(int argc, char** argv) { return bench::runWithGuiApplication(argc, argv); }
