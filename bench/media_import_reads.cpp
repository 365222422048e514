// links: MCPKit
// What an import reads in the background: three 1080p30 files with sound added to the main
// track in one add_clips through the official MCP SDK client → orvik-mcp → the application
// (mcp-helper/tests/client/importbench.mjs), then the application watched from outside until
// it is idle. Its threads' processor time and bytes read are summed by thread name (the read
// queues and the decoders name their threads) and printed as a table: CPU-s, CPU-s per source,
// the share of one `ffmpeg -i F -f null -` decode of the same files (run in the same run) and
// passes (bytes read over the files' size). The counter "decodes_per_file" is the whole
// process's work over the reference's (goal: at most 3).
// BM_ExportStraightAfterImport then imports the same files into a fresh application and starts
// an export at once, and exports again once the application is idle: "after_import_over_idle"
// is the ratio of the two exports' wall times, and each is set beside the hand-written ffmpeg
// command of the same edit with the same encoder settings (goal: within 1.05x).
// BM_FinalExportStraightAfterImport does the same with the default final export (x264 slow, CRF
// 23, AAC 192k) of the three files with a 1 s crossfade and a title, beside the same edit by hand.
// Both print the application's threads' processor time during each export as well.
// ORVIK_BENCH_IMPORT_SECONDS (5 to 600, 31 by default) sets each file's length;
// ORVIK_BENCH_IMPORT_SHOW=1 has the client print each export's job (its stage timings).
// Run pinned to two cores (taskset -c 2,3): the figures are of a two-core machine.
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"
#include "bench/MediaBenchFiles.h"
#include "bench/ThreadTimes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::expectLine;

double fileSeconds() {
    static const double seconds = [] {
        const char* text = std::getenv("ORVIK_BENCH_IMPORT_SECONDS");
        const double asked = text ? std::atof(text) : 31;
        return std::isfinite(asked) && asked >= 5 && asked <= 600 ? asked : 31.0;
    }();
    return seconds;
}

