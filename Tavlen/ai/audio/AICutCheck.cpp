/*
 * Checks how the cuts of a timeline sit against the speech under them. boundaries turns a set of
 * clips into the times where one starts or ends. judge takes one side of such a cut, asks the
 * speech cut points where it would better lie, and gives a verdict with, where possible, a
 * suggested move; word names the word concerned. The JSON functions and onSpeechCount then report
 * on edges, which hold an outgoing side, an incoming side or both.
 */
#include "Tavlen/ai/audio/AICutCheck.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"

#include <algorithm>
#include <cmath>

namespace tavlen::AICutCheck {

using mcpkit::JSONValue;

namespace {

double millis(double seconds) { return AIAudioLevels::rounded(seconds, 0.001); }

double endOf(const EditClip& clip) { return clip.timelineStart + clip.sourceDuration / clip.effectiveSpeed(); }

double mediaLength(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    if (clip.audioAssetDuration) return *clip.audioAssetDuration;
    return clip.sourceDuration;
}

}  // namespace

std::vector<Boundary> boundaries(const std::vector<EditClip>& clips, std::optional<double> from,
                                 std::optional<double> to, double tolerance) {
    std::vector<EditClip> sorted = clips;
    // The loop compares neighbours, so clips must be in time order; a stable sort keeps clips with
    // equal starts in the order given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    std::vector<Boundary> all;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const EditClip& clip = sorted[i];
        if (i == 0) {
            // The first clip has nothing before it, so its start is a boundary with an incoming
            // side alone.
            all.push_back({clip.timelineStart, std::nullopt, clip, std::nullopt});
            continue;
        }
        const EditClip& previous = sorted[i - 1];
        const double previousEnd = endOf(previous), start = clip.timelineStart;
        // Clips that touch or overlap share one boundary at the later clip's start; a gap makes
        // two. With a tolerance of 0.01 s, a clip ending at 5 s and one starting at 5.005 s give
        // one boundary, while a start at 6 s gives boundaries at 5 and 6 s.
        if (start <= previousEnd + tolerance) {
            std::optional<double> transition;
            const double overlap = previousEnd - start;
            // An overlap counts as a transition when the earlier clip also has one set; its length
            // is the overlap itself.
            if (overlap > tolerance && previous.transitionAfter != ClipTransition::none) transition = overlap;
            all.push_back({start, previous, clip, transition});
        } else {
            all.push_back({previousEnd, previous, std::nullopt, std::nullopt});
            all.push_back({start, std::nullopt, clip, std::nullopt});
        }
    }
    if (!sorted.empty()) all.push_back({endOf(sorted.back()), sorted.back(), std::nullopt, std::nullopt});
    // The window is applied after all boundaries are built, so a cut near its edge still knows the
    // neighbour that lies outside.
    std::vector<Boundary> kept;
    for (Boundary& b : all)
        if ((!from || b.at >= *from - tolerance) && (!to || b.at <= *to + tolerance)) kept.push_back(std::move(b));
    return kept;
}

