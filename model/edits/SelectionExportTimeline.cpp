/*
 * Builds a separate timeline from the chosen visible clips, leaving the source untouched. Clips
 * are first shifted so that the earliest candidate starts at zero, then sorted into the main
 * track, overlay lanes and audio lanes; if the main track has none, the first overlay lane takes
 * its place. What remains decides how looks are carried over: with a main track alone the gaps
 * close and looks are cut to follow their clips, otherwise the gaps stay and looks are only
 * trimmed and shifted.
 */
#include "model/edits/SelectionExportTimeline.h"

#include "model/edits/LookEdits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

TimelineState selectionTimeline(const TimelineState& source, const std::set<platform::Uuid>& ids) {
    auto selected = [&](const EditClip& c) { return ids.count(c.id) > 0 && !c.isHidden; };
    std::vector<EditClip> candidates;
    for (const EditClip& c : source.allClips())
        if (selected(c)) candidates.push_back(c);
    TimelineState result;
    result.canvasRatio = source.canvasRatio;
    result.frameRate = source.frameRate;
    // With nothing to export the result has just the canvas ratio and frame rate; returning here
    // also keeps the infinite start values below out of any clip time.
    if (candidates.empty()) return result;
    double origin = std::numeric_limits<double>::infinity();
    double latestEnd = -std::numeric_limits<double>::infinity();
    for (const EditClip& c : candidates) {
        origin = std::min(origin, c.timelineStart);
        latestEnd = std::max(latestEnd, c.timelineEnd());
    }
    result.mainVolume = source.mainVolume;
    result.masterVolume = source.masterVolume;
    auto shifted = [&](EditClip c) {
        c.timelineStart -= origin;
        // The following clip may not be part of the selection, so no transition is kept.
        c.transitionAfter = ClipTransition::none;
        return c;
    };
    std::vector<EditClip> main;
    // Start times on the source timeline, index for index with `main`; the looks are matched
    // against these, since the clips themselves are already shifted.
    std::vector<double> mainOriginalStarts;
    for (const EditClip& c : source.mainClips)
        if (selected(c)) {
            main.push_back(shifted(c));
            mainOriginalStarts.push_back(c.timelineStart);
        }
    auto lanesOf = [&](const SharedList<EditLane>& lanes) {
        std::vector<EditLane> out;
        for (const EditLane& lane : lanes) {
            if (lane.isHidden) continue;
            std::vector<EditClip> clips;
            for (const EditClip& c : lane.clips)
                if (selected(c)) clips.push_back(shifted(c));
            if (clips.empty()) continue;
            // A new lane takes over only the clips and the volume; other lane settings stay at
            // their defaults.
            EditLane fresh;
            fresh.clips = clips;
            fresh.volume = lane.volume;
            out.push_back(std::move(fresh));
        }
        return out;
    };
    std::vector<EditLane> overlays = lanesOf(source.overlayTracks);
    std::vector<EditLane> audio = lanesOf(source.audioTracks);
    if (main.empty() && !overlays.empty()) {
        result.mainVolume = overlays.front().volume;
        for (const EditClip& c : overlays.front().clips) {
            EditClip promoted = c;
            // Placement, rotation, opacity and animation belong to the role as an overlay, so they
            // are reset for a main-track clip.
            promoted.placement.reset();
            promoted.rotationDegrees = 0;
            promoted.opacity = 1;
            promoted.animation.reset();
            main.push_back(promoted);
            // Lane clips were already shifted, so adding `origin` restores the source time.
            mainOriginalStarts.push_back(c.timelineStart + origin);
        }
        overlays.erase(overlays.begin());
    }
    const bool packs = overlays.empty() && audio.empty() && !main.empty();
    std::vector<FilterClip> looks;
    if (packs) {
        const std::vector<double> packed = TimelineState::packedStarts(main);
        for (const FilterClip& look : source.filters) {
            const double lookEnd = look.timelineStart + look.duration;
            // Reset for each look, so pieces of two different looks are not joined.
            bool previousGave = false;
            for (std::size_t i = 0; i < main.size(); ++i) {
                const double a = mainOriginalStarts[i];
                const double b = a + main[i].timelineDuration();
                const double lo = std::max(a, look.timelineStart);
                const double hi = std::min(b, lookEnd);
                const double overlap = hi - lo;
                if (overlap <= 0.001) {
                    previousGave = false;
                    continue;
                }
                // Keeps the look at the same offset within its clip. A clip at 10 to 14 s packed
                // to 3 s, under a look from 12 to 20 s, gives a piece at (12 - 10) + 3 = 5 s
                // lasting 2 s.
                const double start = (lo - a) + packed[i];
                // Pieces that touch after packing become one. Clips at 10 to 14 s and 20 to 24 s,
                // packed to 0 and 4 s under one look spanning both, give a single piece from 0 to
                // 8 s.
                if (previousGave && std::fabs(looks.back().timelineStart + looks.back().duration - start) <= 0.001) {
                    looks.back().duration += overlap;
                } else {
                    FilterClip piece;
                    piece.preset = look.preset;
                    piece.strength = look.strength;
                    piece.layer = look.layer;
                    piece.timelineStart = start;
                    piece.duration = overlap;
                    piece.isHidden = false;
                    looks.push_back(piece);
                }
                previousGave = true;
            }
        }
    } else {
        for (const FilterClip& look : source.filters) {
            // With an origin of 5 s and a last end of 12 s, a look from 3 to 8 s is trimmed to 5
            // to 8 s and lands at 0 to 3 s.
            const double lo = std::max(origin, look.timelineStart);
            const double hi = std::min(look.timelineStart + look.duration, latestEnd);
            if (hi - lo <= 0.0005) continue;
            FilterClip copy = look;
            copy.timelineStart = lo - origin;
            copy.duration = hi - lo;
            looks.push_back(copy);
        }
    }
    result.mainClips = main;
    result.overlayTracks = overlays;
    result.audioTracks = audio;
    result.filters = looks;
    LookEdits::compactFilterLayers(result);
    // The looks were placed at packed positions under this same condition, so the clips have to be
    // packed too or the two would drift apart.
    if (overlays.empty() && audio.empty()) result.packMainTrack();
    return result;
}

}  // namespace tavlen
