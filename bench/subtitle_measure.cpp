// links: TavlenMedia
// Wrapping and measuring 10,000 subtitle cues with our line measurement, beside libass laying
// out (rendering) the same cues from the prewrapped subtitle file the burn-in writes, in the
// same run; and the subtitle font catalogue's scan of the installed fonts beside `fc-list` of the
// same fonts. Counters give the milliseconds of each and the ratio ours / reference.
#include <benchmark/benchmark.h>

#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"

#include <ass/ass.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tavlen;

namespace {

constexpr int kCues = 10000;

// cues() picks a list by cue number modulo 5, and treats lists 2 and 3 as scripts written without
// spaces. Reordering the lists means changing that test too.
const std::vector<std::vector<std::string>>& words() {
    static const std::vector<std::vector<std::string>> w = {
        {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while", "band", "plays", "on", "river",
         "morning", "light", "city", "station", "window", "garden", "coffee", "friends", "tonight"},
        {"café", "naïve", "façade", "crème", "brûlée", "São", "Paulo", "Zürich", "Kraków", "Ångström", "jalapeño",
         "Dvořák", "Łódź", "déjà", "vu", "über", "Straße"},
        {"今天天气很好", "我们一起去公园", "晚上看电影", "这是一个测试", "字幕的宽度", "谢谢大家", "，", "。"},
        {"今日はいい天気ですね", "駅で友達を待っています", "カタカナとひらがな", "ありがとうございます", "、"},
        {"Hello", "世界", "OK", "我们走吧", "iPhone", "发布会", "Orvik", "字幕", "test", "東京", "Tokyo"}};
    return w;
}

// One style serves both sides: our measurement reads it directly, and libass gets it through the
// document written from it.
struct Cues {
    std::vector<std::string> texts;
    BurnInStyle style = BurnInStyle::defaultStyle();
};

const Cues& cues() {
    static const Cues c = [] {
        Cues out;
        // The fixed seed repeats the same texts on every run with the same standard library, so
        // timings can be compared between runs.
        std::mt19937 rng(10000);
        for (int i = 0; i < kCues; ++i) {
            const auto& list = words()[static_cast<std::size_t>(i % 5)];
            // Cue 7 has 7 % 5 = 2 and is joined without spaces; cue 9 takes the mixed list 4 and
            // keeps them.
            const bool joined = i % 5 == 2 || i % 5 == 3;
            // Both bounds are inclusive: 3 to 14 pieces per cue.
            const std::size_t count = std::uniform_int_distribution<std::size_t>(3, 14)(rng);
            std::string text;
            for (std::size_t k = 0; k < count; ++k) {
                if (!text.empty() && !joined) text += ' ';
                text += list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
            }
            out.texts.push_back(std::move(text));
        }
        // Set on the shared style, so it narrows the lines for our measurement and for the
        // prewrapped document alike.
        out.style.marginHorizontal = 240;
        return out;
    }();
    return c;
}

// One event a second, prewrapped as the burn-in writes them.
const std::string& assDocument() {
    static const std::string doc = [] {
        std::vector<SubtitleCue> list;
        for (int i = 0; i < kCues; ++i) {
            SubtitleCue cue;
            cue.index = i + 1;
            cue.start = i;
            // Ending before the next second keeps cues from overlapping, so a frame taken at i +
            // 0.5 s shows cue i alone.
            cue.end = i + 0.9;
            cue.text = cues().texts[static_cast<std::size_t>(i)];
            list.push_back(std::move(cue));
        }
        // Must match the 1920 by 1080 frame used in wrapAndMeasure (1920 / 1080 = 16 / 9), or the
        // line breaks would be computed for another picture shape.
        const double aspect = 16.0 / 9.0;
        const auto blocks = SubtitlePrewrap::blocks({SubtitleRenderBlock(list)}, cues().style, aspect);
        return cues().style.assDocument(blocks, aspect, "Bench", nullptr, true);
    }();
    return doc;
}

double secondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each iteration makes two passes over the same cues, first our measurement and then a libass
// render per cue. Loading the document and setting up fonts happen before the loop and are not
// timed.
void wrapAndMeasure(benchmark::State& state) {
    const Cues& c = cues();
    // A mutable copy, because ass_read_memory takes a non-const buffer.
    std::string doc = assDocument();
    ASS_Library* library = ass_library_init();
    // The empty callback replaces the default one, which would print libass messages among the
    // benchmark results.
    ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
    ASS_Renderer* renderer = ass_renderer_init(library);
    ass_set_frame_size(renderer, 1920, 1080);
    // Font lookup has to be configured before the first frame is rendered. No default font or
    // family is named, so the system font provider chosen by libass finds them.
    ass_set_fonts(renderer, nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    ASS_Track* track = ass_read_memory(library, doc.data(), doc.size(), nullptr);
    // The render loop expects one event per cue, so a document read only in part would make the
    // libass time too small.
    if (!track || track->n_events != kCues) {
        state.SkipWithError("libass did not read the document");
        return;
    }
    double ours = 0, theirs = 0;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        for (const std::string& text : c.texts) {
            const auto box = SubtitleLineBox::measure(text, c.style, std::nullopt, 1920, 1080);
            // A text without a box adds no lines but still counts in the time.
            if (box) lines += static_cast<std::size_t>(box->lineCount);
            benchmark::DoNotOptimize(box);
        }
        const auto b = std::chrono::steady_clock::now();
        for (int i = 0; i < kCues; ++i) {
            int changed = 0;
            // The time is in milliseconds: cue 3 runs from 3.0 to 3.9 s and is rendered at 3500,
            // in the middle of its display. The image list belongs to the renderer, so it is not
            // freed here.
            ASS_Image* image = ass_render_frame(renderer, track, static_cast<long long>(i) * 1000 + 500, &changed);
            benchmark::DoNotOptimize(image);
        }
        const auto e = std::chrono::steady_clock::now();
        // Only our pass becomes the benchmark's reported time; the libass pass shows up in the
        // counters alone.
        state.SetIterationTime(secondsOf(b - a));
        ours += secondsOf(b - a);
        theirs += secondsOf(e - b);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["libass_ms"] = theirs / n * 1000;
    // Both totals cover the same iterations, so the count cancels out and needs no division.
    state.counters["ours/libass"] = ours / theirs;
    // The sum grows with every iteration, so dividing by n gives the lines of one pass over the
    // cues.
    state.counters["lines"] = static_cast<double>(lines) / n;
    // The track and the renderer were made from the library, so they are released before it.
    ass_free_track(track);
    ass_renderer_done(renderer);
    ass_library_done(library);
}

// `fc-list : family file`, its output thrown away; the seconds it took, or -1.
double fcList() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output; this process keeps its own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawnp wants non-const pointers although it does not change the strings. The array
    // must end with a null pointer.
    char* argv[] = {const_cast<char*>("fc-list"), const_cast<char*>(":"), const_cast<char*>("family"),
                    const_cast<char*>("file"), nullptr};
    // The clock starts before the spawn, so process start-up is part of the reference time.
    const auto a = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "fc-list", &actions, nullptr, argv, environ);
    // Released before the result is checked, so the failure path frees it as well.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // Waiting marks the end of the measured run and also reaps the child.
    waitpid(pid, &status, 0);
    const auto b = std::chrono::steady_clock::now();
    // A child killed by a signal or ending with a non-zero code gives -1, which fontCatalogScan
    // treats as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secondsOf(b - a) : -1;
}

void fontCatalogScan(benchmark::State& state) {
    double ours = 0, theirs = 0;
    std::size_t fonts = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        const auto found = FontCatalogStore::scanFontFolders();
        const auto b = std::chrono::steady_clock::now();
        const double reference = fcList();
        if (reference < 0) {
            state.SkipWithError("fc-list failed");
            return;
        }
        // Replaced on each iteration, not summed, so the counter below is not divided by n.
        fonts = found.size();
        state.SetIterationTime(secondsOf(b - a));
        ours += secondsOf(b - a);
        theirs += reference;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["fc-list_ms"] = theirs / n * 1000;
    state.counters["ours/fc-list"] = ours / theirs;
    state.counters["families"] = static_cast<double>(fonts);
}

}  // namespace

// UseManualTime makes the library take the values passed to SetIterationTime; without it the
// libass pass would be counted too.
BENCHMARK(wrapAndMeasure)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fontCatalogScan)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
