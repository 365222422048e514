#pragma once
// What a drag on the timeline moves, precomputed when the drag begins, and its
// resolution for one pointer offset: the group's offset, the guides, and either the
// main-track insertion point or a push of the dragged clip's own track.

#include "model/rules/TimelineSnap.h"
#include "model/rules/TimelineSpan.h"
#include "model/timeline/EditClip.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavlen {

struct TimelineState;

struct SameTrackPush {
    double at = 0;      // where the dragged clip lands: the gap's start
    double amount = 0;  // how much later the track's following clips move
    friend bool operator==(const SameTrackPush&, const SameTrackPush&) = default;
};

struct DragResolution {
    double delta = 0;
    std::vector<double> guides;
    std::optional<TimelineSnap::MainInsertion> mainInsertion;
    std::optional<SameTrackPush> sameTrackPush;
    friend bool operator==(const DragResolution&, const DragResolution&) = default;
};

struct ClipDragPlan {
    // Overlaps this small between a moving clip and a neighbour do not count.
    static constexpr double overlapSlack = 0.0001;

    struct Magnet {
        std::vector<EditClip> rest;    // main-track clips that stay, in track order
        std::vector<EditClip> moving;  // main-track clips that move, in track order
        friend bool operator==(const Magnet&, const Magnet&) = default;
    };

    struct Member {
        enum class Kind { clip, shape, text, subtitleCue, filter };
        platform::Uuid id;
        TimelineSpan span;
        std::vector<TimelineSpan> obstacles;  // same-track clips that stay, by start; clips only
        Kind kind = Kind::clip;
        std::optional<platform::Uuid> host;   // the main-track clip a linked item follows
        friend bool operator==(const Member&, const Member&) = default;
    };

    struct Item {
        platform::Uuid id;
        TimelineSpan span;
    };

    struct Allowed {
        double delta = 0;
        double lower = 0;
        double upper = 0;
        friend bool operator==(const Allowed&, const Allowed&) = default;
    };

    struct Gap {
        double start = 0;
        double length = 0;
        friend bool operator==(const Gap&, const Gap&) = default;
    };

    platform::Uuid draggedID;
    TimelineSpan draggedSpan;
    std::vector<Member> members;
    std::vector<double> candidates;
    std::optional<Magnet> magnet;

    // Nothing when the dragged clip is not in the timeline.
    static std::optional<ClipDragPlan> build(const platform::Uuid& dragging, const TimelineState& state,
                                             const std::unordered_set<platform::Uuid>& movingClipIDs,
                                             std::vector<double> candidates, bool magnet);
    // Ids no longer in the timeline are skipped.
    static std::vector<Member> clipMembers(const std::unordered_set<platform::Uuid>& ids, const TimelineState& state);

    ClipDragPlan addingSelected(const std::vector<Item>& shapes, const std::vector<Item>& texts,
                                const std::vector<Item>& cues, const std::vector<Item>& filters) const;

    // Takes any record of five attachment lists (clips, shapes, texts, cues, filters) whose
    // entries carry an id, a span and a host, such as the linkage's.
    template <class Attachments>
    ClipDragPlan addingAttachments(const Attachments& a) const {
        ClipDragPlan plan = *this;
        std::unordered_set<platform::Uuid> present;
        for (const Member& m : plan.members) present.insert(m.id);
        auto add = [&](const auto& list, Member::Kind kind) {
            for (const auto& item : list)
                if (present.insert(item.id).second)
                    plan.members.push_back(Member{item.id, item.span, {}, kind, item.host});
        };
        add(a.clips, Member::Kind::clip);
        add(a.filters, Member::Kind::filter);
        add(a.shapes, Member::Kind::shape);
        add(a.texts, Member::Kind::text);
        add(a.cues, Member::Kind::subtitleCue);
        return plan;
    }

    DragResolution resolve(double delta, double pixelsPerSecond) const;

    // Whether a clip at `span` already overlaps the neighbour at `obstacle` (beyond the
    // slack): such a neighbour never holds it back.
    static bool alreadyOverlaps(const TimelineSpan& span, const TimelineSpan& obstacle);
    // How far a clip at `span` may reach among its track's other clips (`obstacles`) before it
    // meets one: from the latest end before it to the earliest start after it, infinite on a
    // side with no neighbour. The same stop as a drag's, for edges that move alone.
    static TimelineSpan neighbourRoom(const TimelineSpan& span, const std::vector<TimelineSpan>& obstacles);
    // The room of a clip on an overlay or audio lane among that lane's other clips; nothing
    // for a main-track clip (the magnet or the user's order keeps that track) or a gone one.
    static std::optional<TimelineSpan> laneRoom(const TimelineState& state, const platform::Uuid& clipID);

    double minimumDelta() const;
    TimelineSpan groupSpan() const;
    Allowed allowedDelta(double proposed) const;
    std::optional<Gap> sameTrackGap(double around) const;

    friend bool operator==(const ClipDragPlan&, const ClipDragPlan&) = default;
};

}  // namespace tavlen
