// links: TavlenVoice TavlenKokoro
// A thousand English words spoken by our voice (the speaking service's road for a line:
// pieces, the front end's tokens, the engine on the build's voice pack, the join) beside
// `espeak-ng -w` speaking the same text with the eSpeak voice our voice file picks, in turn
// within each iteration. The engine is loaded once, as the speaking service keeps it between
// lines. The counter "ours_over_espeak" (goal: at most 1.5) is the ratio; "words" and
// "ours_audio_s" say what was spoken.
#include "Tavlen/tests/voice/VoiceRoundTrip.h"
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "bench/ChildTimes.h"
#include "bench/SideBySide.h"
#include "platform/system/Bundle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
constexpr const char* kVoice = "af_heart";
constexpr std::size_t kWords = 1000;

// The paragraphs over and over, cut at the first paragraph end past kWords words.
std::vector<std::string> thousandWords(std::size_t& words) {
    std::vector<std::string> lines;
    words = 0;
    const auto& paragraphs = voicetest::spokenParagraphs();
    for (std::size_t i = 0; words < kWords; ++i) {
        const char* text = paragraphs[i % paragraphs.size()].text;
        lines.emplace_back(text);
        words += voicetest::heardWords(paragraphs[i % paragraphs.size()].words).size();
    }
    return lines;
}

void BM_OurVoiceBesideESpeakNG(benchmark::State& state) {
    const auto manifest = platform::Bundle::resource("Kokoro-82M-CoreML/manifest.json");
    if (!manifest) {
        state.SkipWithError("the build laid out no voice pack");
        return;
    }
    const fs::path pack = manifest->parent_path();
    const auto espeak = voicetest::espeakVoiceOf(pack / "voices" / (std::string(kVoice) + ".json"));
    if (!espeak) {
        state.SkipWithError("the voice file names no eSpeak voice");
        return;
    }
    std::unique_ptr<tavlen::KokoroEngine> engine;
    try {
        engine = tavlen::KokoroEngine::load(pack, tavlen::KokoroComputeUnits::all);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    tavlen::KokoroEngineSpeaker speaker(*engine);
    std::size_t words = 0;
    const std::vector<std::string> lines = thousandWords(words);
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;

    char pattern[] = "/tmp/orvik-voice-speak-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern;
    const fs::path wav = folder / "espeak.wav";
    const fs::path input = folder / "text.txt";
    if (FILE* f = std::fopen(input.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    bench::SideBySide sides("espeak");
    std::size_t samples = 0;
    for (auto _ : state) {
        sides.round(
            [&] {
                samples = 0;
                for (const std::string& line : lines) {
                    auto [audio, markers] = tavlen::KokoroVoiceSpeech::synthesizeLine(line, "en", kVoice, speaker, 1.0);
                    samples += audio.size();
                    benchmark::DoNotOptimize(markers);
                }
            },
            [&] {
                if (bench::runTimed({"espeak-ng", "-v", espeak->name, "-p", std::to_string(espeak->pitch), "-w",
                                     wav.string(), "-f", input.string()})
                        .wall < 0)
                    state.SkipWithError("espeak-ng failed");
            });
    }
    state.counters["words"] = static_cast<double>(words);
    state.counters["ours_audio_s"] = static_cast<double>(samples) / tavlen::KokoroEngine::sampleRate;
    sides.report(state);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_OurVoiceBesideESpeakNG)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
