/*
 * Checks how the marks a synthesizer sets on a line become timed words. The marks say which
 * characters a word covers and at which frame it starts; the line's text, samples and rate
 * complete the picture. Text between marks is shared out among the neighbouring words, start
 * frames divided by the rate give the times, and a search backwards through the samples finds
 * where the last word really ends. The two helpers behind this, the test for word characters and
 * the search for the audible end, are also checked by themselves.
 */
#include "Tavlen/ai/voiceover/AIVoiceWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Words = tavlen::AIVoiceWords;
using Words::Marker;

// A square wave that flips between -0.3 and 0.3 every ten samples. It is never zero, so its whole
// length counts as sound.
std::vector<float> loud(std::size_t n) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = (i / 10) % 2 ? 0.3f : -0.3f;
    return s;
}

// Drops the times, so that the division of the text can be compared alone.
std::vector<std::string> textsOf(const std::vector<tavlen::TimedWord>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text);
    return out;
}

// Punctuation in a gap goes to the word before and the space to the word after: in "Hello, world."
// the marks cover characters 0 to 4 and 7 to 11, which gives "Hello," and " world.".
TEST(AIVoiceWords, EveryCharacterOfTheLineLandsInAWord) {
    struct Case {
        const char* name;
        std::string text;
        // A mark is the first character, the number of characters, the start frame and an optional
        // end frame. Positions count characters and not bytes: in "Wait — now" the word after the
        // dash begins at 7, though the dash takes three bytes.
        std::vector<Marker> marks;
        // A leading space stays with its word, so the texts can be strung together again. The
        // exception is the rest after the last mark, which is trimmed: "she" and " said" become "
        // shesaid".
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"closing punctuation joins the word before", "Hello, world.", {{0, 5, 0, {}}, {7, 5, 12000, {}}},
         {"Hello,", " world."}},
        {"the rest after the last mark is trimmed", "Yes she said", {{0, 3, 0, {}}, {4, 3, 6000, {}}},
         {"Yes", " shesaid"}},
        {"quotes before and after a word", "'Yes' she", {{1, 3, 0, {}}, {6, 3, 6000, {}}}, {"'Yes'", " she"}},
        {"marks out of order, and a repeated mark", "Hello, world.",
         {{7, 5, 12000, {}}, {0, 5, 0, {}}, {7, 5, 12000, {}}}, {"Hello,", " world."}},
        {"a dash mark after a word joins it", "Wait \u2014 now", {{0, 4, 0, {}}, {5, 1, 4000, {}}, {7, 3, 8000, {}}},
         {"Wait \u2014", " now"}},
        {"a dash as the first mark is a word", "\u2014 now", {{0, 1, 0, {}}, {2, 3, 8000, {}}}, {"\u2014", " now"}},
        {"a mark beyond the text is its gap", "Hi there", {{20, 5, 0, {}}}, {"Hi there"}},
        {"a blank first mark gives no entry", "  Hi there", {{0, 2, 0, {}}, {2, 2, 2000, {}}, {5, 5, 6000, {}}},
         {"Hi", " there"}},
        {"a later blank mark joins the word before", "Hi  there", {{0, 2, 0, {}}, {2, 2, 2000, {}}, {4, 5, 6000, {}}},
         {"Hi  ", "there"}},
        {"text before the first mark belongs to it", "So, Hi", {{4, 2, 0, {}}}, {"So, Hi"}},
    };
    // The samples are sound throughout and the same for every case, so the texts alone can make a
    // case fail.
    for (const Case& c : cases)
        EXPECT_EQ(textsOf(Words::words(c.text, c.marks, loud(24000), 24000)), c.expected) << c.name;
}

