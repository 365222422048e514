// Cutting a batch's audio back into its parts: the quiet-run cut over made-up audio (1 kHz, so
// a 10 ms window is ten samples and times read as sample indices), and the mapping of
// recognised words onto the batch text with its refusals.
#include "Tavlen/cloud/voice/PellamVoiceSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {
namespace {

using Part = PellamVoiceBatch::Part;
using Span = std::pair<double, double>;  // seconds

constexpr double kRate = 1000;
// The exact wording is compared in boundaries(), so a reworded refusal in the splitter fails each
// refused case until this text is changed with it.
const char* const kProblem =
    "Orvik could not align the cloned speech with the lines. The complete audio and line mapping were kept; "
    "resume this voiceover from its recovery_file without generating it again.";

// `seconds` of a loud tone (amplitude 0.1) with the given stretches set to `quiet` instead.
std::vector<float> audio(double seconds, const std::vector<Span>& silences = {}, float quiet = 0) {
    // Rounded, not truncated: a product such as 1.505 * 1000 may land just below the whole number,
    // and truncation would then move an edge by one sample.
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * kRate)));
    // The tone advances 0.7 radians a sample, a period of about nine samples, so a ten-sample
    // window holds more than one full cycle and cannot look quiet by falling on a zero crossing.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * static_cast<float>(std::sin(static_cast<double>(i) * 0.7));
    // Each stretch is half open, so {1.5, 1.7} overwrites samples 1500 to 1699, and one that runs
    // past the audio stops at its end. The samples are set to a constant, not scaled, which gives
    // the threshold cases an exact level.
    for (const auto& [from, to] : silences)
        for (auto i = static_cast<std::size_t>(std::lround(from * kRate));
             i < static_cast<std::size_t>(std::lround(to * kRate)) && i < samples.size(); ++i)
            samples[i] = quiet;
    return samples;
}

// The rule under test: take the longest run of quiet windows inside the gap, clipped to the gap
// and to the audio, and cut in its middle; with no such run, cut in the middle of the gap itself.
TEST(PellamVoiceSplitCut, FallsInTheMiddleOfTheLongestQuietRun) {
    struct Case {
        const char* name;
        std::vector<Span> silences;
        float quiet;
        double from, to, expected;
    };
    // Each silent case is built so that its answer differs from the gap's middle. With the gap 1.0
    // to 2.5 a found silence gives 1.6 and a missed one 1.75, which is how the 0.0029 and 0.0031
    // rows bracket the threshold. For the silence off the grid, the wholly quiet windows run from
    // 1510 to 1700, whose middle is 1605.
    const std::vector<Case> cases{
        {"a 200 ms silence off the gap's middle", {{1.5, 1.7}}, 0, 1.0, 2.5, 1.6},
        {"no quiet window", {}, 0, 1.0, 2.0, 1.5},
        {"a gap shorter than one window", {}, 0, 1.0, 1.005, 1.0025},
        {"a gap within one sample, even in silence", {{0.5, 1.5}}, 0, 1.0001, 1.0004, 1.00025},
        {"a gap that ends before it starts", {{0.5, 1.5}}, 0, 1.2, 1.1, 1.15},
        {"two equally long silences: the earlier", {{1.2, 1.3}, {1.6, 1.7}}, 0, 1.0, 2.0, 1.25},
        {"a longer later silence", {{1.2, 1.3}, {1.5, 1.7}}, 0, 1.0, 2.0, 1.6},
        {"a run still open at the gap's end stops there", {{1.8, 3.0}}, 0, 1.0, 2.0, 1.9},
        {"a run open at the gap's start begins there", {{0.0, 1.3}}, 0, 1.0, 2.0, 1.15},
        // Windows count from the gap's first sample: 1500..1509 is half loud, 1700..1709 too.
        {"a silence off the window grid", {{1.505, 1.705}}, 0, 1.0, 2.5, 1.605},
        {"just under the threshold is quiet", {{1.5, 1.7}}, 0.0029f, 1.0, 2.5, 1.6},
        {"just over the threshold is loud", {{1.5, 1.7}}, 0.0031f, 1.0, 2.5, 1.75},
        {"a gap reaching past the audio stops at its end", {{2.6, 3.0}}, 0, 2.0, 4.0, 2.8},
        {"a gap wholly past the audio", {}, 0, 3.5, 4.5, 4.0},
    };
    for (const Case& c : cases) {
        const std::vector<float> samples = audio(3.0, c.silences, c.quiet);
        // The tolerance is far below one sample (1 ms), so an answer wrong by a single sample
        // fails.
        EXPECT_NEAR(PellamVoiceSplit::cutTime(samples, c.from, c.to, kRate), c.expected, 1e-9) << c.name;
    }
}

