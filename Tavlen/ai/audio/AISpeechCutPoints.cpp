/*
 * Turns sound levels and transcript words into places where a cut does not hit speech. The hearing
 * is built first, from raw levels and words; the cut points then derive pauses and quiet windows
 * from it with one threshold. Searching happens in source seconds, while snap() and moves() take
 * and return timeline seconds, converting through the clip when there is one. moves() snaps both
 * ends of each range, then rounds to frames and records what shifted noticeably or stayed on
 * speech.
 */
#include "Tavlen/ai/audio/AISpeechCutPoints.h"

#include "Tavlen/ai/audio/AISpeechCuts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

// Decides which side of a point a word belongs to: a point past the middle counts as after the
// word, even while the word is still sounding.
double wordMiddle(const SpeechTranscript::Word& w) { return (w.start + w.end) / 2; }

double levelOf(const AIAudioLevels::Window& w) { return AIAudioLevels::decibels(std::sqrt(w.meanSquare)); }

std::string twoPlaces(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, end.ptr);
}

}  // namespace

AISpeechHearing::AISpeechHearing(std::optional<std::vector<AIAudioLevels::Window>> given,
                                 const std::optional<std::vector<TimedWord>>& transcript)
    : levels(std::move(given)), hasTranscript(transcript.has_value()) {
    // Tests the member, not the parameter, which has already been moved from.
    if (levels) {
        std::vector<double> db;
        db.reserve(levels->size());
        for (const auto& w : *levels) db.push_back(levelOf(w));
        measuredDB = AISpeechCuts::silenceThreshold(std::move(db));
    }
    if (transcript) {
        // A window that maps source time onto itself, so the words keep their source times.
        const SubtitleClipWindow identity(platform::Uuid::random(), "", 0, std::numeric_limits<double>::infinity(), 0,
                                          1, 0);
        for (auto& sentence : SpeechTranscript::sentences(*transcript, identity, 0.6))
            for (auto& word : sentence.words) words.push_back(std::move(word));
    }
}

AISpeechCutPoints::AISpeechCutPoints(const AISpeechHearing& hearing, std::optional<double> silenceDB, bool snap,
                                     std::optional<EditClip> c)
    : words(hearing.words), snaps(snap), clip(std::move(c)) {
    // A threshold from the caller is used as it is; only the measured one has a floor. Measured
    // -52 becomes -45, measured -38 stays, and no measurement gives -45.
    const double threshold = silenceDB ? *silenceDB : std::max(hearing.measuredDB.value_or(-45), -45.0);
    // Leaves pauses without a value, which snap() treats differently from an empty list: not
    // measured, as against measured with no pause found.
    if (!hearing.levels) return;
    std::vector<Range> found;
    for (const auto& s : AIAudioLevels::report(*hearing.levels, threshold, 0.1).silences) found.push_back({s.start, s.end});
    pauses = std::move(found);
    // Single windows below the threshold, including dips too short to be a pause; snap() falls
    // back on them.
    for (const auto& w : *hearing.levels)
        if (levelOf(w) < threshold) quiet.push_back({w.start, w.end});
}

double AISpeechCutPoints::gapBeforeWord(double t) const {
    const auto w = std::find_if(words.begin(), words.end(), [&](const auto& word) { return wordMiddle(word) > t; });
    if (w == words.end()) return t;
    if (w == words.begin()) return t >= w->start - 0.001 ? w->start - 0.3 : t;
    const auto& p = *(w - 1);
    if (p.end + 0.001 < t && t < w->start - 0.001) return t;
    return std::max(w->start - 0.3, (p.end + w->start) / 2);
}

// Mirror of gapBeforeWord(): the last word whose middle lies before t, and a point at most 0.3 s
// behind it. For a word 2.4 to 2.8 with the next at 3.2, t = 2.7 gives min(3.1, 3.0) = 3.0.
double AISpeechCutPoints::gapAfterWord(double t) const {
    const auto r = std::find_if(words.rbegin(), words.rend(), [&](const auto& word) { return wordMiddle(word) < t; });
    if (r == words.rend()) return t;
    if (r == words.rbegin()) return t <= r->end + 0.001 ? r->end + 0.3 : t;
    const auto& w = *r;
    // In a reverse iterator, one step back is the word that follows in time.
    const auto& n = *(r - 1);
    if (w.end + 0.001 < t && t < n.start - 0.001) return t;
    return std::min(w.end + 0.3, (w.end + n.start) / 2);
}

// Reaches from the middle of the word before g to the middle of the word after it, so a pause may
// overlap a word's edge but the search cannot pass a whole neighbouring word. Beyond the first or
// last word it extends 0.3 s from g; without words, 0.3 s around m.
AISpeechCutPoints::Range AISpeechCutPoints::searchSpan(double m, double g) const {
    if (words.empty()) return {m - 0.3, m + 0.3};
    const auto n = std::find_if(words.begin(), words.end(), [&](const auto& word) { return wordMiddle(word) > g; });
    if (n == words.begin()) return {g - 0.3, std::max(g, wordMiddle(*n))};
    if (n == words.end()) return {std::min(g, wordMiddle(words.back())), g + 0.3};
    return {std::min(g, wordMiddle(*(n - 1))), std::max(g, wordMiddle(*n))};
}

