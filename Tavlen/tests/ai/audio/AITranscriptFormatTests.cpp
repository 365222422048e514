/*
 * Feeds hand-built clips to AITranscriptFormat::render and reads the returned JSON back, checking
 * what is listed, in what order, and where the answer is cut. The builders sentence and clip make
 * the input, while object, array and starts unwrap the answer. The tests share no state; each one
 * varies the range, the words flag or the character budget and works out the expected cut from the
 * cost of a sentence.
 */
#include "Tavlen/ai/audio/AITranscriptFormat.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using SpeechTranscript::Sentence;

// The times are stored in the words alone, which split the span evenly: ten words from 1 to 2 last
// 0.1 s each. With no words given, the whole text becomes one word over the full span, so the
// division below is never by zero.
Sentence sentence(const std::string& text, double start, double end, std::vector<std::string> words = {}) {
    Sentence s;
    s.text = text;
    if (words.empty()) words = {text};
    const double step = (end - start) / static_cast<double>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        s.words.push_back({words[i], start + step * static_cast<double>(i), start + step * static_cast<double>(i + 1),
                           0, 0, std::nullopt});
    return s;
}

// Sentence times are not relative to start: the clip "late" starts at 10, and its sentence built
// at 11 is expected at 11. The end is 30 s after the start whatever the sentences hold.
AITranscriptFormat::Clip clip(std::string name, double start, std::vector<Sentence> sentences) {
    AITranscriptFormat::Clip c;
    c.name = std::move(name);
    c.start = start;
    c.end = start + 30;
    c.sentences = std::move(sentences);
    return c;
}

// Both helpers dereference without a check, so the value must already be of that kind. They return
// references into v, so the answer must be kept in a variable while they are in use.
const JSONValue::Object& object(const JSONValue& v) { return *v.objectValue(); }
const JSONValue::Array& array(const JSONValue& v) { return *v.arrayValue(); }

// Flattens all clips into one list in answer order, so a single comparison checks the order of
// clips and of their sentences, as well as which ones were left out.
std::vector<double> starts(const JSONValue& answer) {
    std::vector<double> out;
    for (const auto& c : array(object(answer).at("clips")))
        for (const auto& s : array(object(c).at("sentences"))) out.push_back(*object(s).at("start").doubleValue());
    return out;
}

TEST(AITranscriptFormat, TheBudgetCountsUserPerceivedCharacters) {
    // Each sentence costs its characters + 40; 960 + 40 fills a budget of 1000 exactly.
    struct Case {
        const char* name;
        std::string character;  // one user-perceived character, of however many bytes
    };
    // One character takes 1, 2, 3, 8 and 18 bytes in these cases, yet the expected cut is the
    // same, so neither bytes nor code points can be what is counted.
    for (const Case& c : std::vector<Case>{{"ASCII", "a"},
                                          {"two-byte letter", "\u00e9"},
                                          {"CJK", "\u8bed"},
                                          {"flag of two code points", "\U0001F1E9\U0001F1EA"},
                                          {"family joined by zero-width joiners",
                                           "\U0001F468\u200D\U0001F469\u200D\U0001F467"}}) {
        SCOPED_TRACE(c.name);
        std::string full, small;
        for (int i = 0; i < 960; ++i) full += c.character;
        for (int i = 0; i < 10; ++i) small += c.character;
        // substr works in bytes, so ten times the character's size removes ten whole characters
        // and leaves 950, a cost of 990. The third sentence costs 50 and would fit beside the
        // first; its absence shows that the answer stops at the first sentence that does not fit
        // and does not skip ahead.
        const auto answer = AITranscriptFormat::render(
            {clip("talk", 0, {sentence(small, 1, 2), sentence(full.substr(0, full.size() - 10 * c.character.size()), 3, 4),
                              sentence(small, 5, 6)})},
            "en-US", std::nullopt, std::nullopt, false, 1000);
        // 50 + 990 = 1040 > 1000: the second sentence cuts the answer.
        EXPECT_EQ(starts(answer), (std::vector<double>{1}));
        // The start of the first sentence left out, so that a second call can go on from there.
        EXPECT_EQ(*object(answer).at("next_from").doubleValue(), 3);
        const auto fits = AITranscriptFormat::render({clip("talk", 0, {sentence(small, 1, 2), sentence(small, 3, 4)})},
                                                     "en-US", std::nullopt, std::nullopt, false, 100);
        EXPECT_EQ(starts(fits), (std::vector<double>{1, 3})) << "50 + 50 is within 100";
    }
}

