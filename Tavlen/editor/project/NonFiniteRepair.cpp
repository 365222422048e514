/*
 * Walks a timeline in place and swaps NaN and infinite numbers for finite ones, mostly the value a
 * freshly built object of the same type has. One Fixer carries the changed flag through the whole
 * walk, so a single repair anywhere makes the result true. Small helpers handle the shapes that
 * recur, such as markers, colours and subtitle documents. Some shared parts are repaired in a copy
 * and written back when it differs, while others are fixed where they stand.
 */
#include "Tavlen/editor/project/NonFiniteRepair.h"

#include <cmath>

namespace tavlen::NonFiniteRepair {

namespace {

struct Fixer {
    bool changed = false;

    // The fallback must itself be finite, as it is stored unchecked; finite values pass untouched,
    // even ones out of range for their field.
    void fix(double& v, double fallback) {
        if (!std::isfinite(v)) {
            v = fallback;
            changed = true;
        }
    }
    // An optional number has no need of a fallback: a damaged one becomes absent. An empty one
    // stays empty and doesn't count as a change.
    void fix(std::optional<double>& v) {
        if (v && !std::isfinite(*v)) {
            v.reset();
            changed = true;
        }
    }
    void track(KeyframeTrack& t) {
        const Keyframe d{};
        // Keys are repaired, not removed, so the track keeps its length and order.
        for (Keyframe& k : t.keys) {
            fix(k.time, d.time);
            fix(k.value, d.value);
        }
    }
    void markers(std::vector<ClipMarker>& list) {
        for (ClipMarker& m : list) fix(m.sourceTime, 0);
    }
    void color(SubtitleColor& c, const SubtitleColor& d) {
        fix(c.red, d.red);
        fix(c.green, d.green);
        fix(c.blue, d.blue);
        fix(c.opacity, d.opacity);
    }
    // Subtitle records are read strictly: a null in place of a number would make the
    // whole project unreadable, so their numbers must be repaired before writing.
    void document(SubtitleDocumentModel& doc) {
        for (SubtitleCue& cue : doc.cues) {
            fix(cue.start, 0);
            // The start is repaired first because it is the fallback for the end. A cue from 4 to
            // NaN becomes 4 to 4, and one from NaN to 7 becomes 0 to 7.
            fix(cue.end, cue.start);
            if (cue.words)
                for (SubtitleCueWord& w : *cue.words) {
                    fix(w.start, 0);
                    fix(w.end, w.start);
                }
        }
        const SubtitleStyle d{};
        for (SubtitleStyle& st : doc.styles) {
            fix(st.fontSize, d.fontSize);
            fix(st.scaleX, d.scaleX);
            fix(st.scaleY, d.scaleY);
            fix(st.spacing, d.spacing);
            fix(st.angle, d.angle);
            fix(st.outline, d.outline);
            fix(st.shadow, d.shadow);
        }
    }
    void layout(std::optional<SubtitleLayout>& l) {
        if (l) fix(l->fontScale, SubtitleLayout{}.fontScale);
    }
    void burnIn(BurnInStyle& b) {
        // The defaults come from defaultStyle() here, not from a default-built object as in the
        // other helpers.
        const BurnInStyle d = BurnInStyle::defaultStyle();
        fix(b.fontSize, d.fontSize);
        fix(b.outlineWidth, d.outlineWidth);
        fix(b.shadowOffset, d.shadowOffset);
        fix(b.letterSpacing, d.letterSpacing);
        fix(b.lineSpacing, d.lineSpacing);
        color(b.fillColor, d.fillColor);
        color(b.outlineColor, d.outlineColor);
        color(b.shadowColor, d.shadowColor);
    }
    void clip(EditClip& c) {
        // A default-built clip supplies the fallbacks, so a new default in EditClip changes the
        // repair too.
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
        if (c.placement) {
            const ClipPlacement p{};
            fix(c.placement->centerX, p.centerX);
            fix(c.placement->centerY, p.centerY);
            fix(c.placement->width, p.width);
            fix(c.placement->height, p.height);
        }
        if (c.crop) {
            // A damaged side falls back to no crop; the other sides keep theirs.
            fix(c.crop->top, 0);
            fix(c.crop->bottom, 0);
            fix(c.crop->leading, 0);
            fix(c.crop->trailing, 0);
        }
        if (c.animation)
            for (KeyframeTrack* t : c.animation->tracks()) track(*t);
        track(c.volumeCurve);
        fix(c.presetAnimation.intensity, ClipPresetAnimation{}.intensity);
        markers(c.markers);
        if (c.soundScene) {
            const SoundScene s{};
            fix(c.soundScene->amount, s.amount);
            fix(c.soundScene->first, s.first);
            fix(c.soundScene->second, s.second);
        }
        if (c.info) {
            fix(c.info->duration, 0);
            fix(c.info->displaySize.width, 0);
            fix(c.info->displaySize.height, 0);
            fix(c.info->frameRate, 0);
            // The one-argument form empties the interval if it is damaged, where the facts above
            // become 0.
            fix(c.info->keyframeInterval);
        }
        fix(c.audioAssetDuration);
    }
};

}  // namespace

bool repair(TimelineState& s) {
    Fixer f;
    f.fix(s.mainVolume, 1);
    f.fix(s.masterVolume, 1);
    // Lists and documents without a damaged number stay shared with the undo history.
    s.editEveryClip([&](EditClip& c) { f.clip(c); });
    for (auto* lanes : {&s.overlayTracks, &s.audioTracks})
        for (std::size_t i = 0; i < lanes->size(); ++i) {
            // The repair works on a copy of the number, as edit() is for lanes that really change.
            // A NaN volume becomes 1, and 1 == NaN is false, so the lane is written; 0.5 stays
            // equal and is left alone.
            double volume = (*lanes)[i].volume;
            f.fix(volume, 1);
            if (!(volume == (*lanes)[i].volume)) lanes->edit(i).volume = volume;
        }
    for (FilterClip& look : s.filters) {
        const FilterClip d{};
        f.fix(look.strength, d.strength);
        f.fix(look.timelineStart, d.timelineStart);
        f.fix(look.duration, d.duration);
        f.markers(look.markers);
    }
    for (ShapeAnnotation& sh : s.shapes) {
        const ShapeAnnotation d{};
        f.fix(sh.timelineStart, d.timelineStart);
        f.fix(sh.duration, d.duration);
        f.fix(sh.lineWidth, d.lineWidth);
        f.fix(sh.centerX, d.centerX);
        f.fix(sh.centerY, d.centerY);
        f.fix(sh.width, d.width);
        f.fix(sh.height, d.height);
        f.fix(sh.rotationDegrees, d.rotationDegrees);
        f.fix(sh.arcSweep, d.arcSweep);
        f.fix(sh.coverAmount, d.coverAmount);
        f.markers(sh.markers);
    }
    for (TextOverlay& t : s.textOverlays) {
        const TextOverlay d{};
        f.fix(t.timelineStart, d.timelineStart);
        f.fix(t.duration, d.duration);
        f.fix(t.centerX, d.centerX);
        f.fix(t.centerY, d.centerY);
        f.fix(t.boxWidth, d.boxWidth);
        f.fix(t.rotationDegrees, d.rotationDegrees);
        f.markers(t.markers);
    }
    f.markers(s.rulerMarkers);
    if (s.subtitle) {
        // The copy takes the repairs, and the comparison decides whether it replaces the original.
        // NaN equals nothing, so a repaired document differs from the one it came from.
        SubtitleDocumentModel document = *s.subtitle;
        f.document(document);
        if (!(document == *s.subtitle)) s.subtitle = std::move(document);
    }
    // The translation is repaired where it stands, without the copy used for the original
    // subtitles.
    if (s.subtitleCompanion && s.subtitleCompanion->translation)
        f.document(*s.subtitleCompanion->translation);
    f.layout(s.subtitleLayout);
    f.layout(s.translationLayout);
    if (s.projectSubtitleStyle) f.burnIn(*s.projectSubtitleStyle);
    if (s.subtitleHighlight) {
        const SubtitleWordHighlight d{};
        f.color(s.subtitleHighlight->color, d.color);
        f.fix(s.subtitleHighlight->scale, d.scale);
    }
    return f.changed;
}

}  // namespace tavlen::NonFiniteRepair
