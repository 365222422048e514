/*
 * Works out where a batch's audio is cut so that each part gets its own stretch. slices() drops
 * words with unusable times, has the rest realigned onto the batch's own text, and reads from that
 * the time span in which each part was spoken. Between neighbouring spans cutTime() picks a
 * moment, and these cuts, with 0 in front and the duration behind, become the slices. A part that
 * was not heard well enough, or spans out of order, end in Problem before anything is returned.
 * Slice also converts itself to JSON and back.
 */
#include "Tavlen/cloud/voice/PellamVoiceSplit.h"

#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "core/subtitles/SubtitleCharacters.h"
#include "core/subtitles/SubtitleCueWords.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Below this share of a part's letters and digits heard, the part was not really spoken.
constexpr double kHeardShare = 0.65;
// A 10 ms window under this loudness (root mean square) counts as quiet.
constexpr float kQuietLoudness = 0.003f;

// A recognised word inside the audio, placed in the heard text (offsets in UTF-16 units).
struct HeardWord {
    std::string text;
    std::int64_t location = 0;
    std::int64_t length = 0;
    double start = 0;
    double end = 0;
};

// Counts code points, not bytes, and steps over an invalid sequence without counting it.
// Punctuation and spaces do not count, so they cannot raise the number a part has to reach in
// slices().
std::int64_t letterCount(const std::string& text) {
    std::int64_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const platform::text::utf8::Decoded d = platform::text::utf8::decode(text, at);
        if (d.valid && SubtitleCharacters::isLetterOrNumber(d.scalar)) ++count;
        at += d.length;
    }
    return count;
}

}  // namespace

// Every refusal carries this one message, so a caller cannot tell from it which check failed.
PellamVoiceSplit::Problem::Problem()
    : std::runtime_error(
          "Orvik could not align the cloned speech with the lines. The complete audio and line mapping were kept; "
          "resume this voiceover from its recovery_file without generating it again.") {}

std::vector<PellamVoiceSplit::Slice> PellamVoiceSplit::slices(const std::vector<PellamVoiceBatch::Part>& parts,
                                                              const std::vector<TimedWord>& words,
                                                              const std::vector<float>& samples, double sampleRate) {
    // A rate that is not finite would make every time 0 or undefined.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || samples.empty() || parts.empty()) throw Problem();
    const double duration = static_cast<double>(samples.size()) / sampleRate;
    // A lone part takes the whole audio; the words are not looked at, so it passes even when
    // nothing was recognised.
    if (parts.size() == 1) return {Slice{parts.front(), 0, duration}};

    std::string heardText;
    std::int64_t heardLength = 0;
    std::vector<HeardWord> heard;
    SubtitleCueWords::WordList heardWords;
    for (const TimedWord& word : words) {
        // Written as a negated "all hold", so a NaN time is dropped too. A word that starts inside
        // the audio but ends after it is kept, with its end cut to the duration.
        if (!(word.start >= 0 && word.start < duration && word.start < word.end)) continue;
        HeardWord kept{word.text, heardLength, platform::text::utf16Length(word.text), word.start,
                       std::min(word.end, duration)};
        heardWords.push_back({kept.location, kept.length, kept.start, kept.end});
        heardText += word.text;
        heardLength += kept.length;
        heard.push_back(std::move(kept));
    }

    PellamVoiceBatch batch{parts};
    const std::string batchText = batch.spokenText();
    const std::optional<SubtitleCueWords::WordList> mapped =
        SubtitleCueWords::realigned(heardWords, heardText, batchText, false);
    if (!mapped || mapped->empty()) throw Problem();

    std::vector<std::pair<double, double>> spans;
    spans.reserve(parts.size());
    std::int64_t from = 0;
    for (const PellamVoiceBatch::Part& part : parts) {
        // Ranges are in UTF-16 units of the batch text. With the parts "Hello there" and "Bye" the
        // first covers 0 to 11 and the second 12 to 15.
        const std::int64_t to = from + platform::text::utf16Length(part.text);
        std::optional<std::pair<double, double>> span;
        std::string partHeard;
        for (const SubtitleCueWord& word : *mapped) {
            // A word that reaches over a part's border belongs to neither part.
            if (word.location < from || word.location + word.length > to) continue;
            if (!span)
                span.emplace(word.start, word.end);
            else
                span->second = word.end;
            // A realigned word is traced back to what was really heard by its exact start and end
            // times; one that matches no heard word adds no text to the comparison below.
            const auto own = std::find_if(heard.begin(), heard.end(), [&](const HeardWord& h) {
                return h.start == word.start && h.end == word.end;
            });
            if (own != heard.end()) partHeard += own->text;
        }
        if (!span) throw Problem();
        const auto matched = static_cast<double>(SubtitleCueWords::matchingCharacterCount(partHeard, part.text, false));
        // A part with 10 letters and digits needs 6.5 matches, so 6 are refused and 7 pass. A part
        // without any passes this check, but still needs a word of its own to have a span.
        if (matched < static_cast<double>(letterCount(part.text)) * kHeardShare) throw Problem();
        spans.push_back(*span);
        from = to + 1;  // the line feed between parts
    }

    std::vector<double> cuts{0};
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const double gapStart = spans[k - 1].second;
        const double gapEnd = spans[k].first;
        // Spans may touch but not overlap, and each gap must begin after the previous cut and end
        // before the audio does. As a cut lies within its gap, the cuts rise strictly and no slice
        // is empty.
        if (!(gapStart <= gapEnd && gapEnd < duration && cuts.back() < gapStart)) throw Problem();
        cuts.push_back(cutTime(samples, gapStart, gapEnd, sampleRate));
    }
    cuts.push_back(duration);

    std::vector<Slice> result;
    result.reserve(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) result.push_back(Slice{parts[k], cuts[k], cuts[k + 1]});
    return result;
}

