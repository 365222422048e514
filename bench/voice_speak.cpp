// links: TavlenVoice TavlenKokoro
// A thousand English words spoken by our voice (the speaking service's road for a line:
// pieces, the front end's tokens, the engine on the build's voice pack, the join) beside
// `espeak-ng -w` speaking the same text with the eSpeak voice our voice file picks, in turn
// within each iteration. The engine is loaded once, as the speaking service keeps it between
// lines. The counter "ours_over_espeak" (goal: at most 1.5) is the ratio; "words" and
// "ours_audio_s" say what was spoken. A second run takes the front end and the engine alone.
#include "Tavlen/tests/voice/VoiceRoundTrip.h"
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "TavlenKokoro/KokoroUnits.h"
#include "bench/ChildTimes.h"
#include "bench/SideBySide.h"
#include "platform/system/Bundle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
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

// Speaks one line with the loaded engine; the number of samples.
using LineRoad = std::function<std::size_t(const std::string& line, tavlen::KokoroEngine& engine)>;

void besideESpeakNG(benchmark::State& state, const LineRoad& speak) {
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
                for (const std::string& line : lines) samples += speak(line, *engine);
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

// The speaking service's road: pieces, each read with its carrier sentence, joined.
void BM_OurVoiceBesideESpeakNG(benchmark::State& state) {
    besideESpeakNG(state, [](const std::string& line, tavlen::KokoroEngine& engine) {
        tavlen::KokoroEngineSpeaker speaker(engine);
        auto [audio, markers] = tavlen::KokoroVoiceSpeech::synthesizeLine(line, "en", kVoice, speaker, 1.0);
        benchmark::DoNotOptimize(markers);
        return audio.size();
    });
}
BENCHMARK(BM_OurVoiceBesideESpeakNG)->Unit(benchmark::kMillisecond)->Iterations(3);

// The front end and the engine alone, clause by clause with no carrier: what the line road
// adds shows as the difference of the two ratios.
void BM_FrontEndAndEngineBesideESpeakNG(benchmark::State& state) {
    besideESpeakNG(state, [](const std::string& line, tavlen::KokoroEngine& engine) {
        std::size_t samples = 0;
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find_first_of(".,", start);
            while (end != std::string::npos && end + 1 < line.size() && line[end + 1] != ' ')
                end = line.find_first_of(".,", end + 1);
            end = end == std::string::npos ? line.size() : end + 1;
            const tavlen::KokoroTokens tokens =
                tavlen::KokoroUnits::tokens(std::string_view(line).substr(start, end - start), "en", engine.phonemizer());
            samples += engine.synthesize(tokens.ids, kVoice, 1.0f).samples.size();
            start = end + 1;
        }
        return samples;
    });
}
BENCHMARK(BM_FrontEndAndEngineBesideESpeakNG)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