std::optional<std::string> word(double t, const std::vector<SpeechTranscript::Word>& words,
                                std::optional<AISpeechCutPoints::Range> pause) {
    std::vector<const SpeechTranscript::Word*> candidates;
    for (const SpeechTranscript::Word& w : words) {
        if (!pause)
            candidates.push_back(&w);
        else if (t < pause->start ? w.end <= pause->start + 0.05 : w.end >= pause->end - 0.05)
            candidates.push_back(&w);
    }
    // A word that contains the time wins over one that merely has an edge close to it.
    for (const SpeechTranscript::Word* w : candidates)
        if (w->start - 0.001 <= t && t <= w->end + 0.001) return w->text;
    const SpeechTranscript::Word* best = nullptr;
    double bestDistance = 0;
    for (const SpeechTranscript::Word* w : candidates) {
        const double distance = std::min(std::abs(w->start - t), std::abs(w->end - t));
        if (!best || distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    // Beyond 0.3 s from the nearest edge no word is named, since it would have little to do with
    // the cut.
    if (best && bestDistance <= 0.3) return best->text;
    return std::nullopt;
}

Side judge(const EditClip& clip, AISpeechCutPoints::Side end, double at, const AISpeechCutPoints& points, double frame,
           const EditClip* sound) {
    const EditClip& s = sound ? *sound : clip;
    // Speech is looked up in the seconds of the clip that carries the sound. With its in point at
    // 5 s, its start at 10 s and speed 2, a cut at 12 s is at 5 + 2 * 2 = 9 s in the file.
    const double u = s.sourceStart + (at - s.timelineStart) * s.speed;
    const AISpeechCutPoints::Snap snapped = points.snap(end, u);
    Side side{clip.id, end, at, Verdict{}, std::nullopt, std::nullopt};
    // Without a reason from snap the side keeps its default verdict and gets no suggestion.
    if (!snapped.reason) return side;
    const double m = snapped.time;
    std::optional<AISpeechCutPoints::Range> pause;
    // Looks for the pause around the snapped time, not around the cut as it stands. pauses is
    // optional and may be absent.
    if (points.pauses)
        for (const AISpeechCutPoints::Range& p : *points.pauses)
            if (p.start <= m && m <= p.end) {
                pause = p;
                break;
            }
    // Tried when the snapped time is in no pause. This tests the present cut: within 0.05 s of a
    // quiet range it is accepted as it is, without a suggestion.
    if (!pause)
        for (const AISpeechCutPoints::Range& q : points.quiet)
            if (q.start - 0.05 <= u && u <= q.end + 0.05) {
                side.verdict = {Verdict::Kind::quietSpot, std::nullopt, {}};
                return side;
            }
    side.verdict = Verdict::onSpeech(word(u, points.words, pause), *snapped.reason);
    // The better time goes back to the timeline through the sound's clip and onto a whole frame:
    // 12.03 s with 0.04 s frames becomes 12.04 s. It is then turned into source seconds of the
    // judged clip, which may have another in point or speed.
    double y = s.timelineStart + (m - s.sourceStart) / s.speed;
    if (frame > 0) y = frame * std::round(y / frame);
    const double source = clip.sourceStart + clip.speed * (y - clip.timelineStart);
    // Suggests nothing when the frame rounding leads back to the present cut, or when the clip's
    // own media does not reach the new point. The max below removes a tiny negative that the
    // tolerance let through.
    if (std::abs(y - at) > 0.000001 && source >= -0.000001 && source <= mediaLength(clip) + 0.000001) {
        side.suggestedSource = std::max(source, 0.0);
        side.suggestedAt = y;
    }
    return side;
}

JSONValue Side::json(std::size_t idLength) const {
    // The ID is shortened to the first idLength characters of its lower-case text.
    JSONValue::Object out{{"clip", lower(clipID.toString()).substr(0, idLength)}};
    switch (verdict.kind) {
        case Verdict::Kind::onSpeech:
            out["status"] = "on_speech";
            if (verdict.word) out["word"] = *verdict.word;
            out["why"] = verdict.text;
            break;
        case Verdict::Kind::unheard:
            out["status"] = "unheard";
            out["note"] = verdict.text;
            break;
        case Verdict::Kind::inPause: out["status"] = "in_pause"; break;
        case Verdict::Kind::quietSpot:
            out["status"] = "quiet_spot";
            out["why"] = "no full pause within reach: the cut sits in the quietest moment between two words (cut_speech "
                         "would cut here too)";
            break;
    }
    if (suggestedSource && suggestedAt) {
        // The suggestion names the in point or the out point to change, depending on which end of
        // the clip was judged, and suggested_at gives the same place on the timeline.
        out[end == AISpeechCutPoints::Side::start ? "suggested_source_in" : "suggested_source_out"] =
            millis(*suggestedSource);
        out["suggested_at"] = millis(*suggestedAt);
    }
    return JSONValue(std::move(out));
}

JSONValue::Array json(const std::vector<Edge>& edges, std::size_t idLength) {
    JSONValue::Array out;
    for (const Edge& e : edges) {
        JSONValue::Object row{{"at", millis(e.at)}};
        if (e.transition) row["transition"] = millis(*e.transition);
        if (e.outgoing) row["out"] = e.outgoing->json(idLength);
        if (e.incoming) row["in"] = e.incoming->json(idLength);
        out.emplace_back(std::move(row));
    }
    return out;
}

int onSpeechCount(const std::vector<Edge>& edges) {
    int n = 0;
    // Counts sides, not edges: a cut with speech on both sides adds 2.
    for (const Edge& e : edges)
        for (const std::optional<Side>* side : {&e.outgoing, &e.incoming})
            if (*side && (*side)->verdict.kind == Verdict::Kind::onSpeech) ++n;
    return n;
}

}  // namespace tavlen::AICutCheck
