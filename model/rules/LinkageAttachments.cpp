// Items that sit only over dragged main-track clips and travel with them live.
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineLinkage.h"

namespace tavlen::TimelineLinkage {

// Merges the ids of all five lists into one set, losing which kind each id belongs to.
std::unordered_set<platform::Uuid> Attachments::attachmentIDs() const {
    std::unordered_set<platform::Uuid> ids;
    for (const auto* list : {&clips, &shapes, &texts, &cues, &filters})
        for (const auto& a : *list) ids.insert(a.id);
    return ids;
}

// An item is attached only if it overlaps at least one main clip and each main clip it overlaps is
// a host. With main clips A at 0–5 and B at 5–10, an item at 4–6 is left out when only A is
// dragged and attached when both are.
Attachments attachments(const std::unordered_set<platform::Uuid>& hosts, const TimelineState& state) {
    Attachments out;
    if (hosts.empty()) return out;
    std::vector<Piece> main;
    main.reserve(state.mainClips.size());
    for (const auto& c : state.mainClips) main.push_back(Piece::of(c));
    const PieceList pieces(std::move(main));
    std::vector<const Piece*> under;

    // Shared test for all item kinds. It reuses the buffer `under` between queries, and records
    // the first piece reported there as the item's host.
    auto visit = [&](std::vector<Attachment>& list, const platform::Uuid& id, double S, double E) {
        pieces.overlapping(S, E, under);
        if (under.empty()) return;
        for (const Piece* p : under)
            if (!hosts.count(p->id)) return;
        list.push_back({id, {S, E}, under.front()->id});
    };
    for (const auto* lanes : {&state.overlayTracks, &state.audioTracks})
        for (const auto& lane : *lanes)
            for (const auto& c : lane.clips) visit(out.clips, c.id, c.timelineStart, c.timelineEnd());
    for (const auto& s : state.shapes) visit(out.shapes, s.id, s.timelineStart, s.timelineStart + s.duration);
    for (const auto& t : state.textOverlays) visit(out.texts, t.id, t.timelineStart, t.timelineStart + t.duration);
    for (const auto& c : TimelineCues::allSubtitleCues(state)) visit(out.cues, c.id, c.start, c.end);
    for (const auto& f : state.filters) visit(out.filters, f.id, f.timelineStart, f.timelineStart + f.duration);
    return out;
}

}  // namespace tavlen::TimelineLinkage
