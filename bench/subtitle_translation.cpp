// links: TavlenSubtitles
// Translating 1,000 cues into Spanish through the translation service (the jobs, the host
// view and one Apertium session, in batches of 32) beside one `apertium -u eng-spa` run over
// the same lines, timed in the same run. The counters hold both wall times and the ratio
// ours / apertium (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "Tavlen/subtitles/translation/TranslationHostView.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace tavlen;

namespace {

// The generator's raw output is reduced with %, not through a distribution, and the standard fixes
// that output for a given seed, so the lines are the same on every platform.
std::vector<std::string> benchLines() {
    const std::vector<std::string> words = {"the", "dog", "runs", "fast", "and", "I", "have", "been", "there", "with",
                                            "my", "friend", "who", "likes", "big", "red", "cars", "in", "city", "tonight"};
    std::mt19937 random(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line;
        // random() % 8 gives 0 to 7, so a line has 3 to 10 words.
        const int n = 3 + static_cast<int>(random() % 8);
        for (int w = 0; w < n; ++w) line += (w ? " " : "") + words[random() % words.size()];
        lines.push_back(line + (i % 3 ? "." : "?"));
    }
    return lines;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_TranslateThousandCues(benchmark::State& state) {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "bench_subtitle_translation";
    static char* argv[] = {name, nullptr};
    // Has to be set before the application is constructed, since Qt picks its platform plugin
    // then. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;

    const std::vector<std::string> lines = benchLines();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvik-bench-translation.txt";
    {
        // The inner scope closes the stream, which flushes the lines to disk before apertium reads
        // the file.
        std::ofstream out(file);
        for (const std::string& l : lines) out << l << "\n";
    }
    ProjectServices services;
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    // Declared before the host view and the service, which are built on it, so it is destroyed
    // after them.
    TranslationJobCoordinator coordinator;
    TranslationHostView host(coordinator);
    SubtitleTranslationService service(coordinator);

    for (auto _ : state) {
        TimelineState s = project.state();
        std::vector<SubtitleCue> cues;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SubtitleCue cue;
            cue.start = double(i);
            cue.end = double(i) + 0.9;
            // Cue i carries line i of the file, so both sides translate the same text.
            cue.text = lines[i];
            cues.push_back(cue);
        }
        s.subtitle = SubtitleDocumentModel(cues);
        project.setState(std::move(s));

        // Starts after the cues are built and stored in the project, so that preparation is not
        // counted as translation time.
        const auto oursStart = std::chrono::steady_clock::now();
        bool done = false;
        SubtitleTranslationService::Outcome outcome;
        // The callback writes to locals by reference, so the wait loop below must not be left
        // before it has run.
        service.translate(project, SubtitleRetranslation::Scope::all, std::string("en"), "es",
                          [&](SubtitleTranslationService::Outcome o) {
                              outcome = o;
                              done = true;
                          });
        while (!done) {
            // Keeps Qt events flowing on this thread while the result is awaited. The short sleep
            // avoids spinning and can add about 0.2 ms to the measured time.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        const double ours = seconds(oursStart);
        // The count must equal the 1000 lines from benchLines; a partial translation would make
        // the ratio look better than it is.
        if (outcome.kind != SubtitleTranslationService::Outcome::Kind::translated || outcome.count != 1000) {
            state.SkipWithError("the translation did not finish");
            return;
        }

        const auto referenceStart = std::chrono::steady_clock::now();
        // The quotes allow spaces in the temporary path. std::system waits for the command, so the
        // time includes starting the shell and apertium.
        const std::string command = "apertium -u eng-spa < '" + file.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("apertium failed");
            return;
        }
        const double reference = seconds(referenceStart);
        // Counters are assigned, not accumulated, so they describe the last iteration; with
        // Iterations(1) that is the only one.
        state.counters["ours_s"] = ours;
        state.counters["apertium_s"] = reference;
        state.counters["ratio"] = ours / reference;
        std::printf("translation of 1,000 cues: ours %.3f s, apertium %.3f s, ratio %.2f (goal <= 1.2)\n", ours, reference,
                    ours / reference);
    }
}
// Wall time is used because the processor time of this thread would miss work done in other
// processes. The reported time spans the whole loop body, including the apertium run, so ours_s is
// the figure for the service alone.
BENCHMARK(BM_TranslateThousandCues)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