// An unusable rate or gap must still give an answer without an exception. The last check has ten
// samples at 100 kHz, where a 10 ms window would be 1000 samples: the whole 0.1 ms counts as one
// quiet run with its middle at 0.05 ms, not at the gap's 0.5 s.
TEST(PellamVoiceSplitCut, NumbersOutsideTheirRangeGiveTheMiddle) {
    // The silence lies off the gap's middle on purpose: a search that ran in spite of the bad rate
    // would answer 1.3 and not 1.5.
    const std::vector<float> samples = audio(3.0, {{1.2, 1.4}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PellamVoiceSplit::cutTime(samples, 1.0, 2.0, 0), 1.5);
    EXPECT_EQ(PellamVoiceSplit::cutTime(samples, 1.0, 2.0, -kRate), 1.5);
    EXPECT_EQ(PellamVoiceSplit::cutTime(samples, 1.0, 2.0, inf), 1.5);
    // A comparison with NaN is never equal, so this needs isnan where the other checks use
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(PellamVoiceSplit::cutTime(samples, nan, 2.0, kRate)));
    // The middle of 1 and infinity is infinity, so the bad bound shows in the result and is not
    // replaced by a finite guess.
    EXPECT_EQ(PellamVoiceSplit::cutTime(samples, 1.0, inf, kRate), inf);
    // The overload with a pointer and a count accepts null together with a count of zero and falls
    // back to the middle.
    EXPECT_EQ(PellamVoiceSplit::cutTime(nullptr, 0, 1.0, 2.0, kRate), 1.5);
    // A window wider than the whole audio covers it once.
    EXPECT_NEAR(PellamVoiceSplit::cutTime(std::vector<float>(10, 0.0f), 0.0, 1.0, 100000), 5e-5, 1e-12);
}

// A recognised word in short form, with its times in seconds; timed() turns it into the type the
// splitter takes.
struct Word {
    const char* text;
    double start, end;
};

std::vector<TimedWord> timed(const std::vector<Word>& words) {
    std::vector<TimedWord> out;
    // The fourth value is the same for each word, so no outcome in these tables can depend on it.
    for (const Word& w : words) out.push_back({w.text, w.start, w.end, 0.5});
    return out;
}

// Line numbers start at 3, so they never equal the index in the list. A splitter that confused the
// two would return parts that fail the comparison in boundaries().
std::vector<Part> partsOf(const std::vector<std::string>& texts) {
    std::vector<Part> parts;
    for (std::size_t i = 0; i < texts.size(); ++i) parts.push_back({static_cast<std::int64_t>(i) + 3, texts[i]});
    return parts;
}

// The slices' boundaries, or nothing when the split was refused with its own text.
std::optional<std::vector<double>> boundaries(const std::vector<std::string>& texts, const std::vector<Word>& words,
                                              const std::vector<float>& samples) {
    // N slices come back as N + 1 numbers, each slice's start and then the last end: two parts cut
    // at 1.6 in three seconds give {0, 1.6, 3}. Only the splitter's own Problem counts as a
    // refusal; another exception passes through and fails the test.
    try {
        const std::vector<Part> parts = partsOf(texts);
        const auto slices = PellamVoiceSplit::slices(parts, timed(words), samples, kRate);
        std::vector<double> cuts;
        // EXPECT and not ASSERT, because GoogleTest's fatal checks can only be used in functions
        // that return void.
        EXPECT_EQ(slices.size(), parts.size());
        for (std::size_t k = 0; k < slices.size(); ++k) {
            EXPECT_EQ(slices[k].part, parts[k]);
            // Neighbours must share their boundary exactly, so that no audio is lost or repeated
            // between them. This is also why the starts alone describe the cuts.
            if (k > 0) {
                EXPECT_EQ(slices[k].start, slices[k - 1].end);
            }
            cuts.push_back(slices[k].start);
        }
        if (!slices.empty()) cuts.push_back(slices.back().end);
        return cuts;
    } catch (const PellamVoiceSplit::Problem& e) {
        EXPECT_STREQ(e.what(), kProblem);
        return std::nullopt;
    }
}

