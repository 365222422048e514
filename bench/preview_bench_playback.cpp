// links:
// The preview benchmark's playback phase (3 s of playing) as processor time, beside ffmpeg
// decoding the same span of the files that phase plays, at their own pace (-re), to the null
// muxer, in the same run. Both are children: scripts/preview-bench starts orvik on a private X
// server (its result's "SCENARIO.playback.cpuMs" and ".wallMs"), and ffmpeg's time comes from
// its resource usage. Also printed: the pictures the preview painted while playing, the frames
// of the grid it left unpainted, and the timeline seconds played per wall second from play to
// pause (1 when the clock keeps the wall clock; the phase's own wall time also holds the quiet
// wait after the pause).
// Busy: the main track's first clip and the music from where the playing starts (the figures'
// "fromSeconds") for as long as the phase lasts, and the overlay's part of that
// span; the figure is processor time per second of the phase. Goal: within 2x.
// Basic: the one clip, sped up to 1.25x by the scenario's edits, so the phase decodes 1.25 s of
// the file per second; the reference decodes the whole file (video and sound) at its own pace,
// and the figure is processor time per decoded frame. Goal: within 1.3x.
// The playing figures (frames, pace, where the playing started and how long) come from the
// playback.json the script keeps beside the result.
// Needs ffmpeg, xvfb-run, openbox and GNU time, and an orvik built beside this program. One
// round's figure moves by a tenth from run to run on a shared machine, so three rounds run,
// each the application beside its own reference, and the ratio reported is their median.
#include "ChildTimes.h"
#include "Median.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rates {
    double orvik = -1;   // processor seconds per second of the phase, or per decoded frame
    double ffmpeg = -1;
    double shown = -1;   // pictures painted while playing
    double dropped = -1; // frames of the grid left unpainted
    double pace = -1;    // timeline seconds played per wall second from play to pause
};

// Where the busy scenario's overlay sits once the edits phase nudged it: from 2.5 s, 4 s long.
constexpr double kOverlayStart = 2.5;
constexpr double kOverlayLength = 4.0;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// The basic scenario's edits set its clip's speed to this.
constexpr double kBasicSpeed = 1.25;
// The frame rate of the scenario's files.
constexpr double kFrameRate = 30;
// The preview's frame grid: the project's frame rate, which the scenarios leave at a new
// timeline's 24 fps. The frames shown and dropped count that grid, not the files' frames, so
// 72 of them are 3 s of timeline, not 2.4 s.
constexpr double kGridRate = 24;
// The length of the basic scenario's file (scripts/preview-bench makes it).
constexpr double kBasicFileSeconds = 10;

constexpr int kRounds = 3;
std::vector<Rates> busyRounds, basicRounds;

fs::path selfFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// The ffmpeg command that decodes what the busy phase played, from `from` for `span` seconds.
std::vector<std::string> busyReference(const fs::path& media, double from, double span) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error",
                                        "-re", "-ss", seconds(from), "-t", seconds(span), "-i", (media / "main1.mp4").string(),
                                        "-re", "-ss", seconds(from), "-t", seconds(span), "-i", (media / "music.m4a").string()};
    const double overlayFrom = std::max(0.0, from - kOverlayStart);
    const double overlayFor = std::min(span, kOverlayLength - overlayFrom);
    const bool overlayPlays = overlayFor > 0;
    if (overlayPlays)
        command.insert(command.end(), {"-re", "-ss", seconds(overlayFrom), "-t", seconds(overlayFor), "-i",
                                       (media / "overlay.mp4").string()});
    command.insert(command.end(), {"-map", "0:v", "-map", "0:a", "-map", "1:a"});
    if (overlayPlays) command.insert(command.end(), {"-map", "2:v"});
    command.insert(command.end(), {"-f", "null", "-"});
    return command;
}

