// Joining the segmented windows of a generation into one document.
#include <unordered_map>

#include "core/tracks/SubtitleCueTiming.h"
#include "core/tracks/SubtitleOverlap.h"
#include "core/tracks/SubtitleSegmenter.h"
#include "core/tracks/SubtitleSourceOverlap.h"

namespace tavlen::SubtitleSegmenter {

// Pools the cues and metadata of all windows, resolves overlaps, shifts word timings to match,
// then orders the cues, applies timing limits and marks reading speed. Each step works on the cues
// the one before it left.
GeneratedSubtitles assemble(const std::vector<SegmentedSubtitles>& segmented,
                            const std::vector<SubtitleClipWindow>& windows, const SubtitleSegmentationConfig& config) {
    std::vector<SubtitleCue> cues;
    std::unordered_map<platform::Uuid, CueMeta> meta;
    for (const auto& s : segmented) {
        cues.insert(cues.end(), s.cues.begin(), s.cues.end());
        // Insert keeps the entry already there if an id comes up twice.
        meta.insert(s.meta.begin(), s.meta.end());
    }
    // Recorded before overlaps are resolved, because the old starts are needed afterwards to see
    // how far each cue moved.
    std::unordered_map<platform::Uuid, double> startBefore;
    for (const auto& c : cues) startBefore[c.id] = c.start;
    std::unordered_map<platform::Uuid, const SubtitleClipWindow*> windowOf;
    for (const auto& w : windows) windowOf.try_emplace(w.clipID, &w);  // the first window of a clip wins
    const SubtitleSourceOverlap::LaneRank laneRank = [&](const std::optional<platform::Uuid>& clip) -> std::int64_t {
        // Cues without a clip, or with a clip that has no window, share rank -1.
        if (!clip) return -1;
        const auto it = windowOf.find(*clip);
        return it == windowOf.end() ? -1 : it->second->laneRank;
    };

    cues = SubtitleSourceOverlap::resolve(cues, meta, laneRank, config);
    for (auto& c : cues) {
        // Word timings count from the cue's start: a trimmed start keeps them at their instants.
        const double d = c.start - startBefore[c.id];
        // If a cue's start moves from 10.0 to 10.4, a word at 1.0 becomes 0.6 and is still heard
        // at 11.0.
        if (d != 0 && c.words)
            for (auto& w : *c.words) w.start -= d, w.end -= d;
    }
    // Keeps metadata only for the cues that came through the overlap step, so none is returned for
    // a cue that is gone.
    std::unordered_map<platform::Uuid, CueMeta> kept;
    for (const auto& c : cues)
        if (const auto it = meta.find(c.id); it != meta.end()) kept.insert(*it);
    meta = std::move(kept);

    cues = SubtitleOverlap::ordered(cues, meta, laneRank);
    // A cue is limited by the end of its own clip on the timeline; one whose clip is unknown gets
    // no limit.
    SubtitleCueTiming::Limits limits;
    for (const auto& c : cues) {
        const auto m = meta.find(c.id);
        if (m == meta.end() || !m->second.provenance || !m->second.provenance->clipID) continue;
        if (const auto w = windowOf.find(*m->second.provenance->clipID); w != windowOf.end())
            limits[c.id] = w->second->timelineEnd();
    }
    SubtitleCueTiming::apply(cues, limits, config);
    // Comes after the timing step so that it sees the final cue times.
    SubtitleCueTiming::markReadingSpeed(cues, meta, config);

    GeneratedSubtitles out;
    out.document.cues = std::move(cues);
    out.document.reindex();
    out.meta = std::move(meta);
    return out;
}

}  // namespace tavlen::SubtitleSegmenter
