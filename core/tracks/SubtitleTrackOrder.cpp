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
    // One pass numbers the cues and sees whether they are in order: an edit of a few cues in a
    // long document walks it once, and only a document out of order is sorted and numbered again.
    bool inOrder = true;
    for (std::size_t p = 0; p < doc.cues.size(); ++p) {
        doc.cues[p].index = static_cast<std::int64_t>(p) + 1;
        if (p > 0 && doc.cues[p].start < doc.cues[p - 1].start) inOrder = false;
    }
    if (inOrder) return;
    std::stable_sort(doc.cues.begin(), doc.cues.end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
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
