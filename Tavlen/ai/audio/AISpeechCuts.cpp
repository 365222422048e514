/*
 * Works out which stretches of a clip to cut, then cuts them out of a timeline state. The planners
 * return raw cuts in seconds that may overlap or run past the clip. settled() has to run over them
 * before remove(), since it sorts, rounds, merges and clamps them. remove() needs cuts that do not
 * overlap, because it goes from the last to the first and closes each gap as it goes.
 */
#include "Tavlen/ai/audio/AISpeechCuts.h"

#include "model/edits/AITimelineEdits.h"
#include "model/timeline/TimelineState.h"
#include "platform/text/CanonicalEquivalence.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tavlen::AISpeechCuts {

namespace {

// The two ends of a range moved out of speech; ends that met inside one word stay as asked.
Range snapped(const Range& r, const AISpeechCutPoints& points) {
    const double a = points.snap(AISpeechCutPoints::Side::start, r.start).time;
    const double b = points.snap(AISpeechCutPoints::Side::end, r.end).time;
    return b > a ? Range{a, b} : r;
}

bool isTrimmedAway(char32_t c) {
    return platform::text::isSpaceSeparator(c) || c == 0x2028 || c == 0x2029 || platform::text::isLineBreak(c) ||
           platform::text::isPunctuationOrSymbol(c);
}

double framed(double t, double frame) { return frame > 0 ? frame * std::round(t / frame) : t; }

// A copy that snaps whatever the caller's setting, for ends that come from word times; removing()
// and keeping() use the points as given.
AISpeechCutPoints snapping(const AISpeechCutPoints& points) {
    AISpeechCutPoints copy = points;
    copy.snaps = true;
    return copy;
}

}  // namespace

// The percentiles are read straight from the sorted list, without interpolation: for 10 levels
// they are items 1 and 7, counted from 0. With p10 = -60 and p70 = -20 the result is -60 + 0.35 ×
// 40 = -46.
double silenceThreshold(std::vector<double> levels) {
    const std::size_t n = levels.size();
    if (n < 10) return -45;
    std::sort(levels.begin(), levels.end());
    const double p10 = levels[n / 10];
    const double p70 = levels[7 * n / 10];
    double t = p10 + 0.35 * (p70 - p10);
    if (t < -60) t = -60;
    if (t > -30) t = -30;
    return t;
}

const std::vector<std::string>& fillerWords() {
    static const std::vector<std::string> words{
        "um", "umm", "uh", "uhh", "uhm", "erm", "er", "hmm", "mm", "mhm",                     // English
        "\u55ef", "\u55ef\u55ef", "\u5443", "\u5443\u5443", "\u989d", "\u5514",               // 嗯 嗯嗯 呃 呃呃 额 唔
        "\u3048\u30fc", "\u3048\u30fc\u3068", "\u3048\u3063\u3068", "\u3048\u30fc\u3063\u3068",  // えー えーと えっと えーっと
        "\u3042\u306e\u30fc"};                                                                 // あのー
    return words;
}

// Only the ends are trimmed, so a hyphen inside a word stays. A word of punctuation alone becomes
// empty, which isFiller() and repeats() treat as no match.
std::string normalized(std::string_view word) {
    const std::string lower = platform::text::lowercased(word);
    return std::string(platform::text::trim(lower, isTrimmedAway));
}

bool isFiller(std::string_view word) {
    const std::string n = normalized(word);
    if (n.empty()) return false;
    return std::any_of(fillerWords().begin(), fillerWords().end(),
                       [&](const std::string& f) { return platform::text::canonicallyEquivalent(n, f); });
}

// Needs the word as transcribed, because normalized() strips the very mark looked for here.
bool endsSentence(std::string_view word) {
    const std::string_view text = platform::text::trim(word, platform::text::isWhiteSpace);
    if (text.empty()) return false;
    const char32_t last = platform::text::utf8::decodeBefore(text, text.size()).scalar;
    return last == U'.' || last == U'!' || last == U'?' || last == 0x2026 || last == 0x3002 || last == 0xFF01 ||
           last == 0xFF1F;
}

std::vector<Cut> removing(const std::vector<Range>& ranges, const AISpeechCutPoints& points) {
    std::vector<Cut> out;
    for (const Range& r : ranges) {
        const Range s = snapped(r, points);
        out.push_back({s.start, s.end, "requested"});
    }
    return out;
}

