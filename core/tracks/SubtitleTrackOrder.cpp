#include "core/tracks/SubtitleTrackOrder.h"

#include "core/subtitles/SubtitleCueWords.h"

#include <algorithm>
#include <cmath>

namespace tavlen::SubtitleTrackOrder {

SubtitleCue* find(SubtitleDocumentModel& doc, const platform::Uuid& id) {
    auto it = std::find_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.id == id; });
    return it == doc.cues.end() ? nullptr : &*it;
}

const SubtitleCue* find(const SubtitleDocumentModel& doc, const platform::Uuid& id) {
    return find(const_cast<SubtitleDocumentModel&>(doc), id);
}

void sortByTime(SubtitleDocumentModel& doc) {
    const auto byStart = [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; };
    if (!std::is_sorted(doc.cues.begin(), doc.cues.end(), byStart))
        std::stable_sort(doc.cues.begin(), doc.cues.end(), byStart);
    doc.reindex();
}

void insertInOrder(SubtitleDocumentModel& doc, SubtitleCue cue) {
    auto at = std::find_if(doc.cues.begin(), doc.cues.end(), [&](const SubtitleCue& c) { return c.start > cue.start; });
    doc.cues.insert(at, std::move(cue));
    doc.reindex();
}

const SubtitleCue* bestOverlap(const SubtitleDocumentModel& original, double start, double end) {
    const SubtitleCue* best = nullptr;
    double most = 0;
    for (const SubtitleCue& cue : original.cues) {
        const double overlap = std::min(end, cue.end) - std::max(start, cue.start);
        if (overlap > most) {
            most = overlap;
            best = &cue;
        }
    }
    return best;
}

void keepWordsInPlace(SubtitleCue& cue, double oldStart, double oldEnd) {
    if (std::fabs((cue.start - oldStart) - (cue.end - oldEnd)) < 1e-9) return;
    SubtitleCueWords::keepInPlace(cue, oldStart);
}

}  // namespace tavlen::SubtitleTrackOrder
