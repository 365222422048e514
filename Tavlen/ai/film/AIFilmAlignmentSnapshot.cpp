/*
 * Builds a JSON snapshot of one sound cue with the shots, audio clip and mix around it, and
 * refuses the cue when a spotting rule fails. alignmentSnapshot first resolves the cue's shots to
 * their clips on the timeline, then checks the span they cover, then the linked audio clip, and
 * last asks soundMix for the tracks that sound during the cue. Refusals made here throw
 * PellamFilmError under one field name, and the first broken rule decides the message. The
 * overloads taking a TimelineState wrap it in TimelineForms and call the others.
 */
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"

#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmTimelineForms.h"
#include "Tavlen/media/frames/PellamFilmError.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"
#include "model/timeline/TimelineState.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavlen::AIFilmProductionEvidence {

using mcpkit::JSONValue;

namespace {

// The unity build shares this namespace across files: keep the engine's name qualified.
using AlignmentMix = platform::audio::AudioEngineConfig;

const char* const alignmentField = "production.sound_cues";

[[noreturn]] void alignmentRefusal(const char* message) { throw PellamFilmError(alignmentField, message); }

// The segment's gain ramps as the engine samples them; none means a constant gain of 1.
const std::vector<GainTable::Sampler::Point>& alignmentGainPoints(const AlignmentMix::Segment& segment) {
    // Static so that the returned reference stays valid when the segment has no gain table; a null
    // gain casts to null and takes the same path.
    static const std::vector<GainTable::Sampler::Point> none;
    const auto* table = dynamic_cast<const GainTableSampler*>(segment.gain.get());
    return table ? table->sampler().points : none;
}

// soundMix calls this before a segment is written out, because JSON has no way to express NaN or
// infinity.
bool alignmentSegmentIsFinite(const AlignmentMix::Segment& segment) {
    if (!std::isfinite(segment.start) || !std::isfinite(segment.end) || !std::isfinite(segment.sourceStart) ||
        !std::isfinite(segment.speed))
        return false;
    const auto& points = alignmentGainPoints(segment);
    return std::all_of(points.begin(), points.end(), [](const auto& p) {
        return std::isfinite(p.start) && std::isfinite(p.end) && std::isfinite(p.from) && std::isfinite(p.to);
    });
}

JSONValue alignmentSegment(const AlignmentMix::Segment& segment, const TimelineForms& forms) {
    const TimelineState& timeline = forms.timeline();
    JSONValue source = outputSnapshot(segment.clipID, forms, false);
    JSONValue::Array gains;
    for (const auto& point : alignmentGainPoints(segment))
        gains.push_back(JSONValue::object({{"start", point.start},
                                           {"end", point.end},
                                           {"from", static_cast<double>(point.from)},
                                           {"to", static_cast<double>(point.to)}}));
    // The engine keeps the scene in its own form; the clip's saved one is what the plan compares.
    JSONValue scene;
    // The scene value keeps its default when the segment has no scene, or when its clip is not
    // found on the timeline.
    if (segment.scene) {
        if (const EditClip* clip = timeline.clip(segment.clipID)) scene = jsonValue(clip->soundScene);
    }
    return JSONValue::object({{"source", std::move(source)},
                              {"start", segment.start},
                              {"end", segment.end},
                              {"source_in", segment.sourceStart},
                              {"speed", segment.speed},
                              {"gain_points", JSONValue(std::move(gains))},
                              {"scene_parameters", std::move(scene)}});
}

JSONValue alignmentOptional(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

JSONValue soundMix(const TimelineState& timeline, double from, double to) {
    // The temporary forms last until the call returns; a caller taking several snapshots can build
    // them once and use the other overload.
    return soundMix(TimelineForms(timeline), from, to);
}

JSONValue soundMix(const TimelineForms& forms, double from, double to) {
    if (!std::isfinite(forms.timeline().masterVolume)) alignmentRefusal("The current master volume must be finite.");
    // Unmeasured, so that the evidence does not rest on a loudness measurement.
    const AlignmentMix& mix = forms.unmeasuredMix();
    // The timeline's own value and the one in the mix are checked separately, since only the
    // latter is written to the result.
    if (!std::isfinite(mix.master)) alignmentRefusal("The rendered master volume must be finite.");

    JSONValue::Array tracks;
    for (const AlignmentMix::Track& track : mix.tracks) {
        // A scene's tail (reverb, echo) sounds on after its segment ends.
        std::vector<const AlignmentMix::Segment*> contributing;
        // A segment that only touches the window does not count: for 10 to 14, one ending at 10 is
        // left out unless it has a scene, and one starting at 14 is left out either way. A scene
        // lets a segment in however long ago it ended.
        for (const AlignmentMix::Segment& segment : track.segments)
            if (segment.start < to && (from < segment.end || segment.scene)) contributing.push_back(&segment);
        // Tracks with nothing in the window are dropped before their fader is checked, so a bad
        // value there cannot refuse the cue.
        if (contributing.empty()) continue;
        if (!std::isfinite(track.fader)) alignmentRefusal("The current contributing track volume must be finite.");
        JSONValue::Array segments;
        for (const AlignmentMix::Segment* segment : contributing) {
            if (!alignmentSegmentIsFinite(*segment))
                alignmentRefusal("The rendered sound window and gains must be finite.");
            segments.push_back(alignmentSegment(*segment, forms));
        }
        tracks.push_back(JSONValue::object({{"track", track.name},
                                            {"volume", static_cast<double>(track.fader)},
                                            {"segments", JSONValue(std::move(segments))}}));
    }
    return JSONValue::object({{"tracks", JSONValue(std::move(tracks))},
                              {"master_volume", static_cast<double>(mix.master)},
                              {"scene_compensation_measured", false}});
}

JSONValue alignmentSnapshot(const FilmProductionState::SoundCue& cue,
                            const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineState& timeline) {
    return alignmentSnapshot(cue, shots, TimelineForms(timeline));
}

JSONValue alignmentSnapshot(const FilmProductionState::SoundCue& cue,
                            const std::vector<AIFilmProductionGraph::Shot>& shots, const TimelineForms& forms) {
    const TimelineState& timeline = forms.timeline();
    const double cueEnd = cue.at + cue.duration;

    // The covered shots and their output clips, in the cue's order.
    std::vector<std::pair<const AIFilmProductionGraph::Shot*, const EditClip*>> covered;
    for (const std::string& shotID : cue.shotIDs) {
        const auto shot = std::find_if(shots.begin(), shots.end(),
                                       [&](const AIFilmProductionGraph::Shot& s) { return s.film.shot.id == shotID; });
        // An unknown shot, a shot without an output clip and a clip gone from the timeline all
        // leave this null and meet the same refusal, so the shot iterator is valid when it is
        // dereferenced below.
        const EditClip* clip = nullptr;
        if (shot != shots.end() && shot->record.outputClipID) clip = timeline.clip(*shot->record.outputClipID);
        if (!clip || !(cue.at < clip->timelineEnd() && clip->timelineStart < cueEnd))
            alignmentRefusal("Alignment must overlap the current output of every covered shot.");
        covered.emplace_back(&*shot, clip);
    }

    JSONValue::Array shotEntries;
    for (const auto& [shot, clip] : covered)
        shotEntries.push_back(
            JSONValue::object({{"output", outputBinding(*shot, forms)}, {"sound", shot->film.sound.jsonValue()}}));

    // Without this refusal, front() below would be called on an empty vector for a cue that names
    // no shots.
    if (covered.empty()) alignmentRefusal("Spotting must lie within the covered output shots.");
    double earliest = covered.front().second->timelineStart;
    double latest = covered.front().second->timelineEnd();
    for (const auto& [shot, clip] : covered) {
        earliest = std::min(earliest, clip->timelineStart);
        latest = std::max(latest, clip->timelineEnd());
    }
    // Only the outer bounds count, not gaps between shots: outputs at 8 to 11 and 12 to 16 accept
    // a cue from 10 to 14, although nothing covers 11 to 12.
    if (earliest > cue.at || cueEnd > latest) alignmentRefusal("Spotting must lie within the covered output shots.");

    JSONValue audio;
    if (cue.audioClipID) {
        const EditClip* clip = timeline.clip(*cue.audioClipID);
        const auto location = timeline.location(*cue.audioClipID);
        // The location is needed as well as the clip, because a hidden track rules out a clip that
        // is not hidden itself.
        const bool audible = clip && clip->carriesSound() && !clip->isHidden && !clip->isMuted && location &&
                             !timeline.isHidden(location->track);
        // Only the cue's start has to fall inside the clip, whose end is exclusive; the cue may
        // run on past it.
        if (!audible || !(clip->timelineStart <= cue.at && cue.at < clip->timelineEnd()))
            alignmentRefusal("Align the cue trigger to the used audio clip first.");
        audio = outputSnapshot(*cue.audioClipID, forms, false);
    }

    // Built after the spotting checks, so those refusals come before any about the mix.
    JSONValue mix = soundMix(forms, cue.at, cueEnd);
    return JSONValue::object({{"shots", JSONValue(std::move(shotEntries))},
                              {"audio", std::move(audio)},
                              {"at", cue.at},
                              {"duration", cue.duration},
                              {"layer", rawValue(cue.layer)},
                              {"action", alignmentOptional(cue.actionID)},
                              {"id", cue.id},
                              {"purpose", cue.purpose},
                              {"silence_reason", alignmentOptional(cue.silenceReason)},
                              {"recovery_at", cue.recoveryAt ? JSONValue(*cue.recoveryAt) : JSONValue()},
                              {"mix", std::move(mix)}});
}

}  // namespace tavlen::AIFilmProductionEvidence
