/*
 * Holds the rules that turn a timeline, its audio levels and its subtitle layout into a list of
 * suspected problems, and that choose which moments to look at or listen to. ranges decides which
 * parts are checked, and the finding functions report only what touches those parts. Findings can
 * then be ordered with tailFirst and passed to screenshotTimes and auditionCandidates, which take
 * from the front and stop at six, so the order of the list matters. Times are in seconds, and the
 * functions keep no state from one call to the next.
 */
#include "Tavlen/ai/inspect/AIInspection.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/subtitles/AISubtitleEdits.h"
#include "model/timeline/SubtitleScreenBlock.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tavlen::AIInspection {

using mcpkit::JSONValue;

namespace {

// Some range overlaps the open span (start, end).
bool overlapsSpan(const std::vector<Range>& ranges, double start, double end) {
    // Touching ends do not count: a span from 5 to 6 misses a range from 2 to 5, because 5 < 5 is
    // false. An empty span still counts when it lies strictly inside a range.
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.first < end && start < r.second; });
}

double clampTo(double value, double low, double high) { return std::min(std::max(value, low), high); }

}  // namespace

double millis(double value) { return AITimelineEdits::roundedMillis(value); }

// Both ends belong to the range here, unlike in overlapsSpan, so a range that stops exactly at the
// duration contains the duration.
bool inside(const std::vector<Range>& ranges, double t) {
    return std::any_of(ranges.begin(), ranges.end(), [t](const Range& r) { return r.first <= t && t <= r.second; });
}

// The midpoint is taken from the exact bounds and rounded afterwards: 1.2 to 2.0 gives 1.6. Ids
// are lower-cased and cut to idLength characters, so a short length may make two of them look
// alike.
JSONValue Finding::json(std::size_t idLength) const {
    JSONValue::Array ids;
    for (const auto& id : items) ids.emplace_back(lower(id.toString()).substr(0, idLength));
    return JSONValue(JSONValue::Object{{"kind", kind},
                                       {"from", millis(from)},
                                       {"to", millis(to)},
                                       {"at", millis((from + to) / 2)},
                                       {"reason", reason},
                                       {"suspected", true},
                                       {"items", JSONValue(std::move(ids))}});
}