std::vector<fs::path> sources() {
    static const char* patterns[] = {"testsrc2", "smptehdbars", "testsrc"};
    static const int tones[] = {330, 440, 550};
    char length[32];
    std::snprintf(length, sizeof length, "%g", fileSeconds());
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(bench::mediaFile(
            "import-clip" + std::to_string(i + 1) + "-" + length + ".mp4",
            {"-f", "lavfi", "-i", std::string(patterns[i]) + "=size=1920x1080:rate=30:duration=" + length, "-f", "lavfi",
             "-i", "sine=f=" + std::to_string(tones[i]) + ":duration=" + length, "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}));
    return files;
}

// One decode of each file's picture and sound into nothing: the reference pass.
bench::ChildTimes referenceDecode(const std::vector<fs::path>& files) {
    bench::ChildTimes all{0, 0};
    for (const auto& f : files) {
        const auto t = bench::runTimed({"ffmpeg", "-nostdin", "-i", "file:" + f.string(), "-f", "null", "-"});
        if (t.wall < 0) return {};
        all.wall += t.wall;
        all.cpu += t.cpu;
    }
    return all;
}

// The application's threads sampled until it has been idle for a while (under 0.15 CPU-s in
// 3 s); a thread that ended keeps the last figures seen of it.
struct Watch {
    std::map<pid_t, bench::ThreadTime> seen;
    double wall = 0;  // seconds until the last busy sample
};

double threadsCpu(const std::map<pid_t, bench::ThreadTime>& threads) {
    double sum = 0;
    for (const auto& [tid, t] : threads) sum += t.cpu;
    return sum;
}

Watch watchUntilIdle(pid_t pid, double limitSeconds = 900) {
    Watch w;
    using clock = std::chrono::steady_clock;
    const auto begin = clock::now();
    std::vector<std::pair<double, double>> history;  // (seconds, process CPU)
    for (;;) {
        for (const auto& [tid, t] : bench::threadTimes(std::to_string(pid))) w.seen[tid] = t;
        const double now = std::chrono::duration<double>(clock::now() - begin).count();
        const double cpu = threadsCpu(w.seen);
        history.emplace_back(now, cpu);
        std::size_t back = 0;
        while (back + 1 < history.size() && now - history[back + 1].first >= 3) ++back;
        if (now - history[back].first >= 3 && cpu - history[back].second < 0.15) break;
        if (history.size() >= 2 && cpu - history[history.size() - 2].second > 0.01) w.wall = now;
        if (now > limitSeconds) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return w;
}

// Threads by name; the small ones (under 0.05 CPU-s and 0.02 passes) are summed as "other".
std::map<std::string, bench::ThreadTime> merged(const std::map<std::string, bench::ThreadTime>& byName, double bytes) {
    std::map<std::string, bench::ThreadTime> out;
    for (const auto& [name, t] : byName) {
        auto& g = out[t.cpu >= 0.05 || t.read / bytes >= 0.02 ? name : std::string("other")];
        g.cpu += t.cpu;
        g.read += t.read;
    }
    return out;
}

struct Started {
    bench::PipedChild driver;
    std::string pending;
    pid_t pid = 0;
};

bool startAndImport(Started& s, const std::vector<fs::path>& files, benchmark::State& state) {
    try {
        s.driver = bench::spawnClientDriver("importbench.mjs");
        std::istringstream ready(expectLine(s.driver.output, s.pending, "ready"));
        std::string word;
        ready >> word >> s.pid;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
    std::string line = "import " + files.front().parent_path().string();
    for (const auto& f : files) line += " " + f.filename().string();
    try {
        bench::writeAll(s.driver.input, line + "\n");
        expectLine(s.driver.output, s.pending, "added");
    } catch (const std::exception&) {
        state.SkipWithError("the client could not add the files (see its errors)");
        s.driver.end();
        return false;
    }
    return true;
}

void BM_ImportReadsBesideOneDecode(benchmark::State& state) {
    const auto files = sources();
    double bytes = 0;
    for (const auto& f : files) bytes += static_cast<double>(fs::file_size(f));
    const bench::ChildTimes reference = referenceDecode(files);
    if (reference.wall < 0) {
        state.SkipWithError("ffmpeg could not decode the sources");
        return;
    }
    for (auto _ : state) {
        Started s;
        if (!startAndImport(s, files, state)) return;
        const auto atAdd = bench::threadTimes(std::to_string(s.pid));
        const Watch w = watchUntilIdle(s.pid);
        s.driver.end();

        std::map<std::string, bench::ThreadTime> groups;
        double total = 0;
        for (const auto& [tid, t] : w.seen) {
            double cpu = t.cpu, read = t.read;
            if (auto it = atAdd.find(tid); it != atAdd.end()) {
                cpu -= it->second.cpu;
                read -= it->second.read;
            }
            auto& g = groups[t.name];
            g.cpu += cpu;
            g.read += read;
            total += cpu;
        }
        std::printf("\n%d files of %g s, %.1f MB; one ffmpeg decode of them: %.2f CPU-s\n", static_cast<int>(files.size()),
                    fileSeconds(), bytes / 1e6, reference.cpu);
        std::printf("%-16s %9s %14s %12s %16s\n", "threads", "CPU-s", "CPU-s/source", "decodes", "passes/source");
        for (const auto& [name, g] : merged(groups, bytes))
            std::printf("%-16s %9.2f %14.2f %12.2f %16.2f\n", name.c_str(), g.cpu, g.cpu / 3, g.cpu / reference.cpu,
                        g.read / bytes);
        std::printf("%-16s %9.2f %14.2f %12.2f   (busy for %.1f s after add_clips)\n", "all", total, total / 3,
                    total / reference.cpu, w.wall);
        state.counters["busy_seconds"] = w.wall;
        state.counters["app_cpu_seconds"] = total;
        state.counters["ffmpeg_decode_cpu_seconds"] = reference.cpu;
        state.counters["decodes_per_file"] = total / reference.cpu;
    }
}
BENCHMARK(BM_ImportReadsBesideOneDecode)->Unit(benchmark::kSecond)->Iterations(1);

struct Exported {
    double wall = -1, cpu = 0;
    std::string path;
};

// The application's threads' processor seconds by group while `work` runs, sampled every
// 100 ms (a thread that ends keeps the last figures seen of it).
template <typename Work>
std::map<std::string, double> groupSecondsDuring(pid_t pid, Work work) {
    std::map<pid_t, bench::ThreadTime> first, last;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            for (const auto& [tid, t] : bench::threadTimes(std::to_string(pid))) {
                first.try_emplace(tid, bench::ThreadTime{t.name, 0, 0});  // born during the work: from 0
                last[tid] = t;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto before = bench::threadTimes(std::to_string(pid));
    for (const auto& [tid, t] : before) first[tid] = t;
    work();
    done = true;
    sampler.join();
    std::map<std::string, double> groups;
    for (const auto& [tid, t] : last) groups[t.name] += t.cpu - first[tid].cpu;
    return groups;
}

Exported exportOnce(Started& s, bool final = false) {
    Exported e;
    const double cpu0 = bench::processCpu(s.pid, true);
    const auto t0 = std::chrono::steady_clock::now();
    bool failed = false;
    const auto groups = groupSecondsDuring(s.pid, [&] {
        try {
            bench::writeAll(s.driver.input, final ? "export final\n" : "export\n");
            std::istringstream line(expectLine(s.driver.output, s.pending, "exported"));
            std::string word;
            line >> word;
            std::getline(line >> std::ws, e.path);
        } catch (const std::exception&) {
            failed = true;
        }
    });
    if (failed) return e;
    e.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    e.cpu = bench::processCpu(s.pid, true) - cpu0;
    std::printf("\nthe application's threads during the export (the exporter's ffmpeg not counted):\n");
    for (const auto& [name, cpu] : groups)
        if (cpu >= 0.05) std::printf("  %-16s %8.2f CPU-s\n", name.c_str(), cpu);
    return e;
}

// The edit by hand: the three files one after another, under the quick review's 720p cap, with
// its encoder settings (x264 veryfast, AAC at 128 kbit/s, movie index first).
bench::ChildTimes handWritten(const std::vector<fs::path>& files) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    for (const auto& f : files) command.insert(command.end(), {"-i", "file:" + f.string()});
    command.insert(command.end(),
                   {"-filter_complex", "[0:v][0:a][1:v][1:a][2:v][2:a]concat=n=3:v=1:a=1[v][a];[v]scale=-2:720[s]", "-map",
                    "[s]", "-map", "[a]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-b:a", "128k", "-movflags", "+faststart",
                    (fs::temp_directory_path() / "orvik-bench-media" / "import-by-hand.mp4").string()});
    return bench::runTimed(command);
}

void BM_ExportStraightAfterImport(benchmark::State& state) {
    const auto files = sources();
    for (auto _ : state) {
        Started s;
        if (!startAndImport(s, files, state)) return;
        const Exported busy = exportOnce(s);
        watchUntilIdle(s.pid);
        const Exported idle = exportOnce(s);
        s.driver.end();
        const bench::ChildTimes hand = handWritten(files);
        if (busy.wall < 0 || idle.wall < 0 || hand.wall < 0) {
            state.SkipWithError("an export failed (see the errors above)");
            return;
        }
        std::printf("\nexport straight after import: %.2f s wall, %.2f CPU-s; once idle: %.2f s, %.2f CPU-s; "
                    "by hand: %.2f s, %.2f CPU-s\n",
                    busy.wall, busy.cpu, idle.wall, idle.cpu, hand.wall, hand.cpu);
        state.counters["after_import_over_idle"] = busy.wall / idle.wall;
        state.counters["after_import_over_hand"] = busy.wall / hand.wall;
        state.counters["idle_over_hand"] = idle.wall / hand.wall;
    }
}
BENCHMARK(BM_ExportStraightAfterImport)->Unit(benchmark::kSecond)->Iterations(1);

// The final export's edit by hand: a 1 s crossfade of picture and sound between the first two
// files, the third after them, a title over the first 3 s, at the timeline's 24 fps, with the
// default final export's encoder settings (x264 slow at CRF 23, AAC at 192 kbit/s, movie index
// first).
bench::ChildTimes finalByHand(const std::vector<fs::path>& files) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%g", fileSeconds() - 1);
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    for (const auto& f : files) command.insert(command.end(), {"-i", "file:" + f.string()});
    command.insert(command.end(),
                   {"-filter_complex",
                    std::string("[0:v][1:v]xfade=transition=fade:duration=1:offset=") + offset +
                        "[x];[0:a][1:a]acrossfade=d=1[xa];[x][xa][2:v][2:a]concat=n=2:v=1:a=1[v][a];"
                        "[v]fps=24,drawtext=fontfile=" + font +
                        ":text=Orvik:fontsize=96:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2:enable='lt(t,3)'[s]",
                    "-map", "[s]", "-map", "[a]", "-c:v", "libx264", "-crf", "23", "-preset", "slow", "-pix_fmt",
                    "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                    (fs::temp_directory_path() / "orvik-bench-media" / "final-by-hand.mp4").string()});
    return bench::runTimed(command);
}

// The same, with the default final export of a timeline with a crossfade and a title, sent at
// once after the import and again once the application is idle.
void BM_FinalExportStraightAfterImport(benchmark::State& state) {
    const auto files = sources();
    for (auto _ : state) {
        Started s;
        if (!startAndImport(s, files, state)) return;
        try {
            bench::writeAll(s.driver.input, "edit\n");
            expectLine(s.driver.output, s.pending, "edited");
        } catch (const std::exception&) {
            s.driver.end();
            return state.SkipWithError("the client could not edit the timeline (see its errors)");
        }
        const Exported busy = exportOnce(s, true);
        const double busyAfter = watchUntilIdle(s.pid).wall;
        const Exported idle = exportOnce(s, true);
        s.driver.end();
        const bench::ChildTimes hand = finalByHand(files);
        if (busy.wall < 0 || idle.wall < 0 || hand.wall < 0) {
            state.SkipWithError("an export failed (see the errors above)");
            return;
        }
        std::printf("\nfinal export straight after import: %.2f s wall, %.2f CPU-s (busy %.1f s after it); once "
                    "idle: %.2f s, %.2f CPU-s; by hand: %.2f s, %.2f CPU-s\n",
                    busy.wall, busy.cpu, busyAfter, idle.wall, idle.cpu, hand.wall, hand.cpu);
        state.counters["after_import_over_idle"] = busy.wall / idle.wall;
        state.counters["after_import_over_hand"] = busy.wall / hand.wall;
        state.counters["idle_over_hand"] = idle.wall / hand.wall;
        state.counters["cpu_after_import_over_hand"] = busy.cpu / hand.cpu;
        state.counters["busy_seconds_after_export"] = busyAfter;
    }
}
BENCHMARK(BM_FinalExportStraightAfterImport)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
