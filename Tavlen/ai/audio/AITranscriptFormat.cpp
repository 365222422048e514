/*
 * Turns transcribed clips into the JSON answer of a transcribe call. `render` sorts the clips by
 * start, spends a character budget sentence by sentence, and builds what it takes with
 * `sentenceJSON` and `clipJSON`. The first sentence that no longer fits ends the walk, and its
 * start becomes `next_from`. Times are rounded to hundredths only on output; the range tests use
 * the unrounded values.
 */
#include "Tavlen/ai/audio/AITranscriptFormat.h"

#include "platform/text/Graphemes.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AITranscriptFormat {

using mcpkit::JSONValue;

namespace {

double hundredths(double x) { return std::round(x * 100) / 100; }

std::int64_t characters(const std::string& text) { return static_cast<std::int64_t>(platform::text::graphemeCount(text)); }

}  // namespace

JSONValue::Object sentenceJSON(const SpeechTranscript::Sentence& sentence, const std::string& text, bool words) {
    JSONValue::Object object{
        {"start", hundredths(sentence.start())}, {"end", hundredths(sentence.end())}, {"text", text}};
    if (words) {
        JSONValue::Array list;
        for (const auto& w : sentence.words) list.push_back(JSONValue::array({w.text, hundredths(w.start), hundredths(w.end)}));
        object["words"] = std::move(list);
    }
    return object;
}

JSONValue::Object clipJSON(const Clip& clip, JSONValue::Array sentences) {
    JSONValue::Object object{{"name", clip.name},
                             {"start", hundredths(clip.start)},
                             {"end", hundredths(clip.end)},
                             {"sentences", std::move(sentences)}};
    if (clip.id) object["id"] = *clip.id;
    if (clip.track) object["track"] = *clip.track;
    return object;
}

JSONValue render(std::vector<Clip> clips, const std::string& language, std::optional<double> from,
                 std::optional<double> to, bool words, std::int64_t maxCharacters) {
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
    std::int64_t used = 0;
    JSONValue::Array objects;
    std::optional<double> continueFrom;
    for (const Clip& clip : clips) {
        JSONValue::Array taken;
        for (const auto& sentence : clip.sentences) {
            // With from = 10, a sentence of 8 to 10 is skipped and one of 9.5 to 11 is kept whole.
            if (from && sentence.end() <= *from) continue;
            // Relies on the sentences of a clip being in time order. It ends this clip only; the
            // next clip is still looked at.
            if (to && sentence.start() >= *to) break;
            // A 20-character sentence costs 60; with four words of 17 characters together it costs
            // 60 + 17 + 4 × 24 = 173.
            std::int64_t cost = characters(sentence.text) + 40;
            if (words)
                for (const auto& w : sentence.words) cost += characters(w.text) + 24;
            // Without the `used == 0` case an oversized first sentence would be answered with a
            // `next_from` pointing back at itself, and the caller could never get past it.
            if (used == 0 || used + cost <= maxCharacters) {
                taken.push_back(JSONValue(sentenceJSON(sentence, sentence.text, words)));
                used += cost;
                continue;
            }
            continueFrom = sentence.start();
            break;
        }
        // Runs before the outer break, so a clip cut partway still delivers the sentences it got
        // in.
        if (!taken.empty()) objects.push_back(JSONValue(clipJSON(clip, std::move(taken))));
        if (continueFrom) break;
    }
    // Must be read before `objects` is moved into the answer.
    const bool empty = objects.empty();
    JSONValue::Object answer{{"language", language}, {"clips", std::move(objects)}, {"note", note}};
    if (empty) answer["note"] = "Nothing was said in this range.";
    if (continueFrom) {
        answer["next_from"] = hundredths(*continueFrom);
        answer["truncated"] = "Call transcribe again with from = next_from for the rest.";
    }
    return JSONValue(std::move(answer));
}

}  // namespace tavlen::AITranscriptFormat
