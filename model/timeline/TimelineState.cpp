/*
 * Implements lookups, edits and derived figures for a timeline held as a value. Clips live in the
 * main list, then in overlay lanes, then in audio lanes, and searches run in that order, so the
 * first match wins. Reads use const access to the shared lists, while writes go through edit();
 * passes over many clips look for a difference first so that copies of the timeline can keep
 * sharing what did not change. Edits to one clip turn its id into a location and then work on that
 * track.
 */
#include "model/timeline/TimelineState.h"

#include "model/timeline/ShapeKind.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {
// Passes references to the stored clips, not copies, which lets clip() keep the address of a
// match. There is no early exit: fn runs for the remaining clips even after a match.
template <typename Fn>
void forEachClip(const TimelineState& s, Fn&& fn) {
    for (const auto& c : s.mainClips) fn(c);
    for (const auto& lane : s.overlayTracks)
        for (const auto& c : lane.clips) fn(c);
    for (const auto& lane : s.audioTracks)
        for (const auto& c : lane.clips) fn(c);
}

// Changes every clip; a list whose clips all stay equal is left shared.
template <typename Fn>
void editClips(SharedList<EditClip>& clips, Fn& fn) {
    clips.editEach(fn);
}

template <typename Fn>
void editLanes(SharedList<EditLane>& lanes, Fn& fn) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // Edited on a copy of the list (pointers only), so an unchanged lane stays shared.
        SharedList<EditClip> clips = lanes[i].clips;
        // A count of zero means no clip changed, so lanes.edit(i) is not reached and the lane list
        // stays shared.
        if (clips.editEach(fn) == 0) continue;
        lanes.edit(i).clips = std::move(clips);
    }
}

template <typename Fn>
void forEachClipMutable(TimelineState& s, Fn&& fn) {
    editClips(s.mainClips, fn);
    editLanes(s.overlayTracks, fn);
    editLanes(s.audioTracks, fn);
}

// Starting from 0 makes an empty list end at 0, and a NaN end is passed over because std::max
// keeps its first argument when the comparison fails.
double latestEnd(const SharedList<EditClip>& clips) {
    double end = 0;
    for (const auto& c : clips) end = std::max(end, c.timelineEnd());
    return end;
}
}  // namespace

// Asking for a lane here already goes through edit(), even if the caller then changes nothing, so
// pure reads belong to the const overload. Any kind other than main or overlay selects the audio
// lanes, and an index out of range gives null.
SharedList<EditClip>* TimelineState::trackClips(TrackSlot slot) {
    if (slot.kind == TrackSlot::Kind::main) return &mainClips;
    auto& lanes = slot.kind == TrackSlot::Kind::overlay ? overlayTracks : audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return nullptr;
    return &lanes.edit(static_cast<std::size_t>(slot.index)).clips;
}

const SharedList<EditClip>* TimelineState::trackClips(TrackSlot slot) const {
    if (slot.kind == TrackSlot::Kind::main) return &mainClips;
    const auto& lanes = slot.kind == TrackSlot::Kind::overlay ? overlayTracks : audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return nullptr;
    return &lanes[static_cast<std::size_t>(slot.index)].clips;
}

void TimelineState::editEveryClip(const std::function<void(EditClip&)>& change) {
    forEachClipMutable(*this, change);
}

std::vector<EditClip> TimelineState::allClips() const {
    std::vector<EditClip> out;
    forEachClip(*this, [&](const EditClip& c) { out.push_back(c); });
    return out;
}

// The pointer refers to a clip inside the timeline's own list. Copy what is needed from it before
// replacing or editing that track.
const EditClip* TimelineState::clip(const platform::Uuid& id) const {
    const EditClip* found = nullptr;
    forEachClip(*this, [&](const EditClip& c) {
        if (!found && c.id == id) found = &c;
    });
    return found;
}

