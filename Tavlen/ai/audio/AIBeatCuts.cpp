/*
 * Works out where the clips of a run go so that cuts fall on beats, and writes that into a
 * timeline state. snapToFrames prepares the beats, place walks the run with a cursor and picks an
 * end beat for each clip, and apply carries the result to the clips, their linked clips and what
 * follows the run. Placement works in timeline seconds; apply converts lengths to source seconds
 * by the clip's speed.
 */
#include "Tavlen/ai/audio/AIBeatCuts.h"

#include "model/edits/AITimelineEdits.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace tavlen::AIBeatCuts {

namespace {

double clipEnd(const EditClip& clip) { return clip.timelineStart + clip.sourceDuration / clip.effectiveSpeed(); }

double mediaLength(const EditClip& clip) {
    if (clip.info) return clip.info->duration;
    if (clip.audioAssetDuration) return *clip.audioAssetDuration;
    return clip.sourceDuration;
}

// Index of the listed beat nearest to `time`, the earlier on a tie.
template <typename Index>
std::optional<std::size_t> nearest(const std::vector<double>& beats, const std::vector<Index>& among, double time) {
    // Stays empty when no beats are listed, which place takes as no beat to end on.
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (const Index i : among) {
        const double distance = std::abs(beats[i] - time);
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::vector<double> snapToFrames(const std::vector<double>& beats, double frameDuration) {
    // Written as a negation so that a NaN frame duration also returns the beats unchanged.
    if (!(frameDuration > 0)) return beats;
    std::vector<double> out;
    std::set<long long> taken;
    for (const double t : beats) {
        const long long frame = std::llround(t / frameDuration);
        // The first beat on a frame wins. With 0.04 s frames, beats at 0.99 and 1.01 s both round
        // to frame 25, and a single beat at 1.0 s remains.
        if (taken.insert(frame).second) out.push_back(static_cast<double>(frame) * frameDuration);
    }
    return out;
}

int beatCount(const std::vector<double>& beats, double from, double to) {
    const auto within = std::count_if(beats.begin(), beats.end(),
                                      [&](double t) { return from - slack <= t && t <= to + slack; });
    // Beats at 1, 1.5 and 2 s between 1 and 2 s are three beats and two intervals. Without the
    // zero case an empty span would give -1.
    return within == 0 ? 0 : static_cast<int>(within) - 1;
}

std::vector<Placed> place(const std::vector<Clip>& clips, const std::vector<double>& beats,
                          std::optional<int> beatsPerClip) {
    std::vector<Placed> out;
    if (clips.empty()) return out;
    const bool fixed = beatsPerClip && *beatsPerClip > 0;
    std::vector<std::size_t> all(beats.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    // The run's first start stays put. From there each clip starts where the one before it ends,
    // so gaps inside the run close.
    double cursor = clips.front().start;
    for (const Clip& clip : clips) {
        std::vector<std::size_t> candidates;
        // Beats this clip could end on. With the cursor at 10 s and a maxDuration of 3 s, they lie
        // between 10.4 and 13 s, give or take the slack.
        for (std::size_t i = 0; i < beats.size(); ++i)
            if (cursor + shortestClip - slack < beats[i] && beats[i] <= cursor + clip.maxDuration + slack)
                candidates.push_back(i);
        std::optional<std::size_t> taken;
        if (fixed) {
            if (const auto k = nearest(beats, all, cursor)) {
                // Counts from the beat nearest the clip's start. With beats each 0.5 s from 0, a
                // start at 2 s is beat 4, and four beats per clip aim at beat 8, at 4 s. If the
                // media ends at 3.2 s, the clip stops at beat 6, at 3 s.
                const std::size_t last = *k + static_cast<std::size_t>(*beatsPerClip);
                for (const std::size_t i : candidates)
                    if (i <= last) taken = i;  // candidates ascend: the last one kept is the largest
            }
        } else {
            // Aims at the end the clip would have at its old length, measured from its new start.
            taken = nearest(beats, candidates, cursor + clip.duration);
        }
        // The fallback when no beat fits: the old length and no beat count. The next clip then
        // starts off the beat but can still end on one.
        Placed placed{clip.id, cursor, clip.duration, std::nullopt};
        if (taken) {
            placed.duration = beats[*taken] - cursor;
            placed.beats = beatCount(beats, cursor, beats[*taken]);
        }
        cursor += placed.duration;
        out.push_back(placed);
    }
    return out;
}

void retimeLinked(EditClip& clip, double endShift, double startShift) {
    const double oldEnd = clipEnd(clip);
    // Both edges move by the shifts of the main clip. A linked clip from 10 to 14 s with a start
    // shift of 1 and an end shift of -1 runs from 11 to 13 s. The start cannot go below 0.
    const double start = std::max(clip.timelineStart + startShift, 0.0);
    const double length = std::max(oldEnd + endShift - start, shortestClip);
    const double v = clip.speed;
    const double bound = mediaLength(clip) - clip.sourceStart;
    clip.timelineStart = start;
    // A clip without a media length of its own whose in point lies past its stored length has
    // nothing to bound it by: it keeps its length rather than becoming negative.
    if (bound > 0) clip.sourceDuration = std::min(v * length, bound);
}

void apply(const std::vector<Placed>& placed, TimelineState& state) {
    std::unordered_set<platform::Uuid> placedIDs;
    for (const Placed& p : placed) placedIDs.insert(p.id);
    std::unordered_set<platform::Uuid> touched = placedIDs;

    double oldEnd = 0;
    bool any = false;
    // The run's old end has to be measured before the loop below re-times the clips.
    for (const Placed& p : placed)
        if (const EditClip* clip = state.clip(p.id)) {
            oldEnd = any ? std::max(oldEnd, clipEnd(*clip)) : clipEnd(*clip);
            any = true;
        }

    // Edits a copy of the lane and sets it back whole; an ID that is no longer in the state is
    // skipped.
    auto change = [&](const platform::Uuid& id, const std::function<void(EditClip&)>& edit) {
        const std::optional<ClipLocation> where = state.location(id);
        if (!where) return;
        std::vector<EditClip> lane = state.clips(where->track);
        edit(lane[where->clipIndex]);
        state.setClips(std::move(lane), where->track);
    };

    for (const Placed& p : placed) {
        const EditClip* clip = state.clip(p.id);
        if (!clip) continue;
        // Both old edges are read before change replaces the lane that clip points into.
        const double s0 = clip->timelineStart;
        const double e0 = clipEnd(*clip);
        change(p.id, [&](EditClip& c) {
            c.timelineStart = p.start;
            // 1.5 s on the timeline at speed 2 use 3 s of source.
            c.sourceDuration = p.duration * c.speed;
        });
        const double startShift = p.start - s0;
        const double endShift = p.start + p.duration - e0;
        for (const platform::Uuid& linked : state.linkedClipIDs(p.id)) {
            // A linked clip that is itself in the run has its own placement, which the shift would
            // overwrite.
            if (placedIDs.count(linked)) continue;
            touched.insert(linked);
            change(linked, [&](EditClip& c) { retimeLinked(c, endShift, startShift); });
        }
    }

    // An empty placement leaves both ends equal, so the ripple amount is 0.
    double newEnd = oldEnd;
    if (!placed.empty()) {
        newEnd = placed.front().start + placed.front().duration;
        for (const Placed& p : placed) newEnd = std::max(newEnd, p.start + p.duration);
    }
    AITimelineEdits::ripple(state, oldEnd, newEnd - oldEnd, touched, true);
    AITimelineEdits::sortLanes(state);
}

}  // namespace tavlen::AIBeatCuts
