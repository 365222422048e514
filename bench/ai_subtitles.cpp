// links: TavlenAI
// The AI subtitle tools against their floors, in the same run. get_subtitles of 2,000 lines on
// both tracks drawn as one block: the whole answer (boxes, short ids, the look) beside the two
// line measurements per line that the boxes cost at least. And a regular-expression replacement
// over the same 4,000 lines within its time and stack limits, beside ICU's own replaceAll of the
// same pattern without limits. And get_subtitles of a project of 10k to 200k cues beside a bare
// write and read of the same cues as SRT. Counters give the seconds of each and the ratio
// ours / floor.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "bench/SideBySide.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/text/Regex.h"

#include <benchmark/benchmark.h>
#include <unicode/regex.h>

#include <string>
#include <vector>

using namespace tavlen;

namespace {

constexpr int kLines = 2000;

// Lines numbered from 0, two seconds apart, on the original track and the same on the
// translation, each text the line's number followed by `said` (`dicho` in the translation).
TimelineState twoTracks(int lines, const std::string& said, const std::string& dicho) {
    TimelineState state;
    SubtitleDocumentModel original, translation;
    original.cues.reserve(static_cast<std::size_t>(lines));
    translation.cues.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        SubtitleCue a, b;
        a.start = b.start = i * 2.0;
        a.end = b.end = i * 2.0 + 1.8;
        a.text = "Line " + std::to_string(i) + said;
        b.text = "Línea " + std::to_string(i) + dicho;
        original.cues.push_back(std::move(a));
        translation.cues.push_back(std::move(b));
    }
    original.reindex();
    translation.reindex();
    state.subtitle = std::move(original);
    SubtitleCompanion companion;
    companion.translation = std::move(translation);
    state.subtitleCompanion = std::move(companion);
    return state;
}

TimelineState twoTracks() {
    return twoTracks(kLines, ", where the speaker says something rather long about the city",
                     ", donde el orador dice algo bastante largo sobre la ciudad");
}

void BM_GetSubtitlesAgainstTheirMeasurements(benchmark::State& state) {
    const TimelineState timeline = twoTracks();
    const BurnInStyle style = BurnInStyle::defaultStyle();
    const AIToolArguments arguments{mcpkit::JSONValue::object({{"limit", kLines}})};
    bench::SideBySide sides("measure");
    for (auto _ : state) {
        sides.round([&] { benchmark::DoNotOptimize(AISubtitleTools::subtitlesJSON(arguments, timeline, style).encodedString()); },
                    [&] {
                        for (const bool translation : {false, true})
                            for (const SubtitleCue& cue : timeline.subtitleCues(translation)) {
                                benchmark::DoNotOptimize(SubtitleLineBox::measure(cue.text, style, std::nullopt, 1920, 1080));
                                benchmark::DoNotOptimize(
                                    SubtitleLineBox::measure(cue.text + "\n" + cue.text, style, std::nullopt, 1920, 1080));
                            }
                    });
    }
    sides.report(state);
}
BENCHMARK(BM_GetSubtitlesAgainstTheirMeasurements)->Unit(benchmark::kMillisecond)->Iterations(3);

// get_subtitles of a whole project at 10k, 50k and 200k cues on two tracks drawn as one block,
// with the tool's default limit, beside a bare SRT write and read back of the same cues: the
// ratio stays flat when the answer grows with the cues as the file does.
void BM_GetSubtitlesAgainstAFileOfTheSameCues(benchmark::State& state) {
    const TimelineState timeline = twoTracks(static_cast<int>(state.range(0)), ", said at the market", ", dicha en el mercado");
    const BurnInStyle style = BurnInStyle::defaultStyle();
    const AIToolArguments arguments{mcpkit::JSONValue::object({})};
    bench::SideBySide sides("srt_write_read");
    for (auto _ : state) {
        sides.round([&] { benchmark::DoNotOptimize(AISubtitleTools::subtitlesJSON(arguments, timeline, style).encodedString()); },
                    [&] {
                        for (const SubtitleDocumentModel* document :
                             {&*timeline.subtitle, &*timeline.subtitleCompanion->translation}) {
                            const std::string file = SubtitleSerializer::serialize(*document, SubtitleFormat::srt);
                            benchmark::DoNotOptimize(SubtitleParser::parse(file, SubtitleFormat::srt, "big.srt"));
                        }
                    });
    }
    sides.report(state);
    state.counters["cues"] = static_cast<double>(2 * state.range(0));
}
BENCHMARK(BM_GetSubtitlesAgainstAFileOfTheSameCues)
    ->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoundedRegexAgainstICU(benchmark::State& state) {
    const TimelineState timeline = twoTracks();
    const std::vector<SubtitleCue> cues = timeline.allSubtitleCues();
    const char* pattern = "(\\w+), (\\w+)";
    const platform::text::Regex regex(pattern);
    const platform::text::RegexLimits limits{300, 4 * 1024 * 1024, std::nullopt};
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> icuPattern(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parse, status));
    bench::SideBySide sides("icu");
    for (auto _ : state) {
        sides.round(
            [&] {
                for (const SubtitleCue& cue : cues) benchmark::DoNotOptimize(regex.replaceAllTemplate(cue.text, "$2 $1", limits));
            },
            [&] {
                for (const SubtitleCue& cue : cues) {
                    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(cue.text);
                    std::unique_ptr<icu::RegexMatcher> m(icuPattern->matcher(input, status));
                    std::string out;
                    m->replaceAll(icu::UnicodeString::fromUTF8("$2 $1"), status).toUTF8String(out);
                    benchmark::DoNotOptimize(out);
                }
            });
    }
    sides.report(state);
}
BENCHMARK(BM_BoundedRegexAgainstICU)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