void playbackRounds(benchmark::State& state, const std::string& scenario, std::vector<Rates>& rounds) {
    // The compiler ran in the build folder, so a relative source path starts there, not here.
    const fs::path source = fs::path(__FILE__).is_absolute() ? fs::path(__FILE__) : selfFolder().parent_path() / __FILE__;
    const fs::path scripts = source.parent_path().parent_path() / "scripts";
    char pattern[] = "/tmp/preview-bench-playback.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path work = made;
    const auto key = [&](const std::string& name) { return nlohmann::json::json_pointer("/report/" + scenario + ".playback." + name); };
    for (auto _ : state) {
        ::setenv("PREVIEW_BENCH_WORK", work.c_str(), 1);
        ::setenv("ORVIK_BUILD_DIR", selfFolder().parent_path().c_str(), 1);
        const bench::ChildTimes app = bench::runTimed({(scripts / "preview-bench").string(), scenario}, true);
        if (app.wall < 0) {
            state.SkipWithError("the preview benchmark failed (its log: orvik.log in the scratch folder)");
            break;
        }
        std::ifstream in(work / "result.json");
        const nlohmann::json result = nlohmann::json::parse(in, nullptr, false);
        const double cpu = result.value(key("cpuMs"), -1.0) / 1000;
        const double wall = result.value(key("wallMs"), -1.0) / 1000;
        if (!(cpu >= 0 && wall > 0)) {
            state.SkipWithError("no playback times in the result");
            break;
        }
        // The playing figures are no part of the result file: the script keeps the line orvik
        // wrote for them to its standard error.
        std::ifstream playbackIn(work / "playback.json");
        nlohmann::json playing = nlohmann::json::parse(playbackIn, nullptr, false);
        if (!playing.is_object()) playing = nlohmann::json::object();
        Rates measured;
        const double from = playing.value("fromSeconds", scenario == "busy" ? 5.0 : 4.0);
        measured.shown = playing.value("framesShown", -1.0);
        measured.dropped = playing.value("framesDropped", -1.0);
        measured.pace = playing.value("timelinePerWallSecond", -1.0);
        const double playedSeconds = playing.value("playedSeconds", -1.0);
        const fs::path media = work / "media";
        if (scenario == "busy") {
            const bench::ChildTimes reference = bench::runTimed(busyReference(media, from, wall));
            if (reference.wall <= 0) {
                state.SkipWithError("ffmpeg failed");
                break;
            }
            measured.orvik = cpu / wall;
            measured.ffmpeg = reference.cpu / wall;
        } else {
            // The source frames the phase decoded: the timeline seconds played (its frame grid
            // over the grid's rate), sped up, in frames of the file. The reference decodes its whole file at the file's own pace, so that its
            // start-up and the seek into it are not counted as decoding.
            const double played = playedSeconds > 0                            ? playedSeconds
                                  : measured.shown + measured.dropped > 0 ? (measured.shown + measured.dropped) / kGridRate
                                                                           : 3.0;
            const bench::ChildTimes reference = bench::runTimed({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i",
                                                                 (media / "main1.mp4").string(), "-map", "0:v", "-map",
                                                                 "0:a", "-f", "null", "-"});
            if (reference.wall <= 0) {
                state.SkipWithError("ffmpeg failed");
                break;
            }
            measured.orvik = cpu / (played * kBasicSpeed * kFrameRate);
            measured.ffmpeg = reference.cpu / (kBasicFileSeconds * kFrameRate);
        }
        rounds.push_back(measured);
        state.SetIterationTime(app.wall);
    }
    double orvik = 0, ffmpeg = 0;
    for (const Rates& r : rounds) {
        orvik += r.orvik / static_cast<double>(rounds.size());
        ffmpeg += r.ffmpeg / static_cast<double>(rounds.size());
    }
    const std::string unit = scenario == "busy" ? "_cpu_per_s" : "_cpu_ms_per_frame";
    const double scale = scenario == "busy" ? 1 : 1000;
    state.counters["orvik" + unit] = orvik * scale;
    state.counters["ffmpeg" + unit] = ffmpeg * scale;
    std::error_code ec;
    fs::remove_all(work, ec);
}

void BM_PlaybackCpuPerSecond(benchmark::State& state) { playbackRounds(state, "busy", busyRounds); }
void BM_BasicPlaybackCpuPerDecodedFrame(benchmark::State& state) { playbackRounds(state, "basic", basicRounds); }

void printRounds(const char* title, const std::vector<Rates>& rounds, double scale, const char* unit, const char* goal) {
    std::vector<double> ratios, paces;
    for (const Rates& r : rounds) {
        std::printf("%s round %zu: orvik %.3f, ffmpeg -re %.3f %s, ratio %.2fx; frames shown %.0f, dropped %.0f; "
                    "%.3f timeline s per wall s\n",
                    title, ratios.size() + 1, r.orvik * scale, r.ffmpeg * scale, unit, r.orvik / r.ffmpeg, r.shown, r.dropped,
                    r.pace);
        ratios.push_back(r.orvik / r.ffmpeg);
        paces.push_back(r.pace);
    }
    if (!paces.empty())
        std::printf("%s playback pace: %.3f / %.3f / %.3f timeline s per wall s (min / median / max)\n", title,
                    *std::min_element(paces.begin(), paces.end()), bench::median(paces),
                    *std::max_element(paces.begin(), paces.end()));
    if (!ratios.empty())
        std::printf("%s playback beside ffmpeg -re: median ratio %.2fx of %zu rounds (goal within %s)\n", title,
                    bench::median(ratios), ratios.size(), goal);
}

}  // namespace

BENCHMARK(BM_PlaybackCpuPerSecond)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kSecond);
BENCHMARK(BM_BasicPlaybackCpuPerDecodedFrame)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRounds("busy", busyRounds, 1, "cpu s per s", "2x");
    printRounds("basic", basicRounds, 1000, "cpu ms per decoded frame", "1.3x");
    benchmark::Shutdown();
    return 0;
}
