// links: TavlenAI TavlenVoice TavlenKokoro MCPKit
// About two hundred English words read by our on-device voice beside `espeak-ng -w` speaking the
// same text with the eSpeak voice our voice file picks, the two taking turns at going first in
// each round, so a machine that slows down weighs on both alike.
//
// BM_AddVoiceoverBesideESpeakNG is what a user waits for: one add_voiceover call (a line per
// paragraph) through the real orvik-mcp to the real application (offscreen, temporary folders,
// the build's voice pack installed by download_voices), timed from the request to the answer:
// speaking, levelling, the AAC files, reading them back as clips, the timeline edit and the
// answer. The undo after each call is not timed, nor the first call (it loads the engine; its
// time is the counter "first_call_s").
//
// BM_AddVoiceoverSystemVoiceBesideESpeakNG is the same call spoken by the system voice
// "English (America)", eSpeak NG itself at its normal rate and pitch, beside `espeak-ng -v en-us -w`
// of the same text: what is left beyond the reference is the levelling, the AAC files with their
// ceiling check, the read-back and the timeline edit.
//
// BM_SpeakAndWriteBesideESpeakNG is the same work of the voice queue in this process (the line
// road of the speaking service, then the application's line writer: levelling, the file, the word
// times), with "speak_s" and "write_s" saying how the time divides.
//
// Each prints its rounds and the min / median / max of both sides; "ours_over_espeak" is the ratio
// of the medians (goal: at most 2), "median_ratio" the median of the rounds' own ratios.
#include "Tavlen/ai/voiceover/AIOnDeviceVoice.h"
#include "Tavlen/tests/voice/VoiceRoundTrip.h"
#include "Tavlen/voice/speech/KokoroPieceReader.h"
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"
#include "TavlenKokoro/KokoroEngine.h"
#include "bench/ChildTimes.h"
#include "bench/HelperPipe.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using SpeakClock = std::chrono::steady_clock;
constexpr const char* kVoice = "af_heart";
constexpr std::size_t kWords = 200;
constexpr int kRounds = 5;

// The paragraphs in order, one line each, up to the first paragraph end at or past kWords words.
std::vector<std::string> spokenLines(std::size_t& words) {
    std::vector<std::string> lines;
    words = 0;
    const auto& paragraphs = voicetest::spokenParagraphs();
    for (std::size_t i = 0; words < kWords; ++i) {
        const auto& paragraph = paragraphs[i % paragraphs.size()];
        lines.emplace_back(paragraph.text);
        words += voicetest::heardWords(paragraph.words).size();
    }
    return lines;
}

fs::path bundledPack() {
    return fs::path(bench::helperPath()).parent_path() / ".." / "share" / "orvik" / "Kokoro-82M-CoreML";
}

// A fresh temporary folder that goes away with this value.
struct SpeakScratch {
    fs::path folder;
    SpeakScratch() {
        char pattern[] = "/tmp/orvik-voice-speak-bench-XXXXXX";
        if (::mkdtemp(pattern)) folder = pattern;
    }
    ~SpeakScratch() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
};

// `espeak-ng -w` of the lines (joined as one text file), with the voice our voice file picks.
class ESpeakReference {
public:
    ESpeakReference(const voicetest::ESpeakVoice& voice, const std::vector<std::string>& lines, const fs::path& folder)
        : voice_(voice), wav_(folder / "espeak.wav"), input_(folder / "text.txt") {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
        if (FILE* f = std::fopen(input_.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    // The wall seconds, or a negative number when it failed.
    double run() const {
        return bench::runTimed({"espeak-ng", "-v", voice_.name, "-p", std::to_string(voice_.pitch), "-w", wav_.string(),
                                "-f", input_.string()})
            .wall;
    }

private:
    voicetest::ESpeakVoice voice_;
    fs::path wav_;
    fs::path input_;
};

// The rounds of one side.
struct SpeakSpread {
    std::vector<double> seconds;
    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double max() const { return *std::max_element(seconds.begin(), seconds.end()); }
    double median() const { return bench::median(seconds); }
};

// kRounds rounds of `ours` and `reference` taking turns at going first; each returns its seconds
// (negative: it failed, which ends the benchmark). Prints the rounds and sets the counters.
void speakRounds(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& reference) {
    SpeakSpread o, r;
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (oursFirst) {
            a = ours();
            b = reference();
        } else {
            b = reference();
            a = ours();
        }
        oursFirst = !oursFirst;
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "our side failed" : "espeak-ng failed");
            return;
        }
        state.SetIterationTime(a);
        o.seconds.push_back(a);
        r.seconds.push_back(b);
        ratios.push_back(a / b);
        std::printf("  round %zu: ours %.3f s, espeak-ng %.3f s, %.2fx\n", ratios.size(), a, b, ratios.back());
        std::fflush(stdout);
    }
    if (ratios.empty()) return;
    std::printf("  ours      min %.3f  median %.3f  max %.3f s\n", o.min(), o.median(), o.max());
    std::printf("  espeak-ng min %.3f  median %.3f  max %.3f s\n", r.min(), r.median(), r.max());
    std::printf("  ours over espeak-ng: %.2fx (medians), %.2fx (median of the rounds)\n", o.median() / r.median(),
                bench::median(ratios));
    std::fflush(stdout);
    state.counters["ours_s"] = o.median();
    state.counters["ours_min_s"] = o.min();
    state.counters["ours_max_s"] = o.max();
    state.counters["espeak_s"] = r.median();
    state.counters["espeak_min_s"] = r.min();
    state.counters["espeak_max_s"] = r.max();
    state.counters["ours_over_espeak"] = o.median() / r.median();
    state.counters["median_ratio"] = bench::median(ratios);
}

