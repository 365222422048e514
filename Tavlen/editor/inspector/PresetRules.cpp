/*
 * Answers the questions the animation sections ask about clip presets, from the timeline state
 * alone and without changing it. The kind table is the base: entry() looks a kind up there, and
 * both the notes and the common values use its flags. For one clip, presetNotes() turns its
 * presets, length and place on the timeline into sentences. For several, commonValues() finds the
 * clips by id and reduces each setting to one shared value or none.
 */
#include "Tavlen/editor/inspector/PresetRules.h"

#include "model/timeline/ResolvedClipPreset.h"

#include <algorithm>
#include <cmath>

namespace tavlen::PresetRules {

// None has to stay first, because entry() falls back to the front of the table.
const std::array<KindEntry, 6>& kinds() {
    static const std::array<KindEntry, 6> table{{
        {ClipPresetKind::none, "None", false, false},
        {ClipPresetKind::fade, "Fade", false, false},
        {ClipPresetKind::rise, "Rise", true, true},
        {ClipPresetKind::pop, "Pop", true, true},
        {ClipPresetKind::zoom, "Zoom", true, true},
        {ClipPresetKind::wipe, "Wipe", true, false},
    }};
    return table;
}

// A kind missing from the table gets the None entry, so callers can read the flags without a
// check.
const KindEntry& entry(ClipPresetKind kind) {
    for (const KindEntry& e : kinds())
        if (e.kind == kind) return e;
    return kinds().front();
}

double safeLength(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

// A clip of 0.04 s gives 0.1, which keeps the upper bound from falling below the lower one.
double lengthUpper(const EditClip& clip) { return std::max(lengthLower, clip.timelineDuration()); }

std::vector<std::string> presetNotes(const TimelineState& state, const EditClip& clip,
                                     const std::optional<ClipLocation>& location) {
    const ClipPresetKind in = clip.presetAnimation.entrance, out = clip.presetAnimation.exit;
    // With no preset on either side there is nothing to explain, not even the track.
    if (in == ClipPresetKind::none && out == ClipPresetKind::none) return {};
    std::vector<std::string> notes;
    const double length = clip.timelineDuration();
    const FadeWindow window = presetFadeWindow(clip);
    const bool moves = entry(in).moves || entry(out).moves;
    // A clip without a location counts as not upper and gets the bottom track wording.
    const bool upper = location && location->track.kind == TrackSlot::Kind::overlay;
    if (upper)
        notes.emplace_back(moves ? "On an upper track the clip animates over whatever is on the track below."
                                 : "On an upper track the clip fades to and from whatever is on the track below, "
                                   "not to black.");
    else
        notes.emplace_back(moves ? "On the bottom track the clip animates over black."
                                 : "On the bottom track the clip fades to and from black.");

    // A stored length counts only if its side has a preset, as a length can remain on a side set
    // to None.
    const double requested = (in != ClipPresetKind::none ? clip.videoFadeInDuration : 0) +
                             (out != ClipPresetKind::none ? clip.videoFadeOutDuration : 0);
    // In 2 s and out 2 s on a 3 s clip: 3.005 is under 4, so the note appears. The 0.005 s slack
    // absorbs rounding when the two just fill the clip.
    if (length + 0.005 < requested && window.fadeIn + window.fadeOut > 0)
        notes.emplace_back("In and out are longer than this clip, so both were shortened to fit.");

    if (location && location->track.kind == TrackSlot::Kind::main) {
        // Signed, so that i - 1 cannot wrap round. The transition at i - 1 is the seam before this
        // clip and the one at i the seam after it; a side counts only if its fade is longer than
        // zero.
        const auto i = static_cast<long long>(location->clipIndex);
        const bool before = i >= 1 && TimelineState::effectiveTransitionDuration(i - 1, state.mainClips) > 0 &&
                            window.fadeIn > 0;
        const bool after = TimelineState::effectiveTransitionDuration(i, state.mainClips) > 0 && window.fadeOut > 0;
        if (before || after)
            notes.emplace_back("A transition already covers that seam, so the in or out on that side is skipped.");
    }

    // Strictly over 30 s: a clip of exactly 30 s gets no note.
    if (clip.hasMotionPreset() && length > 30)
        notes.emplace_back("Animating a long clip makes exporting slower — the whole clip is re-rendered first.");
    return notes;
}

namespace {
// Equality is exact, so 0.5 and 0.5001 count as different. A NaN never equals itself, so it gives
// no common value even for a single clip.
template <typename T, typename Read>
std::optional<T> commonOf(const std::vector<const EditClip*>& clips, Read read) {
    if (clips.empty()) return std::nullopt;
    const T first = read(*clips.front());
    for (const EditClip* c : clips)
        if (!(read(*c) == first)) return std::nullopt;
    return first;
}
}  // namespace

// Ids the state no longer has are skipped, and found counts the clips that remain; an id listed
// twice counts twice.
CommonValues commonValues(const TimelineState& state, const std::vector<platform::Uuid>& clipIDs) {
    std::vector<const EditClip*> clips;
    for (const platform::Uuid& id : clipIDs)
        if (const EditClip* c = state.clip(id)) clips.push_back(c);
    CommonValues v;
    v.found = clips.size();
    v.entrance = commonOf<ClipPresetKind>(clips, [](const EditClip& c) { return c.presetAnimation.entrance; });
    v.exit = commonOf<ClipPresetKind>(clips, [](const EditClip& c) { return c.presetAnimation.exit; });
    v.fadeIn = commonOf<double>(clips, [](const EditClip& c) { return c.videoFadeInDuration; });
    v.fadeOut = commonOf<double>(clips, [](const EditClip& c) { return c.videoFadeOutDuration; });
    v.intensity = commonOf<double>(clips, [](const EditClip& c) { return c.presetAnimation.intensity; });
    if (!clips.empty()) {
        // The shortest clip sets the bound: lengths of 4, 1.5 and 3 s give 1.5. With no clip found
        // the default of 0.1 stays.
        double shortest = clips.front()->timelineDuration();
        for (const EditClip* c : clips) {
            shortest = std::min(shortest, c->timelineDuration());
            v.anyIntensity = v.anyIntensity || entry(c->presetAnimation.entrance).hasIntensity ||
                             entry(c->presetAnimation.exit).hasIntensity;
        }
        v.lengthUpper = std::max(lengthLower, shortest);
    }
    return v;
}

}  // namespace tavlen::PresetRules
