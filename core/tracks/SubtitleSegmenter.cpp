/*
 * Recognised words are placed on the timeline, grouped into sentences and cut into ranges, and a
 * range with text becomes one generated cue. segment() drives this and hands one result object to
 * makeCue(), which appends the cue and files its metadata under the cue's id. Numbering waits
 * until the ranges are done, because those without text leave no cue and would leave gaps.
 */
#include "core/tracks/SubtitleSegmenter.h"

#include "core/subtitles/SubtitleCueWords.h"
#include "core/subtitles/SubtitlePunctuation.h"

namespace tavlen::SubtitleSegmenter {

SegmentedSubtitles segment(const std::vector<TimedWord>& words, const SubtitleClipWindow& window,
                           const SubtitleSegmentationConfig& config) {
    SegmentedSubtitles out;
    const Words placed = placeWords(words, window);
    const auto groups = SpeechTranscript::sentenceGroups(placed, config.pauseThreshold);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The limit is where the next group begins, or the window's end for the last one: groups
        // starting at 2 and 7 in a window ending at 12 get 7 and 12.
        const double nextStart = g + 1 < groups.size() ? groups[g + 1].front().start : window.timelineEnd();
        for (const auto& range : cueRanges(groups[g], config, nextStart)) makeCue(range, groups[g], window, config, out);
    }
    for (std::size_t i = 0; i < out.cues.size(); ++i) out.cues[i].index = static_cast<std::int64_t>(i + 1);
    return out;
}

void makeCue(WordRange range, const Words& words, const SubtitleClipWindow& window,
             const SubtitleSegmentationConfig& config, SegmentedSubtitles& into) {
    if (range.empty() || range.hi > words.size()) return;
    std::vector<std::string> lines;
    if (auto laid = twoLineText(range, words, config)) {
        lines = std::move(*laid);
    } else {
        // The words join without a separator, so any space between them has to come from their own
        // text.
        std::string joined;
        for (std::size_t i = range.lo; i < range.hi; ++i) joined += words[i].text;
        lines = {SubtitlePunctuation::strip(joined)};
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    if (text.empty()) return;

    const PlacedWord& first = words[range.lo];
    const PlacedWord& last = words[range.hi - 1];
    SubtitleCue cue;
    cue.start = first.start;
    cue.end = last.end;
    cue.text = text;
    std::vector<SubtitleCueWords::RecognizedWord> spoken;
    double confidenceSum = 0;
    std::size_t confident = 0;
    for (std::size_t i = range.lo; i < range.hi; ++i) {
        spoken.push_back({words[i].text, words[i].start, words[i].end});
        // Words without a confidence stay out of both sum and count: 0.6, none and 0.8 average to
        // 0.7.
        if (words[i].confidence) confidenceSum += *words[i].confidence, ++confident;
    }
    cue.words = SubtitleCueWords::align(spoken, cue.text, cue.start);

    CueMeta meta;
    if (confident > 0) meta.recognitionConfidence = confidenceSum / static_cast<double>(confident);
    meta.origin = CueOrigin::generated;
    CueProvenance provenance;
    provenance.sourceAssetFingerprint = window.assetFingerprint;
    provenance.clipID = window.clipID;
    provenance.sourceStart = first.sourceStart;
    provenance.sourceEnd = last.sourceEnd;
    meta.provenance = provenance;
    // The id is read before the cue is moved from.
    into.meta[cue.id] = meta;
    into.cues.push_back(std::move(cue));
}

}  // namespace tavlen::SubtitleSegmenter
