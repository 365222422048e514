/*
 * Picks the recognised words that one clip window plays and gives them timeline times.
 * attributeWords sorts a copy of the words, asks SubtitleSpeechOnset for an onset and a centre for
 * each, and keeps the words centred in the window. placeWords takes that result and maps both ends
 * of each word through the window's timelineTime.
 */
#include "core/tracks/SubtitleWordPlacement.h"

#include <algorithm>

#include "core/tracks/SubtitleSpeechOnset.h"

namespace tavlen::SubtitleSegmenter {

namespace {

void sortByStart(std::vector<TimedWord>& words) {
    std::stable_sort(words.begin(), words.end(), [](const TimedWord& a, const TimedWord& b) { return a.start < b.start; });
}

}  // namespace

std::vector<TimedWord> attributeWords(const std::vector<TimedWord>& words, const SubtitleClipWindow& window) {
    std::vector<TimedWord> sorted = words;
    sortByStart(sorted);
    const auto estimates = SubtitleSpeechOnset::estimate(sorted);
    std::vector<TimedWord> out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto& e = estimates[i];
        // Half-open, so with windows 0–5 and 5–10 a word centred at 5 goes to the second alone.
        // The negated form also drops a NaN centre.
        if (!(e.center >= window.sourceStart && e.center < window.sourceEnd)) continue;
        TimedWord w = sorted[i];
        w.start = std::max(e.onset, window.sourceStart);
        w.end = std::min(w.end, window.sourceEnd);
        if (!(w.start < w.end)) continue;
        out.push_back(std::move(w));
    }
    return out;
}

Words placeWords(const std::vector<TimedWord>& words, const SubtitleClipWindow& window) {
    std::vector<TimedWord> attributed = attributeWords(words, window);
    // The starts are now clipped onsets, which need not follow the order of the recognised starts.
    sortByStart(attributed);
    Words out;
    out.reserve(attributed.size());
    for (auto& w : attributed) {
        PlacedWord p;
        p.text = std::move(w.text);
        p.sourceStart = w.start;
        p.sourceEnd = w.end;
        p.start = window.timelineTime(w.start);
        p.end = window.timelineTime(w.end);
        p.confidence = w.confidence;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace tavlen::SubtitleSegmenter