TEST(AIVoiceWords, TimesComeFromTheFramesAndEndWhereTheSoundStops) {
    {
        SCOPED_TRACE("two words in sound");
        // Neither mark has an end frame, so the first word ends where the second starts, at 12000
        // / 24000 = 0.5 s. The second runs to the last sound, 24000 / 24000 = 1.0 s.
        const std::vector<Marker> marks{{0, 5, 0, {}}, {7, 5, 12000, {}}};
        const auto words = Words::words("Hello, world.", marks, loud(24000), 24000);
        // Stops here on a wrong count, because the lines below index the words.
        ASSERT_EQ(words.size(), 2u);
        EXPECT_DOUBLE_EQ(words[0].start, 0.0);
        EXPECT_DOUBLE_EQ(words[0].end, 0.5);
        EXPECT_DOUBLE_EQ(words[1].start, 0.5);
        EXPECT_DOUBLE_EQ(words[1].end, 1.0);
        EXPECT_FALSE(words[0].confidence);
    }
    {
        SCOPED_TRACE("all silent: 20 ms each");
        const std::vector<Marker> marks{{0, 5, 0, {}}, {7, 5, 12000, {}}};
        // With no sound to end on, a word still gets 20 ms so that it never has zero length: 0 to
        // 0.02 s, and 0.5 to 0.52 s.
        const auto words = Words::words("Hello, world.", marks, std::vector<float>(24000, 0.0f), 24000);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_DOUBLE_EQ(words[0].end, 0.02);
        EXPECT_NEAR(words[1].end, 0.52, 1e-12);
    }
    {
        SCOPED_TRACE("the last word ends at the line's last sound, whatever its mark says");
        // Half a second of sound and then silence up to two seconds. The mark claims an end at
        // frame 40000, about 1.67 s, yet the word ends at 12000 / 24000 = 0.5 s.
        std::vector<float> samples = loud(12000);
        samples.resize(48000, 0.0f);
        const auto words = Words::words("Hello", std::vector<Marker>{{0, 5, 0, 40000}}, samples, 24000);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_DOUBLE_EQ(words[0].end, 0.5);
    }
    {
        SCOPED_TRACE("an end frame before the next word is kept");
        // The end frame 4800 gives 0.2 s, and the pause until the next word at 0.5 s stays a
        // pause.
        const std::vector<Marker> marks{{0, 5, 0, 4800}, {6, 5, 12000, {}}};
        const auto words = Words::words("Hello world", marks, loud(24000), 24000);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_DOUBLE_EQ(words[0].end, 0.2);
    }
}

// A rate of zero or less could not turn frames into seconds, so the answer is empty instead of a
// division by it.
TEST(AIVoiceWords, NoRateOrNoMarksGiveNothing) {
    const std::vector<Marker> marks{{0, 5, 0, {}}};
    EXPECT_TRUE(Words::words("Hello", marks, loud(100), 0).empty());
    EXPECT_TRUE(Words::words("Hello", marks, loud(100), -1).empty());
    EXPECT_TRUE(Words::words("Hello", {}, loud(100), 24000).empty());
}

TEST(AIVoiceWords, WordCharactersAreWhatIsNotPunctuationSymbolOrSpace) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The euro sign and plus are symbols, and the no-break space and line separator are spaces, so
    // none of them counts. One word character among punctuation is enough.
    for (const Case& c : {Case{"", false}, Case{",.!?", false}, Case{" \n\t\r", false}, Case{"\u2014\u2026", false},
                          Case{"\u20AC+", false}, Case{"\u00A0\u2028", false}, Case{"a", true}, Case{"3", true},
                          Case{"\u4F60", true}, Case{"--x--", true}})
        EXPECT_EQ(Words::hasWordCharacter(c.text), c.expected) << c.text;
}

TEST(AIVoiceWords, TheAudibleEndLooksBackWindowByWindow) {
    // The sound ends at sample 12000, the answer expected wherever the search starts in the
    // silence behind it.
    std::vector<float> soundThenSilence = loud(12000);
    soundThenSilence.resize(48000, 0.0f);
    struct Case {
        const char* name;
        std::vector<float> samples;
        // The index to look back from. A value past the end is brought back to the end, as 1000000
        // is to 48000 here.
        std::int64_t before;
        // The index just after the last sound, or 0 when there is none before the given place. A
        // start already in sound comes back unchanged, as 6000 does.
        std::int64_t expected;
    };
    // The last two cases hold the threshold between 0.0029 and 0.0031.
    const std::vector<Case> cases{
        {"silence", std::vector<float>(24000, 0.0f), 24000, 0},
        {"back to the last sound", soundThenSilence, 48000, 12000},
        {"an index past the end is clamped", soundThenSilence, 1000000, 12000},
        {"in sound already", soundThenSilence, 6000, 6000},
        {"a level just below the threshold is silence", std::vector<float>(2400, 0.0029f), 2400, 0},
        {"a level at the threshold is sound", std::vector<float>(2400, 0.0031f), 2400, 2400},
    };
    for (const Case& c : cases) EXPECT_EQ(Words::audibleEnd(c.samples, c.before, 24000), c.expected) << c.name;
}

}  // namespace
