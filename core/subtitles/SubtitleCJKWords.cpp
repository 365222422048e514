/*
 * Finds word ranges in the Han and kana parts of a text, in UTF-16 units, for scripts that put no
 * spaces between words. The text is split into unbroken runs of such characters, and each run goes
 * to a shared Chinese or Japanese tokenizer. Whatever the tokenizer leaves out is filled in one
 * character at a time, so the ranges cover a run without gaps or overlaps. Other text yields no
 * range.
 */
#include "core/subtitles/SubtitleCJKWords.h"

#include <algorithm>
#include <mutex>

#include "core/subtitles/SubtitleCharacters.h"
#include "platform/text/WordBreak.h"

namespace tavlen::SubtitleCJKWords {

namespace chars = SubtitleCharacters;

namespace {

// One pair of tokenizers for the whole process, behind one lock held for each tokenization.
struct Tokenizers {
    std::mutex lock;
    platform::text::WordTokenizer chinese;
    platform::text::WordTokenizer japanese;

    Tokenizers() {
        chinese.setLanguage(platform::text::WordTokenizer::Language::simplifiedChinese);
        japanese.setLanguage(platform::text::WordTokenizer::Language::japanese);
    }

    static Tokenizers& shared() {
        // Left allocated on purpose, so code that runs during static destruction can still use it.
        static Tokenizers* instance = new Tokenizers();  // never released
        return *instance;
    }
};

bool isKana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }

// End of the character that contains (or starts at) pos, with `offsets` the run's character starts.
std::int64_t characterEnd(const std::vector<std::int64_t>& offsets, std::int64_t pos) {
    // Finds the first start beyond pos: with starts 0, 1, 3, both 1 and 2 give 3. The last offset
    // is the run's end and serves as the limit.
    const auto it = std::upper_bound(offsets.begin(), offsets.end(), pos);
    return it == offsets.end() ? offsets.back() : *it;
}

void tokenizeRun(std::u16string_view run, bool japanese, std::int64_t shift,
                 std::vector<SubtitleTextRange>& out) {
    const auto offsets = chars::characterOffsets(run);
    const auto length = static_cast<std::int64_t>(run.size());
    auto& shared = Tokenizers::shared();
    // Held from setText() until the tokens are read, because the tokenizer keeps the text between
    // the two calls.
    std::lock_guard<std::mutex> guard(shared.lock);
    auto& tokenizer = japanese ? shared.japanese : shared.chinese;
    tokenizer.setText(run);
    std::int64_t cursor = 0;
    // Positions inside the run are relative to it; shift turns them into positions in the whole
    // text.
    auto single = [&] {
        const std::int64_t end = characterEnd(offsets, cursor);
        out.push_back({cursor + shift, end - cursor});
        cursor = end;
    };
    // For a run of 5 with tokens 1-3 and 2-4, the output is 0-1, 1-3, 3-4 and 4-5: the gap becomes
    // a single, the overlapping token loses its covered part, and the tail is filled by the last
    // loop. A token wholly behind the cursor is skipped.
    for (const auto& [a, b] : tokenizer.wordTokens()) {
        while (cursor < a) single();
        if (cursor >= b) continue;
        out.push_back({cursor + shift, b - cursor});
        cursor = b;
    }
    while (cursor < length) single();
}

bool allHanOrKana(std::u16string_view cluster) {
    // One foreign scalar disqualifies the whole character, so a Han character with a variation
    // selector ends a run.
    for (char32_t c : chars::scalars(cluster))
        if (!isHanOrKana(c)) return false;
    return !cluster.empty();
}

}  // namespace

bool isHanOrKana(char32_t c) {
    // The block of CJK punctuation below 0x3040 is left out, so a full stop such as U+3002
    // separates runs.
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F);
}

std::vector<SubtitleTextRange> words(std::u16string_view text) {
    std::vector<SubtitleTextRange> out;
    if (text.empty()) return out;
    bool japanese = false;
    // Decided once for the whole text: a single kana sends even its pure Han runs to the Japanese
    // tokenizer.
    for (char32_t c : chars::scalars(text))
        if (isKana(c)) japanese = true;
    const auto offsets = chars::characterOffsets(text);
    std::size_t i = 0;
    while (i + 1 < offsets.size()) {
        auto cluster = [&](std::size_t k) { return text.substr(offsets[k], offsets[k + 1] - offsets[k]); };
        if (!allHanOrKana(cluster(i))) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j + 1 < offsets.size() && allHanOrKana(cluster(j))) ++j;
        // In "abc漢字、仮" the runs passed on are 3-5 and 6-7; the letters and the comma are stepped
        // over.
        tokenizeRun(text.substr(offsets[i], offsets[j] - offsets[i]), japanese, offsets[i], out);
        i = j;
    }
    return out;
}

// The results count UTF-16 units, not bytes of the string passed in.
std::vector<SubtitleTextRange> words(std::string_view text) { return words(chars::toUtf16(text)); }

std::set<std::int64_t> interior(std::u16string_view text) {
    std::set<std::int64_t> out;
    // Collects the positions strictly inside a word, where a break would split it. A word at 3 of
    // length 2 adds just 4, and a word of length 1 adds nothing.
    for (const auto& w : words(text))
        for (std::int64_t p = w.location + 1; p < w.location + w.length; ++p) out.insert(p);
    return out;
}

std::set<std::int64_t> interior(std::string_view text) { return interior(chars::toUtf16(text)); }

}  // namespace tavlen::SubtitleCJKWords
