/*
 * Holds the arithmetic and wording behind the sound controls, with no widgets. Clip volume is read
 * as decibels at a chosen time, turned into gain and formatted for the label, and a drag goes back
 * the same way into either the volume curve or the plain volume. The fade functions bound what is
 * stored and tell when a transition covers a fade. The scene functions gather the scenes of
 * several clips first, then judge that list.
 */
#include "Tavlen/editor/inspector/SoundRules.h"

#include "model/edits/ClipGainEdits.h"
#include "model/edits/VolumeCurveEdits.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <numeric>

namespace tavlen::SoundRules {

namespace {
constexpr double ceiling = VolumeCurveSampling::ceilingDB;
constexpr double floorDB = VolumeCurveSampling::floorDB;
}  // namespace

// Uses to_chars so that the decimal point doesn't depend on the locale. A number too long for the
// buffer gives an empty string.
std::string fixed(double value, int digits) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    std::string out(text, end.ec == std::errc() ? end.ptr : text);
    // "-0.0" reads as "0.0", as printf's rounding of a tiny negative does not on every platform.
    if (out.find_first_not_of("-0.") == std::string::npos && !out.empty() && out[0] == '-') out.erase(0, 1);
    return out;
}

// Anything not finite gives 1, which is unchanged volume; levels over the ceiling are capped
// before conversion.
double gainFromDecibels(double decibels) {
    if (!std::isfinite(decibels)) return 1;
    return ClipGainEdits::volumeOfDecibels(std::min(decibels, ceiling));
}

// A gain of 1 shows 0 dB and 0.5 about -6 dB. For 0 the logarithm is minus infinity, which the
// floor catches.
double displayedDecibels(double gain) { return std::min(std::max(20 * std::log10(gain), floorDB), ceiling); }

// The playhead counts only when it is more than a millisecond inside the clip. For a clip from 10
// to 15 s, 12 reads at 12, while 10.0005 and 15 both read at 10.
double readingTime(const EditClip& clip, double playhead) {
    const double start = clip.timelineStart;
    if (start + 0.001 < playhead && playhead < start + clip.timelineDuration() - 0.001) return playhead;
    return start;
}

double sliderDecibels(const EditClip& clip, double playhead) {
    return VolumeCurveSampling::gainDB(readingTime(clip, playhead), clip);
}

std::string volumeLabel(const EditClip& clip, double playhead) {
    // Muting is treated as zero gain, so a muted clip reads minus infinity whatever its stored
    // level.
    const double g = clip.isMuted ? 0 : gainFromDecibels(sliderDecibels(clip, playhead));
    if (g > 0 && std::isfinite(g)) {
        const double d = displayedDecibels(g);
        // At the floor or below, the label falls through to minus infinity instead of showing the
        // floor as a number.
        if (d > floorDB) {
            // As "%.1f" writes it, without the locale: a level just under 0 dB reads −0.0 dB.
            char number[32];
            const auto end = std::to_chars(number, number + sizeof number, d, std::chars_format::fixed, 1);
            const std::string text = std::string(number, end.ptr) + " dB";
            std::string out;
            for (char c : text) out += c == '-' ? std::string("\u2212") : std::string(1, c);
            return out;
        }
    }
    return "\u2212\u221E dB";
}

// With a curve, every key moves by the same amount: if it reads -6 dB at readAt and the drag asks
// for -3, each is shifted by 3. readAt must be the time the slider was showing, or the level there
// won't land on the asked value.
void applyVolumeDrag(EditClip& clip, double decibels, double readAt) {
    if (!clip.volumeCurve.empty()) {
        const double delta = decibels - VolumeCurveSampling::gainDB(readAt, clip);
        std::vector<std::size_t> all(clip.volumeCurve.keys.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        VolumeCurveSampling::shiftGain(all, delta, clip);
    } else {
        clip.volume = gainFromDecibels(decibels);
    }
}

// A difference under 0.0001 counts as unchanged. The negated comparison also makes a NaN volume
// resettable.
bool canResetVolume(const EditClip& clip) {
    return !(std::fabs(clip.volume - 1) < 0.0001) || !clip.volumeCurve.empty();
}

// No upper limit here: a fade longer than the clip is stored as given.
double storedFade(double seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0; }

double fadeUpper(const EditClip& clip) { return std::max(clip.timelineDuration(), 0.1); }

// Only the main track has such seams. The transition at i - 1 lies before the clip and the one at
// i after it, and the fades compared are the clamped ones.
bool transitionSkipsFade(const TimelineState& state, const EditClip& clip, const std::optional<ClipLocation>& at) {
    if (!at || !(at->track == TrackSlot::main())) return false;
    const long long i = static_cast<long long>(at->clipIndex);
    const FadeWindow fades = clip.clampedAudioFades();
    const bool leading = i >= 1 && TimelineState::effectiveTransitionDuration(i - 1, state.mainClips) > 0 &&
                         fades.fadeIn > 0;
    const bool trailing = TimelineState::effectiveTransitionDuration(i, state.mainClips) > 0 && fades.fadeOut > 0;
    return leading || trailing;
}

// An empty entry is a clip without a scene, whereas an id that isn't found adds no entry at all.
std::vector<std::optional<SoundScene>> gatheredScenes(const TimelineState& state,
                                                      const std::vector<platform::Uuid>& ids) {
    std::vector<std::optional<SoundScene>> out;
    for (const platform::Uuid& id : ids)
        if (const EditClip* c = state.clip(id))
            out.push_back(c->soundScene ? std::optional<SoundScene>(*c->soundScene) : std::nullopt);
    return out;
}

// Compares kinds only, so two rooms with different amounts still agree. One clip with a scene and
// one without are mixed, and a mixed result carries room whatever the clips hold.
SceneChoice sceneChoice(const std::vector<std::optional<SoundScene>>& scenes) {
    if (scenes.empty()) return {};
    auto kindOf = [](const std::optional<SoundScene>& s) { return s ? std::optional(s->kind) : std::nullopt; };
    const auto first = kindOf(scenes.front());
    for (const auto& s : scenes)
        if (kindOf(s) != first) return {SceneChoice::Kind::mixed, SoundSceneKind::room};
    return first ? SceneChoice::of(*first) : SceneChoice{};
}

// True as soon as one scene is off its defaults by 0.0005 or more. The defaults for first and
// second depend on the kind, while amount always starts at 1.
bool canResetScenes(const std::vector<std::optional<SoundScene>>& scenes) {
    for (const auto& s : scenes) {
        if (!s) continue;
        if (!(std::fabs(s->amount - 1) < 0.0005) || !(std::fabs(s->first - defaultFirst(s->kind)) < 0.0005) ||
            !(std::fabs(s->second - defaultSecond(s->kind)) < 0.0005))
            return true;
    }
    return false;
}

// Goes by the order of the ids and passes over clips without a scene.
std::optional<SoundScene> firstScene(const TimelineState& state, const std::vector<platform::Uuid>& ids) {
    for (const platform::Uuid& id : ids)
        if (const EditClip* c = state.clip(id); c && c->soundScene) return *c->soundScene;
    return std::nullopt;
}

}  // namespace tavlen::SoundRules
