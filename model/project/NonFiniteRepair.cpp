/*
 * Replaces NaN and infinite numbers in a timeline state or its row heights and reports whether it
 * had to. One Fixer goes through the parts and gathers the answer in a single flag. Plain numbers
 * get a finite default and optional ones become empty, while records with a field table do their
 * own repair. Shared parts are written only when damaged, since a needless write would end the
 * sharing.
 */
#include "model/project/NonFiniteRepair.h"
#include "model/timeline/JsonRead.h"

#include <cmath>

namespace tavlen::NonFiniteRepair {

struct Fixer {
    // Set by any repair and read at the end as the result. Code that borrows it to ask about one
    // part has to put the earlier answer back.
    bool changed = false;

    void fix(double& v, double fallback) {
        if (!std::isfinite(v)) {
            v = fallback;
            changed = true;
        }
    }
    void fix(std::optional<double>& v) {
        if (v && !std::isfinite(*v)) {
            v.reset();
            changed = true;
        }
    }
    void markers(std::vector<ClipMarker>& list) {
        for (ClipMarker& m : list) record(m);
    }
    // Shared markers are unshared only when one of them needs the repair.
    void markers(SharedValue<std::vector<ClipMarker>>& list) {
        std::vector<ClipMarker> copy = list;
        // The flag is cleared to learn about this list alone. If a clip's volume was repaired
        // before and its markers are intact, the list is left as it is and the flag returns to
        // true; without the restore that earlier repair would go unreported.
        const bool before = changed;
        changed = false;
        markers(copy);
        if (changed) list = std::move(copy);
        changed = changed || before;
    }
    // Records with a field table repair themselves, each number to its row's default.
    template <class T>
    void record(T& r) {
        // The repair runs even when the flag is already set; a short-circuiting "changed ||
        // repairNonFinite(r)" would skip every record after the first damaged one.
        changed |= repairNonFinite(r);
    }
    template <class T>
    void record(std::optional<T>& r) {
        if (r) record(*r);
    }
    // A shared part is repaired on a copy, so an intact one stays shared.
    template <class T>
    void record(SharedOptional<T>& r) {
        if (!r) return;
        T copy = *r;
        if (repairNonFinite(copy)) {
            r = std::move(copy);
            changed = true;
        }
    }
    void clip(EditClip& c) {
        // The fallbacks come from a default-built clip, so a changed default in EditClip carries
        // over to the repair.
        const EditClip d{};
        fix(c.sourceStart, d.sourceStart);
        fix(c.sourceDuration, d.sourceDuration);
        fix(c.speed, d.speed);
        fix(c.timelineStart, d.timelineStart);
        fix(c.volume, d.volume);
        fix(c.fadeInDuration, d.fadeInDuration);
        fix(c.fadeOutDuration, d.fadeOutDuration);
        fix(c.transitionDuration, d.transitionDuration);
        fix(c.videoFadeInDuration, d.videoFadeInDuration);
        fix(c.videoFadeOutDuration, d.videoFadeOutDuration);
        fix(c.rotationDegrees, d.rotationDegrees);
        fix(c.opacity, d.opacity);
        fix(c.renderHoldHead, d.renderHoldHead);
        fix(c.renderHoldTail, d.renderHoldTail);
        record(c.placement);
        record(c.crop);
        if (c.animation) {
            // The tracks are reached through pointers into this copy, so their repairs land in it
            // and reach the clip only by the move below. The flag is borrowed and restored as for
            // the markers.
            ClipAnimation a = *c.animation;
            const bool before = changed;
            changed = false;
            for (KeyframeTrack* t : a.tracks()) record(*t);
            if (changed) c.animation = std::move(a);
            changed = changed || before;
        }
        record(c.volumeCurve);
        fix(c.presetAnimation.intensity, ClipPresetAnimation{}.intensity);
        markers(c.markers);
        record(c.soundScene);
        record(c.info);
        fix(c.audioAssetDuration);
    }
};

}  // namespace tavlen::NonFiniteRepair

namespace tavlen {

bool repairNonFinite(TimelineState& s) {
    NonFiniteRepair::Fixer f;
    f.fix(s.mainVolume, 1);
    f.fix(s.masterVolume, 1);
    // Lists and documents without a damaged number stay shared with the undo history.
    s.editEveryClip([&](EditClip& c) { f.clip(c); });
    for (auto* lanes : {&s.overlayTracks, &s.audioTracks})
        for (std::size_t i = 0; i < lanes->size(); ++i) {
            // The volume is repaired in a local copy, and edit(i) is called only for a lane that
            // needs it. NaN equals nothing, itself included, so a damaged volume always differs
            // from the fallback 1 in the comparison below.
            double volume = (*lanes)[i].volume;
            f.fix(volume, 1);
            if (!(volume == (*lanes)[i].volume)) lanes->edit(i).volume = volume;
        }
    for (FilterClip& look : s.filters) f.record(look);
    for (ShapeAnnotation& sh : s.shapes) f.record(sh);
    for (TextOverlay& t : s.textOverlays) f.record(t);
    f.markers(s.rulerMarkers);
    // The cues stay shared with the undo history unless one of them is damaged.
    if (s.subtitle && hasNonFinite(*s.subtitle)) {
        SubtitleDocumentModel document = *s.subtitle;
        // This call goes past the Fixer, so the flag has to be set by hand.
        repairNonFinite(document);
        s.subtitle = std::move(document);
        f.changed = true;
    }
    if (s.subtitleCompanion) f.record(s.subtitleCompanion->translation);
    f.record(s.subtitleLayout);
    f.record(s.translationLayout);
    f.record(s.projectSubtitleStyle);
    f.record(s.subtitleHighlight);
    return f.changed;
}

// Nothing is made up for a height: a damaged main or uniform height becomes unset, and a damaged
// lane height loses its entry.
bool repairNonFinite(TimelineRowHeights& heights) {
    NonFiniteRepair::Fixer f;
    f.fix(heights.main);
    f.fix(heights.uniform);
    for (auto it = heights.lanes.begin(); it != heights.lanes.end();) {
        if (std::isfinite(it->second)) {
            ++it;
        } else {
            // erase returns the next entry, so the loop steps forward here or in the other branch,
            // never in its header; stepping from the erased iterator would be undefined.
            it = heights.lanes.erase(it);
            f.changed = true;
        }
    }
    return f.changed;
}

bool NonFiniteRepair::repair(TimelineState& state) { return repairNonFinite(state); }

}  // namespace tavlen