// After sorting by start, a range need only be compared with the last one written. {0, 2}, {1,
// 1.5} and {2, 3} become {0, 3}: touching ranges join, and the max keeps the contained {1, 1.5}
// from shortening the first.
std::vector<Range> mergedRanges(std::vector<Range> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> out;
    for (const Range& r : ranges) {
        if (!out.empty() && r.first <= out.back().second)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

Ranges ranges(const TimelineState& state, std::optional<double> from, std::optional<double> to) {
    const double d = state.duration();
    if (!(d > 0)) throw AIToolError("The timeline is empty.");
    // With neither bound given, only the surroundings of the audio segment edges are checked: an
    // edge at 10 s gives 9.25 to 10.75, cut to the timeline. The windows often overlap, hence the
    // merge at the end.
    if (!from && !to) {
        std::vector<Range> windows;
        const auto config = AudioEngineConfigBuild::build(state);
        for (const auto& track : config.tracks)
            for (const auto& segment : track.segments)
                for (double t : {segment.start, segment.end})
                    windows.emplace_back(clampTo(t - 0.75, 0, d), clampTo(t + 0.75, 0, d));
        // The last 3 s are added whatever the audio holds, so the ending is covered even on a
        // timeline without sound. A 2 s timeline gives 0 to 2.
        windows.emplace_back(std::max(0.0, d - 3), d);
        return {mergedRanges(std::move(windows)), d};
    }
    const double a = from.value_or(0);
    const double b = to.value_or(d);
    // An end up to a millisecond past the duration is accepted and then cut back, so a rounded
    // duration can be passed in. The last test is needed because of that slack: with a duration of
    // 10, a start of 10.0002 and an end of 10.0005 satisfy a < b but leave nothing to check.
    if (!(a >= 0 && b <= d + 0.001 && a < b && a <= std::min(b, d)))
        throw AIToolError("Use 0 <= from < to <= timeline duration (" + decimalWithFraction(d) + " s).");
    return {{{a, std::min(b, d)}}, d};
}

JSONValue rangesJSON(const std::vector<Range>& ranges) {
    JSONValue::Array out;
    for (const Range& r : ranges) out.emplace_back(JSONValue::Array{millis(r.first), millis(r.second)});
    return JSONValue(std::move(out));
}

std::vector<Finding> mixSilences(const std::vector<AIAudioLevels::Window>& windows, const std::vector<Range>& ranges,
                                 double silenceDB, double minimumSilence) {
    std::vector<Finding> out;
    const std::string reason = "Mixed output stays below " + decimalWithFraction(silenceDB) + " dBFS for at least " +
                               decimalWithFraction(minimumSilence) + " s; review whether this pause is intentional.";
    // Each range is measured on its own, so quiet stretches in two separate ranges are never
    // joined into one long silence.
    for (const Range& range : ranges) {
        std::vector<AIAudioLevels::Window> kept;
        for (AIAudioLevels::Window w : windows) {
            // Windows are trimmed to the range: one from 4.9 to 5.1 against a range from 5 to 8
            // counts as 5 to 5.1. Only the part of a pause inside the range counts towards the
            // minimum.
            w.start = std::max(w.start, range.first);
            w.end = std::min(w.end, range.second);
            if (w.start < w.end) kept.push_back(w);
        }
        for (const auto& silence : AIAudioLevels::report(kept, silenceDB, minimumSilence).silences)
            out.push_back({"audio_silence", silence.start, silence.end, reason, {}});
    }
    return out;
}

std::optional<Finding> finalWindow(const std::vector<AIAudioLevels::Window>& windows,
                                   const std::vector<Range>& ranges, double duration) {
    // The ending is judged only when the ranges reach the duration. The windows must be in time
    // order, since the last one is taken as the end of the mix.
    if (!inside(ranges, duration) || windows.empty()) return std::nullopt;
    const double rms = std::sqrt(windows.back().meanSquare);
    // Digital silence has no finite level in decibels, so it is dropped before the conversion. A
    // mean square of 0.0009 gives an RMS of 0.03, about -30.5 dBFS, which is above the limit and
    // is reported.
    if (!(std::isfinite(rms) && rms > 0)) return std::nullopt;
    if (!(AIAudioLevels::decibels(rms) > -32)) return std::nullopt;
    return Finding{"audio_cutoff", std::max(0.0, duration - 0.05), duration,
                   "The mix is still above -32 dBFS in its final audio window; the ending may cut off abruptly.", {}};
}

// Compares every pair of segments and reports those that sound together on the same lane or from
// the same source. A master or track fader at zero rules a pair out, but fader values do not scale
// the gains compared below.
std::vector<Finding> concurrentAudio(const std::vector<platform::audio::AudioEngineConfig::Track>& tracks,
                                     const std::vector<Range>& ranges, double master) {
    // Points into the tracks passed in, which is sound because the entries do not leave this
    // function.
    struct Entry {
        const platform::audio::AudioEngineConfig::Segment* segment;
        const std::string* track;
        double fader;
    };
    std::vector<Entry> entries;
    for (const auto& track : tracks)
        for (const auto& segment : track.segments) entries.push_back({&segment, &track.name, track.fader});
    std::vector<Finding> out;
    if (!(master > 0) || entries.empty()) return out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            if (!(a.fader > 0 && b.fader > 0)) continue;
            if (!(*a.track == *b.track || a.segment->url == b.segment->url)) continue;
            const double start = std::max(a.segment->start, b.segment->start);
            const double end = std::min(a.segment->end, b.segment->end);
            // Overlaps of 0.1 s or less are ignored, as are those outside the checked ranges.
            if (!(end - start > 0.1) || !overlapsSpan(ranges, start, end)) continue;
            // The gains are sampled once, in the middle of the overlap. Halfway through an even
            // cross-fade on the main track they are 0.5 and 0.5, a sum of 1, and the pair is
            // skipped; two segments at full gain give 2 and are reported.
            const double p = (start + end) / 2;
            const double ga = a.segment->gainAt(p), gb = b.segment->gainAt(p);
            if (!(ga > 0.05 && gb > 0.05)) continue;
            // A cross-fade on the main track sums to about 1: that is a join, not a double.
            if (*a.track == "main" && !(ga + gb > 1.05)) continue;
            out.push_back({"audio_overlap", start, end,
                           "Concurrent audio on " + *a.track + "/" + *b.track +
                               " (same lane or repeated source); may be an intended mix.",
                           {a.segment->clipID, b.segment->clipID}});
        }
    return out;
}

// Boxes are keyed by line id, so a line for which the layout returns no box is simply absent, and
// subtitleFindings then skips its position checks.
CueBoxes cueBoxes(const TimelineState& state, const BurnInStyle& style) {
    CueBoxes out;
    const PixelSize canvas = state.canvasSize();
    for (const auto& [id, box] :
         subtitleLineBoxes(state.subtitleScreenBlocks(), style, std::nullopt, canvas.width, canvas.height))
        out[id] = {box.rect.x(), box.rect.y(), box.rect.width(), box.rect.height()};
    return out;
}

// The pairs (i, j), i < j, of the n lines whose times overlap, in that order: found by a sweep
// over their starts that keeps the lines still on screen, so the cost is that of the lines and
// of the pairs, not of every pair. A line whose start or end is no number overlaps nothing.
template <class CueAt>
std::vector<std::pair<std::size_t, std::size_t>> overlappingPairs(std::size_t n, const CueAt& cueAt) {
    // Lines of zero or negative length are left out as well, since they cannot share time with
    // another line.
    std::vector<std::size_t> byStart;
    for (std::size_t k = 0; k < n; ++k)
        if (!std::isnan(cueAt(k)->start) && !std::isnan(cueAt(k)->end) && cueAt(k)->end > cueAt(k)->start)
            byStart.push_back(k);
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) { return cueAt(a)->start < cueAt(b)->start; });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> shown;
    for (std::size_t k : byStart) {
        const double start = cueAt(k)->start;
        // A line that ends exactly when the next begins is removed first, so lines that follow one
        // another directly are not paired.
        std::erase_if(shown, [&](std::size_t other) { return !(cueAt(other)->end > start); });
        // The sweep meets lines by start time, not by index, so the smaller index is put first by
        // hand.
        for (std::size_t other : shown) pairs.emplace_back(std::min(other, k), std::max(other, k));
        shown.push_back(k);
    }
    // Restores index order, so the order of the findings follows the list of lines and not their
    // start times.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Runs in two passes: first each line alone, for its timing and its place on the canvas, then the