// The returned index holds only until the track or the lane list is next reordered, inserted into
// or pruned.
std::optional<ClipLocation> TimelineState::location(const platform::Uuid& clipID) const {
    // Reads the shared lists in place: a conversion to a vector would copy every clip.
    auto search = [&](const SharedList<EditClip>& clips, TrackSlot slot) -> std::optional<ClipLocation> {
        for (std::size_t i = 0; i < clips.size(); ++i)
            if (clips[i].id == clipID) return ClipLocation{slot, i};
        return std::nullopt;
    };
    if (auto l = search(mainClips, TrackSlot::main())) return l;
    for (std::size_t i = 0; i < overlayTracks.size(); ++i)
        if (auto l = search(overlayTracks[i].clips, TrackSlot::overlay(static_cast<int>(i)))) return l;
    for (std::size_t i = 0; i < audioTracks.size(); ++i)
        if (auto l = search(audioTracks[i].clips, TrackSlot::audio(static_cast<int>(i)))) return l;
    return std::nullopt;
}

// The id is resolved with read-only access first, so a missing clip leaves every list shared.
// Nothing sorts or repacks the track after the caller's change.
EditClip* TimelineState::editableClip(const platform::Uuid& id) {
    const std::optional<ClipLocation> at = location(id);
    if (!at) return nullptr;
    SharedList<EditClip>* list = trackClips(at->track);
    return list ? &list->edit(at->clipIndex) : nullptr;
}

// A slot that does not exist gives an empty vector, the same result as an empty track.
std::vector<EditClip> TimelineState::clips(TrackSlot slot) const {
    const auto* list = trackClips(slot);
    return list ? list->get() : std::vector<EditClip>{};
}

// Stores the clips exactly as given, without sorting or packing, and does nothing for a slot that
// does not exist.
void TimelineState::setClips(std::vector<EditClip> clips, TrackSlot slot) {
    if (auto* list = trackClips(slot)) *list = std::move(clips);
}

bool TimelineState::isHidden(TrackSlot slot) const {
    if (slot.kind == TrackSlot::Kind::main) return mainHidden;
    const auto& lanes = slot.kind == TrackSlot::Kind::overlay ? overlayTracks : audioTracks;
    if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return false;
    return lanes[static_cast<std::size_t>(slot.index)].isHidden;
}

double TimelineState::duration() const {
    double d = latestEnd(mainClips);
    for (const auto& lane : overlayTracks) d = std::max(d, latestEnd(lane.clips));
    for (const auto& lane : audioTracks) d = std::max(d, latestEnd(lane.clips));
    // Obscuring shapes do not lengthen the timeline, and neither filters nor subtitles are
    // counted. With clips ending at 10, a text starting at 9 for 4 s gives a duration of 13.
    for (const auto& s : shapes)
        if (!isObscuring(s.kind)) d = std::max(d, s.timelineStart + s.duration);
    for (const auto& t : textOverlays) d = std::max(d, t.timelineStart + t.duration);
    return d;
}

bool TimelineState::isEmpty() const {
    if (!mainClips.empty() || subtitle || !shapes.empty() || !textOverlays.empty() || !filters.empty() || production)
        return false;
    // Lanes without clips do not count as content, nor do ruler markers, which are not tested at
    // all.
    auto lanesEmpty = [](const std::vector<EditLane>& lanes) {
        return std::all_of(lanes.begin(), lanes.end(), [](const EditLane& l) { return l.clips.empty(); });
    };
    return lanesEmpty(overlayTracks) && lanesEmpty(audioTracks);
}

// The set holds the given id even when no such clip exists or it has no link group, so callers
// never get an empty set.
std::unordered_set<platform::Uuid> TimelineState::linkedClipIDs(const platform::Uuid& clipID) const {
    std::unordered_set<platform::Uuid> ids{clipID};
    const EditClip* c = clip(clipID);
    if (!c || !c->linkGroup) return ids;
    const platform::Uuid group = *c->linkGroup;
    forEachClip(*this, [&](const EditClip& other) {
        if (other.linkGroup == group) ids.insert(other.id);
    });
    return ids;
}

// Each address appears once, in order of first use. A clip with a still image contributes that
// image instead of its source.
std::vector<std::string> TimelineState::referencedMediaURLs() const {
    std::vector<std::string> urls;
    auto add = [&](const std::string& u) {
        if (std::find(urls.begin(), urls.end(), u) == urls.end()) urls.push_back(u);
    };
    forEachClip(*this, [&](const EditClip& c) { add(c.stillImageURL ? *c.stillImageURL : c.sourceURL.get()); });
    if (subtitleURL) add(*subtitleURL);
    return urls;
}