// A range that only touches the span qualifies and is returned whole, not trimmed to it. Distance
// is 0 with g inside, else to the nearer edge; on a tie the earlier entry wins.
std::optional<AISpeechCutPoints::Range> AISpeechCutPoints::nearest(const std::vector<Range>& ranges, double g,
                                                                   Range within) {
    std::optional<Range> best;
    double bestDistance = 0;
    for (const Range& r : ranges) {
        if (!(r.start <= within.end && r.end >= within.start)) continue;
        const double distance =
            (r.start <= g && g <= r.end) ? 0 : std::min(std::fabs(r.start - g), std::fabs(r.end - g));
        if (!best || distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

std::string AISpeechCutPoints::spanText(double s, double e) const {
    return twoPlaces(toTimeline(s)) + "\u2013" + twoPlaces(toTimeline(e)) + " s";
}

// Tries in order: leave the point alone, the gap between words, the nearest pause, the nearest
// quiet window, and last the gap or the given time, flagged onSpeech.
AISpeechCutPoints::Snap AISpeechCutPoints::snap(Side side, double x) const {
    if (!snaps) return {x, std::nullopt, false};
    const double m = toSource(x);
    if (pauses && std::any_of(pauses->begin(), pauses->end(),
                              [&](const Range& p) { return p.start - 0.05 <= m && m <= p.end + 0.05; }))
        return {x, std::nullopt, false};
    const double g = side == Side::start ? gapBeforeWord(m) : gapAfterWord(m);
    if (!pauses) {
        // Exact comparison works because the gap functions return their argument untouched when
        // nothing has to move.
        if (g == m) return {x, std::nullopt, false};
        return {toTimeline(g), "on a word in the transcript: moved to the gap between words", false};
    }
    if (std::any_of(pauses->begin(), pauses->end(), [&](const Range& p) { return p.start <= g && g <= p.end; }))
        return {toTimeline(g), "on speech: moved into the pause between the words", false};
    const Range span = searchSpan(m, g);
    if (const auto p = nearest(*pauses, g, span)) {
        const double middle = (p->start + p->end) / 2;
        // Takes the pause's middle, but stays within 0.3 s of the speech being cut. In a pause
        // from 4.0 to 6.0 a start lands at 5.7 and an end at 4.3; in one from 4.0 to 4.4 both land
        // at 4.2.
        const double point = side == Side::start ? std::max(middle, p->end - 0.3) : std::min(middle, p->start + 0.3);
        return {toTimeline(point), "on speech: moved into the pause " + spanText(p->start, p->end), false};
    }
    if (const auto q = nearest(quiet, g, span))
        return {toTimeline((q->start + q->end) / 2), "on speech: moved to the quiet spot between the words", false};
    // An unmoved point returns x itself rather than a trip through source time, which could alter
    // it by rounding.
    return {g != m ? toTimeline(g) : x,
            words.empty() ? "on speech, no pause within 0.3 s" : "on speech, no pause near it: cut between the words as transcribed",
            true};
}

AISpeechCutPoints::Moves AISpeechCutPoints::moves(const std::vector<Range>& ranges, double a, double b,
                                                  double frame) const {
    Moves out;
    auto settle = [&](double asked, const Snap& snapped) {
        // Only ends strictly inside the clip count; an end on its edge is no new cut.
        if (!(a + 0.000001 < asked && asked < b - 0.000001)) return;
        double c = snapped.time;
        // With 0.04 s frames, 3.47 becomes 87 frames, 3.48 s. Rounding precedes both records, so
        // they hold the rounded time.
        if (frame > 0) c = frame * std::round(c / frame);
        if (std::fabs(c - asked) > 0.05) out.moves.push_back({asked, c, snapped.reason.value_or("rounded to a frame")});
        if (snapped.onSpeech) out.onSpeech.push_back(c);
    };
    for (const Range& r : ranges) {
        Snap first = snap(Side::start, r.start);
        Snap second = snap(Side::end, r.end);
        // Ends within one word can snap to the same gap or swap order. With the word 2.4 to 2.8
        // after one ending at 2.0, a range 2.45 to 2.55 snaps to 2.2 at both ends in the absence
        // of levels; the given times are then used.
        if (!(second.time > first.time)) {
            const char* inside = "inside one word: cut at the given times";
            first = {r.start, inside, false};
            second = {r.end, inside, false};
        }
        settle(r.start, first);
        settle(r.end, second);
    }
    return out;
}

}  // namespace tavlen
