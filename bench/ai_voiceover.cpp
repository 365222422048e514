// links: MCPKit
// add_voiceover of twenty English lines through the real orvik-mcp to the real application
// (offscreen, temporary XDG folders), spoken by eSpeak NG's "English (America)", beside what a
// script would do for the same lines in the same iteration: `espeak-ng -v en-us -w` for each line,
// then `ffmpeg -c:a aac -b:a 64k` of its file. Ours also levels every line, reads each file back
// as a clip, places the twenty on one lane with their subtitles as one undo step and answers.
// The counter "ours_over_script" (goal: at most 1.5) is the ratio; "lines" and "words" say what
// was spoken. The undo after each call is not timed.
#include "bench/ChildTimes.h"
#include "bench/HelperPipe.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::HelperPipe;
using mcpkit::JSONValue;
namespace fs = std::filesystem;

const std::vector<std::string>& twentyLines() {
    static const std::vector<std::string> lines{
        "Welcome to the tour of the old harbour",
        "The boats come in early every morning",
        "Fishermen unload their catch on the pier",
        "Gulls circle above the market stalls",
        "A bell rings when the tide turns",
        "The lighthouse was built two hundred years ago",
        "Its lamp can be seen from far out at sea",
        "Walk along the wall to the customs house",
        "Inside you will find maps and old letters",
        "Sailors wrote home about storms and calm days",
        "The bakery on the corner opens at six",
        "Try the bread while it is still warm",
        "Then follow the lane up the hill",
        "From the top the whole bay lies below you",
        "On clear days the islands look very close",
        "The ferry leaves for them twice a day",
        "Take a coat because the wind is cold",
        "Evenings are quiet once the boats are tied",
        "Lights come on along the water",
        "Thank you for walking with us today",
    };
    return lines;
}

void BM_AddVoiceoverBesideScript(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchApp app("orvik-voiceover-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    if (!app.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    const std::string made = helper.call("new_project", JSONValue::object({{"name", "Tour"}}), seconds);
    if (made.find("\"isError\":true") != std::string::npos) return state.SkipWithError(made.substr(0, 300).c_str());

    JSONValue::Array lines;
    std::size_t words = 0;
    for (const std::string& text : twentyLines()) {
        lines.emplace_back(JSONValue::object({{"text", text}}));
        std::istringstream in(text);
        for (std::string w; in >> w;) ++words;
    }
    const JSONValue arguments =
        JSONValue::object({{"lines", JSONValue(lines)}, {"voice", "English (America)"}, {"subtitles", true}});
    const fs::path script = fs::path(app.folder()) / "script";
    fs::create_directories(script);

    bench::SideBySide sides("script");
    for (auto _ : state) {
        std::string answer;
        sides.round([&] { answer = helper.call("add_voiceover", arguments, seconds); },
                    [&] {
                        for (std::size_t i = 0; i < twentyLines().size(); ++i) {
                            const std::string wav = (script / ("line" + std::to_string(i) + ".wav")).string();
                            const std::string m4a = (script / ("line" + std::to_string(i) + ".m4a")).string();
                            if (bench::runTimed({"espeak-ng", "-v", "en-us", "-w", wav, twentyLines()[i]}).wall < 0 ||
                                bench::runTimed({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", wav, "-c:a", "aac",
                                                 "-b:a", "64k", m4a})
                                        .wall < 0)
                                state.SkipWithError("espeak-ng or ffmpeg failed");
                        }
                    });
        // Every line placed: the answer names twenty voice files.
        std::size_t files = 0;
        for (auto at = answer.find("Voiceovers/"); at != std::string::npos; at = answer.find("Voiceovers/", at + 1)) ++files;
        if (answer.find("\"isError\":true") != std::string::npos || files != twentyLines().size()) {
            state.SkipWithError(answer.substr(0, 300).c_str());
            break;
        }
        state.PauseTiming();
        helper.call("undo", JSONValue::object({}), seconds);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(twentyLines().size());
    state.counters["words"] = static_cast<double>(words);
    sides.report(state);
}
BENCHMARK(BM_AddVoiceoverBesideScript)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