using Cuts = std::optional<std::vector<double>>;
const Cuts kRefused = std::nullopt;

// Words are first matched to the batch text, then each pair of neighbouring parts is cut between
// the last word of one and the first word of the next. The expected lists show both steps; a case
// that fails either step expects kRefused.
TEST(PellamVoiceSplitSlices, MapWordsOntoThePartsAndCutInTheirGaps) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        std::vector<Word> words;
        std::vector<Span> silences;
        Cuts expected;
    };
    // Lower case, a leading space and missing punctuation must not stop these words from matching
    // "Alpha, gamma." and "Beta!". The gap between the parts is 1.0 to 2.5, hence 1.6 with the
    // silence and 1.75 without it.
    const std::vector<Word> both{{"alpha", 0.2, 0.6}, {" gamma", 0.7, 1.0}, {" beta", 2.5, 2.9}};
    // Some rows traced: words ending at 0.6 and starting at 2.5 give (0.6 + 2.5) / 2 = 1.55. The
    // punctuation row has the gaps 0.6 to 1.0 and 1.2 to 2.5, hence 0.8 and 1.85. In the row about
    // the previous cut, the first cut would be 1.05 while the second gap starts at 0.4, so the
    // slices would run backwards.
    const std::vector<Case> cases{
        {"one part without any word", {"Alpha gamma."}, {}, {}, Cuts{{0, 3}}},
        {"the cut falls in the gap's silence", {"Alpha, gamma.", "Beta!"}, both, {{1.5, 1.7}}, Cuts{{0, 1.6, 3}}},
        {"a loud gap is cut in its middle", {"Alpha, gamma.", "Beta!"}, both, {}, Cuts{{0, 1.75, 3}}},
        {"a few letters misheard still pass",
         {"Alpha gamma", "Beta"},
         {{"alfa", 0.2, 0.6}, {"gama", 0.7, 1.0}, {"beta", 2.5, 2.9}},
         {},
         Cuts{{0, 1.75, 3}}},
        {"half a part unheard is refused",
         {"Alpha gamma delta epsilon", "Beta"},
         {{"alpha", 0.2, 0.6}, {"gamma", 0.7, 1.0}, {"beta", 2.5, 2.9}},
         {},
         kRefused},
        {"no word maps onto the text", {"Alpha", "Beta"}, {{"xyz", 0.2, 0.6}, {"qqq", 2.5, 2.9}}, {}, kRefused},
        {"no words at all", {"Alpha", "Beta"}, {}, {}, kRefused},
        {"a part without a mapped word", {"Alpha", "Beta"}, {{"alpha", 0.2, 0.6}}, {}, kRefused},
        {"a word starting at the audio's end is ignored", {"Alpha", "Beta"},
         {{"alpha", 0.2, 0.6}, {"beta", 3.0, 3.2}}, {}, kRefused},
        {"a word ending at its start is ignored", {"Alpha", "Beta"}, {{"alpha", 0.2, 0.6}, {"beta", 2.5, 2.5}}, {},
         kRefused},
        {"a word before the audio is ignored", {"Alpha", "Beta"}, {{"alpha", 0.2, 0.6}, {"beta", -0.1, 2.5}}, {},
         kRefused},
        {"ignored words around kept ones change nothing", {"Alpha", "Beta"},
         {{"beta", -0.1, 0.1}, {"alpha", 0.2, 0.6}, {"alpha", 1.2, 1.1}, {"beta", 2.5, 2.9}, {"alpha", 3.1, 3.3}},
         {},
         Cuts{{0, 1.55, 3}}},
        {"the last part's word running past the end is cut to it", {"Alpha", "Beta"},
         {{"alpha", 0.2, 0.6}, {"beta", 2.5, 9.0}}, {}, Cuts{{0, 1.55, 3}}},
        {"overlapping neighbours are refused", {"Alpha", "Beta"}, {{"alpha", 0.2, 1.6}, {"beta", 1.5, 1.9}}, {},
         kRefused},
        {"neighbours touching at one moment are cut there", {"Alpha", "Beta"},
         {{"alpha", 0.2, 1.5}, {"beta", 1.5, 1.9}}, {}, Cuts{{0, 1.5, 3}}},
        {"a gap not after the previous cut is refused", {"Alpha", "Beta gamma", "Delta"},
         {{"alpha", 0.2, 0.6}, {"beta", 1.5, 1.9}, {"gamma", 0.3, 0.4}, {"delta", 2.5, 2.9}}, {}, kRefused},
        {"a part of punctuation only passes with its word", {"Alpha", "?!", "Beta"},
         // Heard text and batch text are equal, so the words keep their places unchanged.
         {{"Alpha", 0.2, 0.6}, {"\n", 0.7, 0.8}, {"?!", 1.0, 1.2}, {"\n", 1.3, 1.4}, {"Beta", 2.5, 2.9}},
         {},
         Cuts{{0, 0.8, 1.85, 3}}},
        // Offsets count UTF-16 units: the emoji is two of them, the umlauts one each.
        {"parts after wide characters", {"Grüße 😀 aus Berlin", "bis bald"},
         {{"Grüße", 0.1, 0.5}, {"aus", 0.6, 0.8}, {"Berlin", 0.9, 1.3}, {"bis", 2.0, 2.2}, {"bald", 2.3, 2.6}},
         {{1.4, 1.6}},
         Cuts{{0, 1.5, 3}}},
        {"traditional and simplified Chinese are not folded", {"漢字", "你好"},
         {{"汉字", 0.2, 0.6}, {"你好", 2.0, 2.4}}, {}, kRefused},
    };
    for (const Case& c : cases) {
        const Cuts got = boundaries(c.parts, c.words, audio(3.0, c.silences));
        // Fatal, since the lines below dereference both optionals and index both lists; the size
        // check that follows guards the loop in the same way.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        ASSERT_EQ(got->size(), c.expected->size()) << c.name;
        for (std::size_t k = 0; k < got->size(); ++k) EXPECT_NEAR((*got)[k], (*c.expected)[k], 1e-9) << c.name;
    }
}

