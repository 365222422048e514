/*
 * Builds the audio engine's configuration from a working copy of the timeline. build walks the
 * main track in order, since gaps and transitions depend on neighbouring clips, and then the
 * overlay and audio lanes, where each clip stands alone. For each clip that may sound it settles
 * the fades, from ownFades or a transition, and passes them to segment, which works out the times
 * and the gain lookup. Tracks left without segments are dropped.
 */
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"

#include "model/rules/VisibleItems.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/MediaPaths.h"
#include "platform/audio/SceneCompensation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tavlen::AudioEngineConfigBuild {

namespace {

// A stored volume as the mixer's float: one beyond float's range becomes infinite (which the
// mix and its checks then refuse) instead of the undefined narrowing of a plain cast.
float faderGain(double volume) {
    constexpr double largest = std::numeric_limits<float>::max();
    // NaN fails both comparisons and stays NaN through the cast.
    if (volume > largest) return std::numeric_limits<float>::infinity();
    if (volume < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(volume);
}

using platform::audio::AudioEngineConfig;

bool hasAudio(const EditClip& c) { return c.carriesSound(); }

std::filesystem::path localPath(const std::string& url) {
    try {
        return MediaPaths::localFilePath(url);
    } catch (const std::exception&) {
        return {};  // not a local file: the segment stays silent
    }
}

std::vector<EditClip> byStart(std::vector<EditClip> clips) {
    // The sort is stable, so clips with the same start keep their order in the lane.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    return clips;
}

}  // namespace

platform::audio::SceneSettings sceneSettings(const SoundScene& scene) {
    return {static_cast<int>(scene.kind), scene.amount, scene.first, scene.second};
}

std::pair<double, double> ownFades(const EditClip& clip) {
    const double length = clip.timelineDuration();
    if (!(length > 0)) return {0, 0};
    // A fade that is negative, zero or not finite counts as none, and one longer than the clip is
    // cut to its length.
    auto clean = [&](double f) { return std::isfinite(f) && f > 0 ? std::min(f, length) : 0.0; };
    double in = clean(clip.fadeInDuration), out = clean(clip.fadeOutDuration);
    // Fades that would overlap shrink in proportion until they just meet. For a clip of 4 s with
    // fades of 3 and 5, the second is first cut to 4, then both are scaled by 4/7 to about 1.71
    // and 2.29.
    if (in + out > length) {
        const double k = length / (in + out);
        in *= k;
        out *= k;
    }
    // Tested after the scaling, so a fade shrunk to under 1 ms is dropped as well.
    if (in < 0.001) in = 0;
    if (out < 0.001) out = 0;
    return {in, out};
}

std::optional<AudioEngineConfig::Segment> segment(const EditClip& clip, double start, double fadeIn, double fadeOut,
                                                  bool compensate) {
    const double spd = clip.effectiveSpeed();
    // The holds are in timeline seconds and `len` in source seconds, hence the factor of the
    // speed. With speed 2, 10 s of source and holds of 1 and 0.5, 7 s of source remain; placed at
    // 5, the segment plays from 6 to 9.5 and starts 2 s further into the source. The holds
    // themselves get no sound.
    const double len = clip.sourceDuration - spd * (clip.renderHoldHead + clip.renderHoldTail);
    if (!(len > 0.01)) return std::nullopt;
    AudioEngineConfig::Segment s;
    s.clipID = clip.id;
    s.url = localPath(clip.sourceURL);
    s.start = start + clip.renderHoldHead;
    s.end = start + clip.renderHoldHead + len / spd;
    s.sourceStart = clip.sourceStart + spd * clip.renderHoldHead;
    s.speed = spd;
    s.gain = std::make_shared<GainTableSampler>(GainTable::Sampler(GainTable(clip, fadeIn, fadeOut)));
    if (clip.soundScene) {
        s.scene = sceneSettings(*clip.soundScene);
        // The compensation is computed from the settings stored just above, so the scene has to be
        // set first.
        if (compensate) s.compensation = platform::audio::sceneCompensation(*s.scene);
    }
    return s;
}

AudioEngineConfig build(const TimelineState& input, bool compensate) {
    const TimelineState state = VideoEditCompositionBuilder::workingTimeline(input);
    AudioEngineConfig config;

    AudioEngineConfig::Track main;
    main.name = "main";
    main.meterKey = "main";
    main.fader = faderGain(state.mainVolume);
    const std::vector<EditClip> mainClips(state.mainClips.begin(), state.mainClips.end());
    // The end of the last main clip that was not skipped as hidden or awaiting conversion. Muted
    // and soundless clips still move it on, because their picture takes up the time.
    double previousEnd = 0;
    for (std::size_t i = 0; i < mainClips.size(); ++i) {
        const EditClip& clip = mainClips[i];
        if (state.mainHidden || clip.isHidden || clip.needsStillConversion) continue;
        const double end = clip.timelineEnd();
        if (hasAudio(clip) && !clip.isMuted) {
            const double gap = clip.timelineStart - previousEnd;
            // A gap under 10 ms is closed, compared as the picture's insertion compares it, so
            // sound and picture move together.
            const double start = gap > 0 && gap < 0.01 ? previousEnd : clip.timelineStart;
            const auto [ownIn, ownOut] = ownFades(clip);
            // Index i - 1 names the transition between the previous clip and this one. A
            // transition takes the place of the clip's own fade on that side: an own fade-in of
            // 0.5 s gives way to a transition of 1 s.
            const double before = i > 0 ? TimelineState::effectiveTransitionDuration(static_cast<long long>(i) - 1, mainClips) : 0;
            const double after = TimelineState::effectiveTransitionDuration(static_cast<long long>(i), mainClips);
            if (auto s = segment(clip, start, before > 0 ? before : ownIn, after > 0 ? after : ownOut, compensate))
                main.segments.push_back(std::move(*s));
        }
        previousEnd = end;
    }
    if (!main.segments.empty()) config.tracks.push_back(std::move(main));

    auto lanes = [&](const SharedList<EditLane>& list, char prefix, int base, bool audioLane) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const EditLane& lane = list[k];
            if (lane.isHidden) continue;
            AudioEngineConfig::Track t;
            // The number follows the position in the list, so hidden lanes still use one up: the
            // first overlay lane is V2, and if it is hidden the next is still V3.
            t.name = prefix + std::to_string(static_cast<int>(k) + base);
            t.meterKey = lane.id.toString();
            t.fader = faderGain(lane.volume);
            for (const EditClip& clip : byStart(VisibleItems::visible(std::vector<EditClip>(lane.clips.begin(), lane.clips.end())))) {
                if (clip.isMuted) continue;
                // Clips on audio lanes are taken without asking whether they carry sound; only
                // overlay clips are tested for that and for a pending conversion.
                if (!audioLane && (clip.needsStillConversion || !hasAudio(clip))) continue;
                const auto [in, out] = ownFades(clip);
                if (auto s = segment(clip, clip.timelineStart, in, out, compensate)) t.segments.push_back(std::move(*s));
            }
            if (!t.segments.empty()) config.tracks.push_back(std::move(t));
        }
    };
    lanes(state.overlayTracks, 'V', 2, false);
    lanes(state.audioTracks, 'A', 1, true);

    config.master = faderGain(state.masterVolume);
    // The length is that of the whole timeline, so it can run past the last segment.
    config.duration = state.duration();
    return config;
}

}  // namespace tavlen::AudioEngineConfigBuild