TEST(AITranscriptFormat, WordsCostTheirTextAndAnAllowance) {
    // 60 characters of text and 10 words of 5: 60 + 40 + 10 × 29 = 390; three fit in 1170, not in 1169.
    std::string text(60, 'x');
    std::vector<std::string> words(10, "wordy");
    // Each word costs its 5 characters and 24 more. Two sentences cost 780, and the third brings
    // the sum to exactly 1170, so the budget is inclusive and 1169 lists only two.
    const std::vector<Sentence> three{sentence(text, 1, 2, words), sentence(text, 3, 4, words), sentence(text, 5, 6, words)};
    const auto fits = AITranscriptFormat::render({clip("a", 0, three)}, "en", std::nullopt, std::nullopt, true, 1170);
    EXPECT_EQ(starts(fits).size(), 3u);
    EXPECT_FALSE(object(fits).contains("truncated"));
    const auto cut = AITranscriptFormat::render({clip("a", 0, three)}, "en", std::nullopt, std::nullopt, true, 1169);
    EXPECT_EQ(starts(cut).size(), 2u);
    EXPECT_EQ(*object(cut).at("truncated").stringValue(), "Call transcribe again with from = next_from for the rest.");
    const auto& first = object(array(object(array(object(cut).at("clips"))[0]).at("sentences"))[0]);
    EXPECT_EQ(array(first.at("words")).size(), 10u);
    // Without words a sentence costs 100 and the three cost 300, so nothing is cut and the "words"
    // key is absent.
    const auto plain = AITranscriptFormat::render({clip("a", 0, three)}, "en", std::nullopt, std::nullopt, false, 1170);
    EXPECT_FALSE(object(array(object(array(object(plain).at("clips"))[0]).at("sentences"))[0]).contains("words"));
}

TEST(AITranscriptFormat, FromToOrderAndEmptyAnswers) {
    const auto a = clip("a", 0, {sentence("one", 1, 2), sentence("two", 2.125, 3), sentence("three", 4, 5)});
    const auto b = clip("b", 0, {sentence("other", 3.5, 4.5)});
    const auto late = clip("late", 10, {sentence("late", 11, 12)});
    struct Case {
        const char* name;
        std::optional<double> from, to;
        std::vector<double> expected;
    };
    // 2.125 comes back as 2.13 because starts are rounded to two decimals. Clips are not merged by
    // time: 3.5 of b follows 4 of a. With to at 4, the sentence starting at 4 is left out, but the
    // one from 3.5 to 4.5 stays.
    for (const Case& c : std::vector<Case>{
             {"everything, clips of one start in the given order", std::nullopt, std::nullopt, {1, 2.13, 4, 3.5, 11}},
             {"a sentence ending at from is left out", 2, std::nullopt, {2.13, 4, 3.5, 11}},
             {"to stops each clip separately", std::nullopt, 4, {1, 2.13, 3.5}},
             {"from after to", 5, 4, {}},
             {"from after everything", 20, std::nullopt, {}}}) {
        SCOPED_TRACE(c.name);
        // The latest clip is passed first and expected last, so render sorts by clip start; a and
        // b both start at 0 and must keep their given order.
        const auto answer = AITranscriptFormat::render({late, a, b}, "en-US", c.from, c.to, false, 12000);
        EXPECT_EQ(starts(answer), c.expected);
        EXPECT_EQ(*object(answer).at("note").stringValue(),
                  c.expected.empty() ? "Nothing was said in this range." : AITranscriptFormat::note);
        // An answer that ends because of the range, or is empty, is not a cut one: next_from is
        // for the budget only.
        EXPECT_FALSE(object(answer).contains("next_from"));
    }
    // A clip without sentences is never listed; id and track only when present.
    auto named = clip("named", 0, {sentence("hi", 1, 2)});
    named.id = "ab12";
    named.track = "V1";
    const auto answer = AITranscriptFormat::render({clip("silent", 0, {}), named}, "en-US", std::nullopt, std::nullopt,
                                                   false, 12000);
    // This has to stop the test on failure, as the next line indexes the first clip.
    ASSERT_EQ(array(object(answer).at("clips")).size(), 1u);
    const auto& only = object(array(object(answer).at("clips"))[0]);
    EXPECT_EQ(*only.at("id").stringValue(), "ab12");
    EXPECT_EQ(*only.at("track").stringValue(), "V1");
    const auto file = AITranscriptFormat::render({clip("f", 0, {sentence("hi", 1, 2)})}, "en-US", std::nullopt,
                                                 std::nullopt, false, 12000);
    EXPECT_FALSE(object(array(object(file).at("clips"))[0]).contains("id"));
}

TEST(AITranscriptFormat, ALongFirstSentenceIsAnsweredAlone) {
    // The first sentence costs 3040 against a budget of 1000 and is still listed. Were it left
    // out, next_from would point back at it and a caller following it would never get further. The
    // second start, 7.005, is returned as 7.01, rounded like the listed starts.
    const auto answer = AITranscriptFormat::render(
        {clip("a", 0, {sentence(std::string(3000, 'x'), 1, 2), sentence("next", 7.005, 8)})}, "en-US", std::nullopt,
        std::nullopt, false, 1000);
    EXPECT_EQ(starts(answer), (std::vector<double>{1}));
    EXPECT_EQ(*object(answer).at("next_from").doubleValue(), 7.01);
}

}  // namespace
}  // namespace tavlen