double PellamVoiceSplit::cutTime(const float* samples, std::size_t count, double from, double to,
                                 double sampleRate) {
    const double middle = (from + to) / 2;
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || !std::isfinite(from) || !std::isfinite(to)) return middle;
    const auto total = static_cast<double>(count);
    // Truncated, at least one sample; never wider than the audio (the walk stops at its end anyway).
    const auto window =
        static_cast<std::size_t>(std::clamp(std::trunc(sampleRate * 0.01), 1.0, std::max(total, 1.0)));
    // Rounded inwards, so the samples searched lie within the two times. At 48000 Hz a gap from
    // 1.0 to 1.5 s is searched from sample 48000 up to, not including, 72000.
    const auto first = static_cast<std::size_t>(std::clamp(std::ceil(from * sampleRate), 0.0, total));
    const auto last = static_cast<std::size_t>(
        std::min(std::max(std::floor(to * sampleRate), static_cast<double>(first)), total));
    if (first >= last) return middle;

    std::size_t bestStart = 0, bestLength = 0;
    bool inRun = false;
    std::size_t runStart = 0;
    const auto closeRun = [&](std::size_t end) {
        // Strictly longer, so that the earliest of equal runs stays.
        if (inRun && end - runStart > bestLength) {
            bestStart = runStart;
            bestLength = end - runStart;
        }
        inRun = false;
    };
    for (std::size_t p = first; p < last; p += window) {
        const std::size_t end = std::min(p + window, last);
        // The last window may be shorter than the others, so its mean is taken over its own
        // length.
        float sum = 0;
        for (std::size_t i = p; i < end; ++i) sum += samples[i] * samples[i];
        const bool quiet = std::sqrt(sum / static_cast<float>(end - p)) < kQuietLoudness;
        if (quiet) {
            if (!inRun) runStart = p;
            inRun = true;
        } else {
            closeRun(p);
        }
    }
    // A run still open at the end of the gap has not been compared yet.
    closeRun(last);
    if (bestLength == 0) return middle;
    // A best run of 9600 samples from sample 52800 at 48000 Hz gives sample 57600, a cut at 1.2 s.
    return static_cast<double>(bestStart + bestLength / 2) / sampleRate;
}

JSONValue PellamVoiceSplit::Slice::storedValue() const {
    return JSONValue::object(
        {{"part", JSONValue::object({{"line", part.line}, {"text", part.text}})}, {"start", start}, {"end", end}});
}

PellamVoiceSplit::Slice PellamVoiceSplit::Slice::fromStored(const JSONValue& value, const std::string& path) {
    // Always throws, which is why the pointers below are used without another check. The message
    // joins path and key: "slices[2]" and ".part.line" give "slices[2].part.line: missing".
    const auto fail = [&](const std::string& key, const char* problem) {
        throw PellamStoredFormError(path + key + ": " + problem);
    };
    if (!value.isObject()) fail("", "not an object");
    const JSONValue* part = value["part"];
    if (!part) fail(".part", "missing");
    if (!part->isObject()) fail(".part", "not an object");
    const JSONValue* line = (*part)["line"];
    if (!line) fail(".part.line", "missing");
    const JSONValue* text = (*part)["text"];
    if (!text) fail(".part.text", "missing");
    Slice slice;
    if (const std::optional<std::int64_t> index = line->intValue())
        slice.part.line = *index;
    else
        fail(".part.line", "not an integer");
    if (const std::string* words = text->stringValue())
        slice.part.text = *words;
    else
        fail(".part.text", "not a string");
    for (const auto& [key, member] : {std::pair{"start", &slice.start}, std::pair{"end", &slice.end}}) {
        const JSONValue* number = value[key];
        if (!number) fail(std::string(".") + key, "missing");
        if (!number->isNumber()) fail(std::string(".") + key, "not a number");
        *member = *number->doubleValue();
    }
    return slice;
}

}  // namespace tavlen