std::vector<std::string> TimelineState::upscaleOriginalURLs() const {
    const std::vector<std::string> referenced = referencedMediaURLs();
    std::vector<std::string> out;
    forEachClip(*this, [&](const EditClip& c) {
        if (!c.upscale) return;
        const std::string& u = c.upscale->originalURL;
        // An original that is also used directly as media is left out, so this list and
        // referencedMediaURLs never overlap.
        if (std::find(referenced.begin(), referenced.end(), u) != referenced.end()) return;
        if (std::find(out.begin(), out.end(), u) != out.end()) return;
        out.push_back(u);
    });
    return out;
}

void TimelineState::replaceMediaURL(const std::string& oldURL, const std::string& newURL) {
    forEachClipMutable(*this, [&](EditClip& c) { c.replaceMediaURL(oldURL, newURL); });
    if (subtitleURL && *subtitleURL == oldURL) subtitleURL = newURL;
}

// Lane indices taken earlier may be wrong afterwards: when lane 0 is dropped, the old lane 1
// becomes lane 0. Hidden lanes are removed too if they are empty.
void TimelineState::removeEmptyLanes() {
    auto prune = [](SharedList<EditLane>& lanes) {
        lanes.eraseIf([](const EditLane& l) { return l.clips.empty(); });
    };
    prune(overlayTracks);
    prune(audioTracks);
}

// Takes the first visible lane with room, or appends a new one, and returns the lane's index. The
// clip is moved only once a lane has been accepted, so it is still intact when the loop finds
// none.
int TimelineState::placeInFreeLane(EditClip clip, bool audio) {
    auto& lanes = audio ? audioTracks : overlayTracks;
    const double s = clip.timelineStart, e = clip.timelineEnd();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const EditLane& seen = lanes[i];
        if (seen.isHidden) continue;
        const bool free = std::none_of(seen.clips.begin(), seen.clips.end(), [&](const EditClip& o) {
            // Overlaps of up to 1 ms are tolerated. For a clip from 5 to 8, a neighbour ending at
            // 5.0005 leaves the lane free, while one ending at 5.01 blocks it.
            return o.timelineStart < e - 0.001 && s < o.timelineEnd() - 0.001;
        });
        if (!free) continue;
        auto& clips = lanes.edit(i).clips;
        clips.push_back(std::move(clip));
        // Appending can break the order by start time, so the lane is sorted again; clips with
        // equal starts keep their relative order.
        clips.stableSort(
                         [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
        return static_cast<int>(i);
    }
    EditLane lane;
    lane.clips.push_back(std::move(clip));
    lanes.push_back(std::move(lane));
    return static_cast<int>(lanes.size() - 1);
}

void TimelineState::landLibraryClip(EditClip clip, std::optional<int> laneIndex, std::optional<int> insertAt) {
    if (insertAt) {
        const long long count = static_cast<long long>(audioTracks.size());
        // With three lanes, 9 becomes 3 and appends, while -2 becomes 0. An insert position takes
        // precedence over laneIndex.
        const long long at = std::clamp<long long>(*insertAt, 0, count);
        EditLane lane;
        lane.clips.push_back(std::move(clip));
        audioTracks.insert(static_cast<std::size_t>(at), std::move(lane));
        return;
    }
    if (laneIndex && *laneIndex >= 0 && static_cast<std::size_t>(*laneIndex) < audioTracks.size()) {
        const std::size_t i = static_cast<std::size_t>(*laneIndex);
        const EditLane& seen = audioTracks[i];
        const double s = clip.timelineStart, e = clip.timelineEnd();
        const bool overlaps = std::any_of(seen.clips.begin(), seen.clips.end(), [&](const EditClip& o) {
            return o.timelineStart < e - 0.001 && s < o.timelineEnd() - 0.001;
        });
        if (!seen.isHidden && !overlaps) {
            auto& clips = audioTracks.edit(i).clips;
            clips.push_back(std::move(clip));
            clips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
            return;
        }
    }
    // Reached without a lane index, with one out of range, or when that lane is hidden or
    // occupied. The clip has not been moved yet on any of these paths.
    placeInFreeLane(std::move(clip), true);
}

namespace {
template <typename List>
double transitionWithin(long long i, const List& clips) {
    if (i < 0 || static_cast<unsigned long long>(i) + 1 >= clips.size()) return 0;
    const EditClip& a = clips[static_cast<std::size_t>(i)];
    const EditClip& b = clips[static_cast<std::size_t>(i) + 1];
    if (a.transitionAfter == ClipTransition::none) return 0;
    // A transition may use at most 45% of either neighbour. Clips of 2 s and 10 s with a 1.5 s
    // transition get min(0.9, 1.5, 4.5) = 0.9 s. Transitions at both ends of a clip thus take no
    // more than 90% of it.
    const double capA = a.timelineDuration() * 0.45, capB = b.timelineDuration() * 0.45;
    const double r = capA < a.transitionDuration ? capA : a.transitionDuration;
    return capB < r ? capB : r;
}

template <typename List>
std::vector<double> startsOf(const List& clips) {
    std::vector<double> starts;
    starts.reserve(clips.size());
    double t = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        starts.push_back(t);
        // Each transition pulls the next clip back over the current one. Clips of 4, 6 and 5 s
        // with a 1 s transition after the first start at 0, 3 and 9.
        t += clips[i].timelineDuration() - transitionWithin(static_cast<long long>(i), clips);
    }
    return starts;
}

}  // namespace