// The decoded text result of a tools/call answer line; null when it is not one or is an error.
JSONValue toolResult(const std::string& answer) {
    try {
        const JSONValue line = JSONValue::decode(answer);
        const JSONValue* result = line["result"];
        const JSONValue* failed = result ? (*result)["isError"] : nullptr;
        if (!result || (failed && failed->boolValue().value_or(true))) return {};
        const JSONValue* content = (*result)["content"];
        if (!content || !content->arrayValue() || content->arrayValue()->empty()) return {};
        const std::string* text = content->arrayValue()->front().stringMember("text");
        return text ? JSONValue::decode(*text) : JSONValue{};
    } catch (const std::exception&) {
        return {};
    }
}

// Installs the voice pack through download_voices and waits for its job; false when it failed.
bool installVoices(bench::HelperPipe& helper) {
    double seconds = 0;
    const JSONValue asked = toolResult(helper.call(
        "add_voiceover",
        JSONValue::object({{"lines", JSONValue::array({JSONValue::object({{"text", "Hello"}})})}, {"download_voices", true}}),
        seconds));
    const std::string* status = asked.stringMember("status");
    if (status && *status == "installed") return true;
    const std::string* job = asked.stringMember("job_id");
    if (!status || *status != "downloading" || !job) return false;
    for (int look = 0; look < 20; ++look) {
        const JSONValue state = toolResult(
            helper.call("get_job", JSONValue::object({{"job_id", *job}, {"wait_seconds", 30}}), seconds));
        const std::string* now = state.stringMember("status");
        if (!now) return false;
        if (*now != "running" && *now != "queued") return *now == "done";
    }
    return false;
}