// Cuts what lies between the kept ranges: for 0–10 with 2–4 and 3–6 kept, the cuts are 0–2 and
// 6–10. With no ranges, all of from…to is cut.
std::vector<Cut> keeping(const std::vector<Range>& ranges, const AISpeechCutPoints& points, double from, double to) {
    std::vector<Range> kept;
    for (const Range& r : ranges) kept.push_back(snapped(r, points));
    std::stable_sort(kept.begin(), kept.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Cut> out;
    double cursor = from;
    for (const Range& r : kept) {
        if (cursor < r.start) out.push_back({cursor, r.start, "not kept"});
        cursor = std::max(cursor, r.end);
    }
    if (cursor < to) out.push_back({cursor, to, "not kept"});
    return out;
}

// Half of `left` stays on each side: a pause of 5.0–7.0 with left 0.4 gives a cut of 5.2–6.8. A
// pause no longer than `left` gives none.
std::vector<Cut> pauses(const std::vector<Range>& found, double minimum, double left) {
    std::vector<Cut> out;
    const double h = left / 2;
    for (const Range& p : found)
        if (p.end - p.start >= minimum && p.start + h < p.end - h) out.push_back({p.start + h, p.end - h, "pause"});
    return out;
}

std::vector<Cut> fillers(const std::vector<SpeechTranscript::Word>& words, const AISpeechCutPoints& given) {
    const AISpeechCutPoints points = snapping(given);
    std::vector<Cut> out;
    for (const auto& w : words)
        if (isFiller(w.text))
            out.push_back({points.snap(AISpeechCutPoints::Side::start, w.start).time,
                           points.snap(AISpeechCutPoints::Side::end, w.end).time, "filler: " + w.text});
    return out;
}

std::vector<Cut> repeats(const std::vector<SpeechTranscript::Word>& words, const AISpeechCutPoints& given) {
    const AISpeechCutPoints points = snapping(given);
    std::vector<std::string> norm;
    for (const auto& w : words) norm.push_back(normalized(w.text));
    const std::size_t n = words.size();
    std::vector<Cut> out;
    std::size_t j = 0;
    while (j < n) {
        std::size_t found = 0;
        for (std::size_t k : {std::size_t{2}, std::size_t{1}}) {
            if (j + 2 * k > n) continue;
            bool ok = true;
            for (std::size_t i = 0; i < k && ok; ++i)
                ok = !norm[j + i].empty() && platform::text::canonicallyEquivalent(norm[j + i], norm[j + k + i]);
            // Copies parted by a sentence end, or by a gap of 0.6 s or more, do not count as a
            // repeat.
            if (!ok || endsSentence(words[j + k - 1].text)) continue;
            if (!(words[j + k].start - words[j + k - 1].end < 0.6)) continue;
            found = k;
            break;
        }
        if (found == 0) {
            ++j;
            continue;
        }
        std::string said;
        for (std::size_t i = 0; i < found; ++i) said += (i ? " " : "") + words[j + i].text;
        out.push_back({points.snap(AISpeechCutPoints::Side::start, words[j].start).time,
                       points.snap(AISpeechCutPoints::Side::start, words[j + found].start).time, "repeat: " + said});
        // Moves to the later copy, not past it, so "no no no" gives two cuts and keeps the last
        // "no".
        j += found;
    }
    return out;
}

std::vector<Cut> settled(std::vector<Cut> cuts, double from, double to, double frame) {
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
    std::vector<Cut> out;
    for (Cut c : cuts) {
        // Rounded first and clamped second, so a cut at the clip's edge ends exactly there even
        // when the edge is off the frame grid.
        c.start = std::max(framed(c.start, frame), from);
        c.end = std::min(framed(c.end, frame), to);
        if (c.start >= c.end) continue;
        // Overlapping cuts merge here too, as their difference is negative.
        if (!out.empty() && c.start - out.back().end < 0.2) {
            Cut& last = out.back();
            last.end = std::max(last.end, c.end);
            if (last.reason.find(c.reason) == std::string::npos) last.reason += ", " + c.reason;
            continue;
        }
        out.push_back(std::move(c));
    }
    if (!out.empty()) {
        if (out.front().start > from && out.front().start - from < 0.2) out.front().start = from;
        if (out.back().end < to && to - out.back().end < 0.2) out.back().end = to;
    }
    // Checked after merging, so cuts too short alone can survive inside a longer one. The tiny
    // allowance keeps a cut of exactly two frames from failing by rounding; without a frame length
    // nothing is dropped.
    const double least = frame > 0 ? 2 * frame - 0.000000001 : -1;
    std::erase_if(out, [&](const Cut& c) { return c.end - c.start < least; });
    return out;
}

std::vector<platform::Uuid> remove(const std::vector<Cut>& cuts, const platform::Uuid& clipID, TimelineState& state,
                                   std::vector<Cut>* applied) {
    std::unordered_set<platform::Uuid> before;
    for (const EditClip& c : state.allClips()) before.insert(c.id);
    // Each deletion shifts what follows it, so working backwards keeps the earlier cut times
    // valid. `applied` is therefore filled latest first.
    std::vector<Cut> latestFirst = cuts;
    std::stable_sort(latestFirst.begin(), latestFirst.end(), [](const Cut& a, const Cut& b) { return a.start > b.start; });
    for (const Cut& cut : latestFirst) {
        const EditClip* clip = state.clip(clipID);
        if (!clip) break;
        const double start = clip->timelineStart, end = clip->timelineEnd();
        auto withLinked = [&] {
            std::vector<platform::Uuid> ids{clipID};
            for (const platform::Uuid& id : state.linkedClipIDs(clipID))
                if (id != clipID) ids.push_back(id);
            return ids;
        };
        // For a clip of 0–10 and a cut of 6–7, it splits at 7, then at 6, and deletes what the
        // second split returns. clipID must stay on 0–6 for the earlier cuts. An end within 0.5 ms
        // of the clip's edge is not split.
        if (cut.end < end - 0.0005) AITimelineEdits::split(withLinked(), cut.end, state);
        AITimelineEdits::Deletion deletion;
        if (cut.start > start + 0.0005) {
            for (const platform::Uuid& id : AITimelineEdits::split(withLinked(), cut.start, state)) deletion.clips.insert(id);
        } else {
            for (const platform::Uuid& id : withLinked()) deletion.clips.insert(id);
        }
        AITimelineEdits::deleteItems(deletion, true, true, state);
        if (applied) applied->push_back(cut);
    }
    std::vector<platform::Uuid> out;
    for (const EditClip& c : state.mainClips)
        if (!before.contains(c.id) || c.id == clipID) out.push_back(c.id);
    return out;
}

}  // namespace tavlen::AISpeechCuts