double TimelineState::effectiveTransitionDuration(long long i, const std::vector<EditClip>& clips) {
    return transitionWithin(i, clips);
}
double TimelineState::effectiveTransitionDuration(long long i, const SharedList<EditClip>& clips) {
    return transitionWithin(i, clips);
}
std::vector<double> TimelineState::packedStarts(const std::vector<EditClip>& clips) { return startsOf(clips); }
std::vector<double> TimelineState::packedStarts(const SharedList<EditClip>& clips) { return startsOf(clips); }

// List order alone decides the layout: the starts come from durations and transitions, not from
// the old start times. Writing only those that differ leaves an already packed track shared.
void TimelineState::packMainTrack() {
    const std::vector<double> starts = packedStarts(mainClips);
    for (std::size_t i = 0; i < mainClips.size(); ++i)
        if (mainClips[i].timelineStart != starts[i]) mainClips.edit(i).timelineStart = starts[i];
}

void TimelineState::modifyText(const platform::Uuid& id, const std::function<void(TextOverlay&)>& change) {
    auto it = std::find_if(textOverlays.begin(), textOverlays.end(), [&](const TextOverlay& t) { return t.id == id; });
    if (it == textOverlays.end()) return;
    change(*it);
    // Runs after the callback so that whatever it wrote is normalized before anyone reads the
    // overlay.
    it->normalize();
}

void TimelineState::modifyShape(const platform::Uuid& id, const std::function<void(ShapeAnnotation&)>& change) {
    auto it = std::find_if(shapes.begin(), shapes.end(), [&](const ShapeAnnotation& s) { return s.id == id; });
    if (it == shapes.end()) return;
    change(*it);
    if (keepsSquareAspect(it->kind)) it->height = it->width;
}

void TimelineState::setFilterMarkers(std::vector<ClipMarker> markers, const platform::Uuid& id) {
    // Moving out of the captured vector is fine because modifyFilterMarkers calls the change at
    // most once.
    modifyFilterMarkers(id, [&](std::vector<ClipMarker>& list) { list = std::move(markers); });
}

void TimelineState::modifyFilterMarkers(const platform::Uuid& id,
                                        const std::function<void(std::vector<ClipMarker>&)>& change) {
    auto it = std::find_if(filters.begin(), filters.end(), [&](const FilterClip& f) { return f.id == id; });
    if (it == filters.end()) return;
    change(it->markers);
    it->makeSafe();
}

// A fixed ratio decides alone. Otherwise the first clip with media info sets the size, main track
// before overlay lanes; audio lanes are not consulted, and 1920 x 1080 is the fallback.
PixelSize TimelineState::canvasSize() const {
    if (auto fixed = fixedRenderSize(canvasRatio)) return *fixed;
    const EditClip* probed = nullptr;
    for (const auto& c : mainClips)
        if (c.info) { probed = &c; break; }
    for (std::size_t i = 0; !probed && i < overlayTracks.size(); ++i)
        for (const auto& c : overlayTracks[i].clips)
            if (c.info) { probed = &c; break; }
    if (!probed) return {1920, 1080};
    // Rounds to an even whole number of at least 2: 1079 becomes 1080 and 1 becomes 2. The negated
    // test sends NaN to 2, and the upper cap comes before the cast because converting a double too
    // large for int is undefined.
    auto even = [](double side) {
        const double v = std::round(side / 2) * 2;  // std::round takes halves away from zero
        if (!(v >= 2)) return 2;
        return v > 1e9 ? 1000000000 : static_cast<int>(v);
    };
    return {even(probed->info->displaySize.width), even(probed->info->displaySize.height)};
}

