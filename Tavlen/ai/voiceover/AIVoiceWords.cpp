/*
 * Turns a synthesizer's word markers and its audio into words with start and end times in seconds.
 * The markers are first sorted by their place in the line, and the text between them is shared out
 * so that punctuation joins a neighbouring word. Each word then ends at the last audible sound
 * before its limit, which is its own end frame or the start of the next word. Places in the line
 * count UTF-16 units, while times are worked out in sample frames.
 */
#include "Tavlen/ai/voiceover/AIVoiceWords.h"

#include "platform/text/CharacterProperties.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavlen::AIVoiceWords {
namespace {

namespace text = platform::text;

// A window whose root mean square is below this counts as silence.
constexpr float kAudibleRMS = 0.003f;
// In seconds; keeps a word with no sound of its own from having zero length.
constexpr double kShortestWord = 0.02;

struct Pending {
    std::string text;
    std::int64_t frame = 0;
    std::optional<std::int64_t> endFrame;
};

bool isSpaceOrNewline(char32_t c) { return text::isWhiteSpace(c); }

// The characters of `gap` before its first white space or new line, and the rest.
std::pair<std::string, std::string> leadOf(const std::string& gap) {
    // The full size doubles as "nothing found yet", since a character's offset is always smaller.
    std::size_t cut = gap.size();
    text::utf8::forEach(gap, [&](char32_t c, std::size_t at, std::size_t, bool) {
        if (cut == gap.size() && isSpaceOrNewline(c)) cut = at;
    });
    return {gap.substr(0, cut), gap.substr(cut)};
}

}  // namespace

bool hasWordCharacter(std::string_view s) {
    bool found = false;
    text::utf8::forEach(s, [&](char32_t c, std::size_t, std::size_t, bool) {
        if (!text::isPunctuationOrSymbol(c) && !isSpaceOrNewline(c)) found = true;
    });
    return found;
}

// Steps back from `before` in windows of 10 ms and returns the end of the first loud one, so the
// result can lie up to a window after the last sound. At 24000 Hz with `before` 1000 and the last
// loud stretch around 700, window 760 to 1000 is silent and 520 to 760 is loud, which gives 760.
// All silence gives 0.
std::int64_t audibleEnd(std::span<const float> samples, std::int64_t before, double sampleRate) {
    const auto n = static_cast<std::int64_t>(samples.size());
    const double rawWindow = sampleRate * 0.01;
    const std::int64_t window =
        std::isfinite(rawWindow) && rawWindow >= 1 ? static_cast<std::int64_t>(std::min(rawWindow, 1e12)) : 1;
    std::int64_t end = std::min(before, n);
    while (end > 0) {
        const std::int64_t from = std::max<std::int64_t>(end - window, 0);
        float sum = 0;
        for (std::int64_t i = from; i < end; ++i) {
            const float x = samples[static_cast<std::size_t>(i)];
            sum += x * x;
        }
        if (std::sqrt(sum / static_cast<float>(end - from)) >= kAudibleRMS) return end;
        end -= window;
    }
    return 0;
}

std::vector<TimedWord> words(std::string_view line, std::span<const Marker> markers, std::span<const float> samples,
                             double sampleRate) {
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || markers.empty()) return {};
    const std::u16string units = text::toUtf16(line);
    const auto n = static_cast<std::int64_t>(units.size());
    // Clamping both ends lets a marker that reaches outside the line yield just the part inside
    // it, or an empty string.
    auto decode = [&](std::int64_t from, std::int64_t to) {
        from = std::clamp<std::int64_t>(from, 0, n);
        to = std::clamp<std::int64_t>(to, 0, n);
        if (to <= from) return std::string();
        return text::toUtf8(std::u16string_view(units).substr(static_cast<std::size_t>(from),
                                                               static_cast<std::size_t>(to - from)));
    };

    std::vector<Marker> sorted(markers.begin(), markers.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Marker& a, const Marker& b) { return a.location < b.location; });
    // The first unit not yet given to a word; a marker that ends at or before it is a duplicate or
    // lies inside covered text and is skipped.
    std::int64_t consumed = 0;
    std::vector<Pending> pending;
    for (const Marker& mark : sorted) {
        const std::int64_t end = mark.location + mark.length;
        if (end <= consumed) continue;
        const std::string marked = decode(mark.location, end);
        // A marker over punctuation alone extends the previous word, together with the gap before
        // it, and starts no word of its own.
        if (!hasWordCharacter(marked) && !pending.empty()) {
            pending.back().text += decode(consumed, end);
            consumed = end;
            continue;
        }
        const std::string gap = mark.location > consumed ? decode(consumed, mark.location) : std::string();
        // In "Hello, world!" with both words marked, the gap ", " splits into "," and " ". The
        // comma joins "Hello", the space leads " world", and the "!" left over is added after the
        // loop.
        auto [lead, rest] = leadOf(gap);
        std::string wordText;
        if (!lead.empty() && !hasWordCharacter(lead) && !pending.empty()) {
            pending.back().text += lead;
            wordText = rest + marked;
        } else {
            wordText = gap + marked;
        }
        pending.push_back({std::move(wordText), mark.frame, mark.endFrame});
        consumed = end;
    }
    if (!pending.empty() && consumed < n) {
        const std::string tail = decode(consumed, n);
        pending.back().text += std::string(text::trimWhiteSpace(tail));
    }

    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t lineEnd = audibleEnd(samples, count, sampleRate);
    std::vector<TimedWord> out;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending& word = pending[i];
        const std::int64_t start = std::clamp<std::int64_t>(word.frame, 0, count);
        const std::int64_t limit = i + 1 < pending.size() ? std::min(count, pending[i + 1].frame) : lineEnd;
        const std::int64_t endFrame = word.endFrame && *word.endFrame < limit ? *word.endFrame : limit;
        // The search may run back past the start when the word is silent, hence the maximum with
        // `start` below. A silent word at 0.5 s then ends at 0.52 s.
        const std::int64_t sound = audibleEnd(samples, std::max(start, endFrame), sampleRate);
        // Blank words are dropped only now, so their frames have still limited the word before
        // them.
        if (text::trimWhiteSpace(word.text).empty()) continue;
        TimedWord timed;
        timed.text = word.text;
        timed.start = static_cast<double>(start) / sampleRate;
        timed.end = std::max(static_cast<double>(std::max(sound, start)) / sampleRate, timed.start + kShortestWord);
        out.push_back(std::move(timed));
    }
    return out;
}

}  // namespace tavlen::AIVoiceWords