// These inputs are refused before any question of words arises: the words given here would split
// cleanly with good audio and a good rate. Only the exception's type is checked, not its text.
TEST(PellamVoiceSplitSlices, RefusesAudioOrPartsItCannotSplit) {
    const std::vector<Part> parts = partsOf({"Alpha", "Beta"});
    const std::vector<TimedWord> words = timed({{"alpha", 0.2, 0.6}, {"beta", 2.5, 2.9}});
    const std::vector<float> samples = audio(3.0);
    // Each call is wrapped in a function so that it runs inside EXPECT_THROW and not while the
    // table is being built. The single-part row matters because one part needs no words at all,
    // yet still needs samples.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"rate 0", [&] { PellamVoiceSplit::slices(parts, words, samples, 0); }},
        {"negative rate", [&] { PellamVoiceSplit::slices(parts, words, samples, -8000); }},
        {"rate not a number",
         [&] { PellamVoiceSplit::slices(parts, words, samples, std::numeric_limits<double>::quiet_NaN()); }},
        {"infinite rate",
         [&] { PellamVoiceSplit::slices(parts, words, samples, std::numeric_limits<double>::infinity()); }},
        {"no samples", [&] { PellamVoiceSplit::slices(parts, words, {}, kRate); }},
        {"one part but no samples", [&] { PellamVoiceSplit::slices(partsOf({"Alpha"}), {}, {}, kRate); }},
        {"no parts", [&] { PellamVoiceSplit::slices({}, words, samples, kRate); }},
    };
    for (const auto& [name, call] : cases) EXPECT_THROW(call(), PellamVoiceSplit::Problem) << name;
}

}  // namespace
}  // namespace tavlen