// pairs of lines that overlap in time. The boxes must come from the same state, because they are
// looked up by line id.
std::vector<Finding> subtitleFindings(const TimelineState& state, const CueBoxes& boxes,
                                      const std::vector<Range>& ranges, double duration) {
    // Holds pointers into blocks, which must therefore stay alive and unchanged until the function
    // returns.
    struct Listed {
        const SubtitleCue* cue;
        std::size_t block;
    };
    const auto blocks = state.subtitleScreenBlocks();
    std::vector<Listed> cues;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const auto& layer : blocks[b].layers)
            for (const auto& cue : layer) cues.push_back({&cue, b});

    // The ranges lie within the timeline, so a line wholly outside it overlaps none of them. With
    // a duration of 10, a line from 11 to 12 is still examined when the ranges include 10, and a
    // line starting before 0 when they include 0.
    const bool endChecked = inside(ranges, duration);
    const bool zeroChecked = inside(ranges, 0);
    std::vector<Finding> perCue, pairs;
    for (const Listed& listed : cues) {
        const SubtitleCue& cue = *listed.cue;
        const double s = cue.start, e = cue.end;
        const bool checked = overlapsSpan(ranges, s, e) || inside(ranges, s) || (endChecked && e > duration) ||
                             (zeroChecked && s < 0);
        if (!checked) continue;
        // The end may pass the duration by a millisecond, to allow for rounding; a negative start
        // gets no such allowance.
        if (s < 0 || e > duration + 0.001 || e <= s)
            perCue.push_back({"subtitle_time_bounds", s, e,
                              "Visible subtitle timing lies outside the video or has no positive duration.", {cue.id}});
        if (auto it = boxes.find(cue.id); it != boxes.end()) {
            const Box& r = it->second;
            // Box values are compared with a canvas running from 0 to 1. The slack of 0.002 is
            // about 4 pixels on a width of 1920.
            if (r.x < -0.002 || r.y < -0.002 || r.x + r.width > 1.002 || r.y + r.height > 1.002)
                perCue.push_back({"subtitle_bounds", s, e,
                                  "Subtitle ink extends outside the canvas with this project's font, size, wrapping and "
                                  "layout.",
                                  {cue.id}});
        }
    }
    // An empty document for the reference below to bind to when the timeline has no subtitles.
    static const SubtitleDocumentModel noDocument;
    const SubtitleDocumentModel& original = state.subtitle ? *state.subtitle : noDocument;
    const SubtitleCompanion noCompanion;
    const SubtitleCompanion& companion = state.subtitleCompanion ? *state.subtitleCompanion : noCompanion;
    // The ids each block draws and the track of each line, looked up once, not per pair.
    std::vector<std::unordered_set<platform::Uuid>> drawnIn(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const auto& layer : blocks[b].layers)
            for (const auto& cue : layer) drawnIn[b].insert(cue.id);
    std::unordered_map<platform::Uuid, SubtitleTrack> trackOf;
    if (companion.translation)
        for (const SubtitleCue& cue : companion.translation->cues) trackOf.insert_or_assign(cue.id, SubtitleTrack::translation);
    // Entered after the translation, so an id found in both documents counts as original.
    for (const SubtitleCue& cue : original.cues) trackOf.insert_or_assign(cue.id, SubtitleTrack::original);
    // Two lines found in neither document both give no track. These compare equal below, so the
    // pair is treated as sharing a track.
    auto trackOfCue = [&](const platform::Uuid& id) -> std::optional<SubtitleTrack> {
        const auto it = trackOf.find(id);
        return it == trackOf.end() ? std::nullopt : std::optional<SubtitleTrack>(it->second);
    };
    for (const auto& [i, j] : overlappingPairs(cues.size(), [&](std::size_t k) { return cues[k].cue; })) {
        const SubtitleCue& a = *cues[i].cue;
        const SubtitleCue& b = *cues[j].cue;
        const double start = std::max(a.start, b.start), end = std::min(a.end, b.end);
        if (!(end - start > 0.001) || !overlapsSpan(ranges, start, end)) continue;
        const auto ta = trackOfCue(a.id);
        const auto tb = trackOfCue(b.id);
        std::string reason;
        if (ta == tb) {
            reason = "Two visible lines on one subtitle track overlap in time.";
        } else {
            bool together = false;
            // A block with more than one track lays its lines out together, so a pair drawn by
            // such a block is meant to be on screen at the same time and is not reported.
            for (std::size_t k = 0; k < blocks.size() && !together; ++k)
                together = blocks[k].tracks.size() > 1 && drawnIn[k].contains(a.id) && drawnIn[k].contains(b.id);
            if (together) continue;
            const auto ra = boxes.find(a.id), rb = boxes.find(b.id);
            if (ra == boxes.end() || rb == boxes.end()) continue;
            const Box& p = ra->second;
            const Box& q = rb->second;
            // Width and height of the shared area, negative when the boxes are apart. Boxes from
            // 0.1 to 0.6 and from 0.4 to 0.8 share 0.6 - 0.4 = 0.2; both directions must exceed
            // 0.002.
            const double w = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
            const double h = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
            if (!(w > 0.002 && h > 0.002)) continue;
            reason = "Separately placed subtitle tracks intersect with the current style; review the composed frame.";
        }
        pairs.push_back({"subtitle_overlap", start, end, reason, {a.id, b.id}});
    }
    perCue.insert(perCue.end(), pairs.begin(), pairs.end());
    return perCue;
}