// Works on a copy and resets levels, fades, volume curves and sound scenes. Mute and hidden flags
// stay as they are, so silent clips remain silent.
TimelineState TimelineState::withNeutralAudioMix() const {
    TimelineState s = *this;
    forEachClipMutable(s, [](EditClip& c) {
        c.volume = 1;
        c.fadeInDuration = 0;
        c.fadeOutDuration = 0;
        c.volumeCurve = KeyframeTrack{};
        if (c.soundScene) c.soundScene = SoundScene::neutral();
    });
    s.mainVolume = 1;
    s.masterVolume = 1;
    // Lane volumes sit outside the clips, so the pass above does not reach them.
    for (std::size_t i = 0; i < s.overlayTracks.size(); ++i)
        if (s.overlayTracks[i].volume != 1) s.overlayTracks.edit(i).volume = 1;
    for (std::size_t i = 0; i < s.audioTracks.size(); ++i)
        if (s.audioTracks[i].volume != 1) s.audioTracks.edit(i).volume = 1;
    return s;
}

// Plain loops allow a return at the first fade, which forEachClip could not do. Muted and hidden
// clips count as well.
bool TimelineState::hasAudioFades() const {
    auto fades = [](const EditClip& c) { return c.fadeInDuration > 0 || c.fadeOutDuration > 0; };
    for (const EditClip& c : mainClips)
        if (fades(c)) return true;
    for (const SharedList<EditLane>* lanes : {&overlayTracks, &audioTracks})
        for (const EditLane& lane : *lanes)
            for (const EditClip& c : lane.clips)
                if (fades(c)) return true;
    return false;
}

// Refuses clips that are audio-only, muted or without known sound, so a second call on the same
// clip returns nothing: the first one muted it.
std::optional<platform::Uuid> TimelineState::detachAudio(const platform::Uuid& fromClip) {
    const EditClip* c = clip(fromClip);
    if (!c || c->isAudioOnly || !c->info || !c->info->hasAudio || c->isMuted) return std::nullopt;
    // An existing group is reused so that clips already linked to this one stay linked.
    const platform::Uuid group = c->linkGroup ? *c->linkGroup : platform::Uuid::random();
    // The companion is made before the track is replaced below, since c points into that track and
    // must not be used after setClips.
    EditClip companion = c->detachedAudioClip(group);
    const platform::Uuid companionID = companion.id;

    const auto loc = location(fromClip);
    std::vector<EditClip> track = clips(loc->track);
    track[loc->clipIndex].isMuted = true;
    track[loc->clipIndex].linkGroup = group;
    setClips(std::move(track), loc->track);
    placeInFreeLane(std::move(companion), true);
    return companionID;
}

std::optional<EditClip> TimelineState::detachedAudio(const platform::Uuid& ofClip) const {
    const EditClip* c = clip(ofClip);
    if (!c || !c->linkGroup) return std::nullopt;
    std::optional<EditClip> found;
    forEachClip(*this, [&](const EditClip& o) {
        // The companion must share both the link group and the source, which rules out other
        // sounds linked to the clip. The id test stops an audio-only clip from finding itself.
        if (!found && o.linkGroup == c->linkGroup && o.isAudioOnly && o.sourceURL == c->sourceURL && o.id != c->id)
            found = o;
    });
    return found;
}

// The main track has no lane id and so is not represented here.
std::unordered_set<platform::Uuid> TimelineState::laneIDs() const {
    std::unordered_set<platform::Uuid> ids;
    for (const EditLane& l : overlayTracks) ids.insert(l.id);
    for (const EditLane& l : audioTracks) ids.insert(l.id);
    return ids;
}

}  // namespace tavlen
