// links: MCPKit
// sync_voiceover of a three-paragraph narrated project with cues, through the official MCP SDK
// client → orvik-mcp → the application (mcp-helper/tests/client/syncbench.mjs makes the project
// and runs the job to done), beside pocketsphinx_continuous transcribing the same three new
// narrations alone, in turn within the run. The whole job (reading the narration, hearing its
// words, the plan, the freeze still, the commit) against the bare transcription: the counter
// "ours_over_pocketsphinx" is the ratio (goal: at most 1.3).
// One iteration: the application keeps what it heard of a file, so a second sync of the same
// narration would not hear it again.
#include "bench/ChildTimes.h"
#include "bench/ClientDriver.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::expectLine;

void BM_SyncVoiceoverBesidePocketSphinx(benchmark::State& state) {
    bench::PipedChild driver;
    try {
        driver = bench::spawnClientDriver("syncbench.mjs");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::string pending;
    std::vector<std::string> narrations;
    try {
        std::istringstream ready(expectLine(driver.output, pending, "ready"));
        std::string word;
        ready >> word;
        while (ready >> word) narrations.push_back(word);
    } catch (const std::exception&) {
        state.SkipWithError("the client could not make the project (see its errors)");
        driver.end();
        return;
    }

    bench::SideBySide sides("pocketsphinx");
    bool failed = false;
    for (auto _ : state) {
        sides.round(
            [&] {
                try {
                    bench::writeAll(driver.input, "sync\n");
                    expectLine(driver.output, pending, "synced");
                } catch (const std::exception&) {
                    failed = true;
                }
            },
            [&] {
                for (const std::string& raw : narrations)
                    if (bench::runTimed({"pocketsphinx_continuous", "-infile", raw, "-time", "yes", "-logfn", "/dev/null"})
                            .wall < 0)
                        failed = true;
            });
        if (failed) break;
        state.PauseTiming();
        try {
            expectLine(driver.output, pending, "ready");
        } catch (const std::exception&) {
            failed = true;
        }
        state.ResumeTiming();
    }
    driver.end();
    if (failed) {
        state.SkipWithError("the sync or pocketsphinx_continuous failed (see the errors above)");
        return;
    }
    state.counters["paragraphs"] = 3;
    sides.report(state);
}
BENCHMARK(BM_SyncVoiceoverBesidePocketSphinx)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
