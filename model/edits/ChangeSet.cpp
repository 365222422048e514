#include "model/edits/ChangeSet.h"

#include "model/timeline/TimelineState.h"

namespace tavlen {

namespace {

EditClip neutral(EditClip c) {
    c.volume = 1;
    c.fadeInDuration = 0;
    c.fadeOutDuration = 0;
    c.volumeCurve = KeyframeTrack{};
    if (c.soundScene) c.soundScene = SoundScene::neutral();
    return c;
}

bool clipsEqualApartFromMix(const SharedList<EditClip>& a, const SharedList<EditClip>& b) {
    if (a.sharesStorageWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a.sharesItemWith(b, i) && !(a[i] == b[i]) && !(neutral(a[i]) == neutral(b[i]))) return false;
    return true;
}

bool lanesEqualApartFromMix(const SharedList<EditLane>& a, const SharedList<EditLane>& b) {
    if (a.sharesStorageWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const EditLane& x = a[i];
        const EditLane& y = b[i];
        if (x.id != y.id || x.isHidden != y.isHidden || x.colorIndex != y.colorIndex) return false;
        if (!clipsEqualApartFromMix(x.clips, y.clips)) return false;
    }
    return true;
}

// `a` with the lists, volumes and items of `b`: equal to `b` exactly when every other
// field is equal.
TimelineState settingsOf(const TimelineState& a, const TimelineState& b) {
    TimelineState s = b;
    s.mainHidden = a.mainHidden;
    s.mainMagnet = a.mainMagnet;
    s.mainVolume = a.mainVolume;
    s.masterVolume = a.masterVolume;
    s.canvasRatio = a.canvasRatio;
    s.frameRate = a.frameRate;
    s.production = a.production;
    return s;
}

}  // namespace

bool equalApartFromAudioMix(const TimelineState& a, const TimelineState& b) {
    if (!clipsEqualApartFromMix(a.mainClips, b.mainClips)) return false;
    if (!lanesEqualApartFromMix(a.overlayTracks, b.overlayTracks)) return false;
    if (!lanesEqualApartFromMix(a.audioTracks, b.audioTracks)) return false;
    // Everything but the lists and the track volumes must be equal as it is.
    TimelineState x = a;
    x.mainClips = b.mainClips;
    x.overlayTracks = b.overlayTracks;
    x.audioTracks = b.audioTracks;
    x.mainVolume = b.mainVolume;
    x.masterVolume = b.masterVolume;
    return x == b;
}

ChangeSet ChangeSet::between(const TimelineState& before, const TimelineState& after) {
    ChangeSet c;
    c.mainClips = !(before.mainClips == after.mainClips);
    c.lanes = !(before.overlayTracks == after.overlayTracks) || !(before.audioTracks == after.audioTracks);
    c.subtitles = !(before.subtitle == after.subtitle) || before.subtitleHidden != after.subtitleHidden ||
                  before.translationHidden != after.translationHidden ||
                  !(before.subtitleLayout == after.subtitleLayout) ||
                  !(before.translationLayout == after.translationLayout) ||
                  !(before.projectSubtitleStyle == after.projectSubtitleStyle) ||
                  !(before.subtitleHighlight == after.subtitleHighlight) ||
                  before.subtitleMaxLines != after.subtitleMaxLines || before.subtitleURL != after.subtitleURL ||
                  !(before.subtitleCompanion == after.subtitleCompanion);
    c.shapes = !(before.shapes == after.shapes);
    c.texts = !(before.textOverlays == after.textOverlays);
    c.filters = !(before.filters == after.filters);
    c.markers = !(before.rulerMarkers == after.rulerMarkers);
    c.settings = !(settingsOf(before, after) == after);
    c.audioMixOnly = c.any() && equalApartFromAudioMix(before, after);
    return c;
}

}  // namespace tavlen