// Gathers candidate times in order of importance, drops those that fall on the same frame, and
// cuts the list to limit before sorting by time. frameStep must be above zero, as it is a divisor.
PictureTimes pictureTimes(const std::vector<Range>& ranges, std::size_t limit, double duration, double frameStep) {
    // The start of the final frame: 9.96 for 10 s at 0.04 s a frame. Asking for the duration
    // itself would lie past the last picture.
    const double last = duration - frameStep;
    std::vector<double> values;
    // Placed first so that the final frame survives the cut whenever the limit is at least 1.
    if (inside(ranges, last)) values.push_back(last);
    for (const Range& r : ranges) {
        values.push_back(r.first);
        values.push_back(std::min(last, r.second));
        values.push_back((r.first + r.second) / 2);
    }
    for (const Range& r : ranges)
        for (long k = 0;; ++k) {
            // Computed from the index and not by repeated addition, so rounding errors do not
            // build up over a long range.
            const double t = r.first + static_cast<double>(k) * 0.5;
            if (t > r.second) break;
            values.push_back(t);
        }
    std::set<long long> frames;
    std::vector<double> distinct;
    for (double v : values) {
        const double t = clampTo(v, 0, std::max(0.0, last));
        // Times are compared by nearest frame number: at 0.04 s a frame, 1.0 and 1.01 give 25 and
        // 25.25, both frame 25, and only the first is kept.
        if (frames.insert(std::llround(t / frameStep)).second) distinct.push_back(t);
    }
    PictureTimes out;
    out.omitted = static_cast<int>(distinct.size() > limit ? distinct.size() - limit : 0);
    // Must come before the sort. Cutting a sorted list would drop the end of the timeline instead
    // of the least important samples.
    if (distinct.size() > limit) distinct.resize(limit);
    std::sort(distinct.begin(), distinct.end());
    out.times = std::move(distinct);
    return out;
}

