// links: MCPKit PlatformCapture
// get_status screen=true (what record_screen can name: displays, windows, microphones) through the
// official MCP SDK client → orvik-mcp → the application (mcp-helper/tests/client/screenbench.mjs),
// on a private Xvfb with a terminal running top and a private PulseAudio, beside what a script
// would run for the same lists in the same iteration: `xwininfo -root -tree` and
// `pactl list sources short`. When no sound server can be started here, xwininfo is timed alone
// and the run says so. The counter "ours_over_xwininfo_pactl" (or "ours_over_xwininfo") is the
// ratio (goal: at most 2).
#include "bench/BenchDesktop.h"
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"
#include "bench/SideBySide.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

using bench::expectLine;

void BM_ScreenStatusBesideXwininfo(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchDesktop desktop(1920, 1080);
    std::string error;
    if (bench::tool("xwininfo").empty()) return state.SkipWithError("xwininfo is needed");
    if (!desktop.start(error)) return state.SkipWithError(error.c_str());
    orviktest::PrivatePulseDaemon pulse;
    std::string pulseError;
    const bool withPactl = !bench::tool("pactl").empty() && pulse.start(pulseError) &&
                           bench::runTimed({"pactl", "list", "sources", "short"}).wall >= 0;
    if (!withPactl)
        std::printf("no sound server could be started here (%s): xwininfo is timed alone\n",
                    pulseError.substr(0, 300).c_str());

    bench::PipedChild driver;
    try {
        driver = bench::spawnClientDriver("screenbench.mjs");
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    std::string pending;
    try {
        expectLine(driver.output, pending, "ready ");
    } catch (const std::exception&) {
        driver.end();
        return state.SkipWithError("the client could not open the project (see its errors)");
    }

    bench::SideBySide sides(withPactl ? "xwininfo_pactl" : "xwininfo");
    double answerBytes = 0, displays = 0, windows = 0, microphones = 0;
    for (auto _ : state) {
        sides.round(
            [&] {
                try {
                    bench::writeAll(driver.input, "status 1\n");
                    std::istringstream(expectLine(driver.output, pending, "statused ").substr(9)) >> answerBytes >> displays >> windows >>
                        microphones;
                } catch (const std::exception&) {
                    error = "get_status failed (see the client's errors)";
                }
            },
            [&] {
                if (bench::runTimed({"xwininfo", "-root", "-tree"}).wall < 0) error = "xwininfo failed";
                if (withPactl && bench::runTimed({"pactl", "list", "sources", "short"}).wall < 0) error = "pactl failed";
            });
        if (!error.empty()) break;
    }
    driver.end();
    if (!error.empty()) return state.SkipWithError(error.c_str());
    // What the answer listed: the private desktop has one display, the terminal's window and the
    // sound server's microphone (the application leaves its own windows out).
    state.counters["answer_bytes"] = answerBytes;
    state.counters["displays"] = displays;
    state.counters["windows"] = windows;
    state.counters["microphones"] = microphones;
    sides.report(state);
}
BENCHMARK(BM_ScreenStatusBesideXwininfo)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