// One add_voiceover call of every spoken line with `voice`, and its undo, timed over the rounds
// beside `espeak-ng -w` of the same lines with `reference`.
void speakBesideESpeakNG(benchmark::State& state, bench::BenchApp& app, bench::HelperPipe& helper, const char* voice,
                         const voicetest::ESpeakVoice& reference) {
    double seconds = 0;
    std::size_t words = 0;
    const std::vector<std::string> lines = spokenLines(words);
    JSONValue::Array given;
    for (const std::string& text : lines) given.emplace_back(JSONValue::object({{"text", text}}));
    const JSONValue arguments = JSONValue::object({{"lines", JSONValue(given)}, {"voice", voice}});
    // One call and its undo: the seconds of the call, negative when it did not place every line.
    const auto speakAll = [&] {
        const JSONValue answer = toolResult(helper.call("add_voiceover", arguments, seconds));
        const JSONValue* added = answer["added"];
        const bool whole = added && added->arrayValue() && added->arrayValue()->size() == lines.size();
        const double took = seconds;
        helper.call("undo", JSONValue::object({}), seconds);
        return whole ? took : -1.0;
    };
    const double first = speakAll();
    if (first < 0) return state.SkipWithError("add_voiceover did not place every line");

    const ESpeakReference espeak(reference, lines, app.folder());
    speakRounds(state, speakAll, [&] { return espeak.run(); });
    state.counters["first_call_s"] = first;
    state.counters["words"] = static_cast<double>(words);
    state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_AddVoiceoverBesideESpeakNG(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path pack = bundledPack();
    if (!fs::exists(pack / "manifest.json")) return state.SkipWithError("the build laid out no voice pack");
    const auto espeak = voicetest::espeakVoiceOf(pack / "voices" / (std::string(kVoice) + ".json"));
    if (!espeak) return state.SkipWithError("the voice file names no eSpeak voice");

    bench::BenchApp app("orvik-voice-speak-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    if (!app.launch({"TAVLEN_VOICES_DIR=" + app.folder() + "/voices/Kokoro-82M-CoreML"}))
        return state.SkipWithError("orvik did not open its bridge socket");
    bench::HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    if (toolResult(helper.call("new_project", JSONValue::object({{"name", "Words"}}), seconds)).isNull())
        return state.SkipWithError("new_project failed");
    if (!installVoices(helper)) return state.SkipWithError("download_voices did not install the voice pack");

    speakBesideESpeakNG(state, app, helper, kVoice, *espeak);
}
BENCHMARK(BM_AddVoiceoverBesideESpeakNG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

// The same add_voiceover call spoken by the system voice "English (America)" (eSpeak NG's
// gmw/en-US at its normal rate and pitch) beside `espeak-ng -v en-us -w` of the same text.
void BM_AddVoiceoverSystemVoiceBesideESpeakNG(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    bench::BenchApp app("orvik-voice-system-bench");
    if (app.folder().empty()) return state.SkipWithError("mkdtemp failed");
    if (!app.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    bench::HelperPipe helper(app.socket());
    double seconds = 0;
    helper.call("open_folder", JSONValue::object({{"path", app.media()}}), seconds);
    if (toolResult(helper.call("new_project", JSONValue::object({{"name", "Words"}}), seconds)).isNull())
        return state.SkipWithError("new_project failed");

    speakBesideESpeakNG(state, app, helper, "English (America)", voicetest::ESpeakVoice{"en-us", 50});
}
BENCHMARK(BM_AddVoiceoverSystemVoiceBesideESpeakNG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

void BM_SpeakAndWriteBesideESpeakNG(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);  // the encoder's closing figures, once a line
    const fs::path pack = bundledPack();
    if (!fs::exists(pack / "manifest.json")) return state.SkipWithError("the build laid out no voice pack");
    const auto espeak = voicetest::espeakVoiceOf(pack / "voices" / (std::string(kVoice) + ".json"));
    if (!espeak) return state.SkipWithError("the voice file names no eSpeak voice");
    std::unique_ptr<tavlen::KokoroEngine> engine;
    try {
        engine = tavlen::KokoroEngine::load(pack, tavlen::KokoroComputeUnits::all);
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    const SpeakScratch scratch;
    if (scratch.folder.empty()) return state.SkipWithError("no temporary folder");
    std::size_t words = 0;
    const std::vector<std::string> lines = spokenLines(words);
    const auto writeLine = tavlen::AIOnDeviceVoice::lineWriter();
    std::vector<double> speaking, writing;
    double audio = 0;
    const auto speakAll = [&] {
        double speak = 0, write = 0;
        audio = 0;
        try {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto t0 = SpeakClock::now();
                tavlen::KokoroEngineSpeaker speaker(*engine);
                auto [samples, markers] = tavlen::KokoroVoiceSpeech::synthesizeLine(lines[i], "en", kVoice, speaker, 1.0);
                const auto t1 = SpeakClock::now();
                const auto output = writeLine(lines[i], samples, markers, scratch.folder / ("line" + std::to_string(i) + ".m4a"));
                const auto t2 = SpeakClock::now();
                speak += std::chrono::duration<double>(t1 - t0).count();
                write += std::chrono::duration<double>(t2 - t1).count();
                audio += output.duration;
            }
        } catch (const std::exception&) {
            return -1.0;
        }
        speaking.push_back(speak);
        writing.push_back(write);
        return speak + write;
    };
    const ESpeakReference reference(*espeak, lines, scratch.folder);
    speakRounds(state, speakAll, [&] { return reference.run(); });
    if (speaking.empty()) return;
    state.counters["speak_s"] = bench::median(speaking);
    state.counters["write_s"] = bench::median(writing);
    state.counters["ours_audio_s"] = audio;
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_SpeakAndWriteBesideESpeakNG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);

}  // namespace

BENCHMARK_MAIN();