bool isNearBlack(const std::vector<std::uint8_t>& pixels) {
    if (pixels.empty()) return false;
    const auto near = std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v <= 16; });
    // The share must be strictly above 0.995: of 1000 values, 996 dark ones are enough and 995 are
    // not. An empty picture was already answered with false, which also avoids dividing by zero.
    return static_cast<double>(near) / static_cast<double>(pixels.size()) > 0.995;
}

// Moves findings whose midpoint lies in the last 3 s to the front: with a duration of 60, those
// from 57 on. The partition is stable, so both groups keep their inner order.
std::vector<Finding> tailFirst(std::vector<Finding> findings, double duration) {
    std::stable_partition(findings.begin(), findings.end(),
                          [duration](const Finding& f) { return (f.from + f.to) / 2 >= duration - 3; });
    return findings;
}

std::vector<double> screenshotTimes(const std::vector<Finding>& review, double duration, double frameStep) {
    std::vector<double> times;
    const double last = std::max(0.0, duration - frameStep);
    for (const Finding& f : review) {
        if (times.size() == 6) break;
        // Midpoints beyond the final frame are pulled back to it, so several findings past the end
        // share one screenshot through the exact comparison below.
        const double t = std::min(last, std::max(0.0, (f.from + f.to) / 2));
        if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
    }
    return times;
}

// Keeps the first six audio findings whose midpoints are at least 0.25 s from those already kept.
// With midpoints 10.0, 10.2 and 10.3, the second is dropped and the third stays, since it is
// measured against 10.0 and not against the dropped one.
std::vector<Finding> auditionCandidates(const std::vector<Finding>& review) {
    std::vector<Finding> kept;
    for (const Finding& f : review) {
        if (kept.size() == 6) break;
        if (!f.kind.starts_with("audio_")) continue;
        const double m = (f.from + f.to) / 2;
        if (std::any_of(kept.begin(), kept.end(),
                        [m](const Finding& k) { return std::abs((k.from + k.to) / 2 - m) < 0.25; }))
            continue;
        kept.push_back(f);
    }
    return kept;
}

Range auditionSpan(double middle, double duration) {
    // Centres 3 s on the middle and shifts the span to stay within the timeline. With a duration
    // of 10, a middle of 9.5 gives 7 to 10 and a middle of 0.5 gives 0 to 3; a 2 s timeline gives
    // 0 to 2.
    const double start = std::min(std::max(0.0, duration - 3), std::max(0.0, middle - 1.5));
    return {start, std::min(start + 3, duration)};
}

void sortByStart(std::vector<Finding>& findings) {
    // A stable sort, so findings that start together keep the order they were given in.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.from < b.from; });
}

}  // namespace tavlen::AIInspection
