#include "model/project/SavedTimingRepair.h"

#include "core/coding/TimeLimit.h"
#include "core/media/FileURL.h"
#include "platform/text/DecimalText.h"
#include "platform/text/Elided.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlen::SavedTimingRepair {

namespace {

using platform::text::decimalWithFraction;

std::string seconds(double value) { return decimalWithFraction(std::round(value * 1000) / 1000) + " s"; }

// The clip as a sentence names it: its place and its file's name as a person reads it (the
// URL's last part decoded, bytes that are no UTF-8 shown as U+FFFD, control characters escaped,
// cut to 80 bytes in its middle).
std::string clipName(const std::string& track, std::size_t index, const EditClip& clip) {
    const std::string file = platform::text::shownText(
        platform::text::utf8::toValid(FileURL::lastComponent(clip.sourceURL.get())), 80);
    return track + " clip " + std::to_string(index + 1) + " (\"" + file + "\")";
}

// How long the clip's media is, when a probe of its file or else the saved facts tell it; a
// still has no such length.
std::optional<double> mediaLength(const EditClip& clip, const std::optional<double>& probed) {
    if (clip.isStillImage()) return std::nullopt;
    if (probed) return *probed;
    if (clip.isAudioOnly && clip.audioAssetDuration && *clip.audioAssetDuration > 0) return *clip.audioAssetDuration;
    if (!clip.isStillImage() && clip.info && clip.info->duration > 0) return clip.info->duration;
    return std::nullopt;
}

// The saved lengths of the clip's media held to what its file plays: a voice-over saved as a
// day long would otherwise make the export mix a day of sound.
void repairMediaFacts(EditClip& clip, double probed, const std::string& name, std::vector<std::string>& out) {
    auto fix = [&](double& saved, const char* what) {
        if (!(saved > probed + kProbeSlack)) return;
        out.push_back(name + ": its saved " + what + " " + seconds(saved) + " was longer than its file, which plays " +
                      seconds(probed) + "; it is now " + seconds(probed) + ".");
        saved = probed;
    };
    if (clip.audioAssetDuration) fix(*clip.audioAssetDuration, "sound length");
    if (clip.info && clip.info->duration > probed + kProbeSlack) {
        MediaInfo info = *clip.info;
        fix(info.duration, "media length");
        clip.info = std::move(info);
    }
}

// The values of one clip; gives whether its length on the timeline changed.
bool repairClip(EditClip& clip, const std::string& name, const ProbedLength& probe, std::vector<std::string>& out) {
    bool lengthChanged = false;
    std::optional<double> probed;
    if (probe && !clip.isStillImage() && !clip.needsStillConversion) probed = probe(clip.sourceURL.get());
    if (probed && !(std::isfinite(*probed) && *probed > 0)) probed.reset();
    if (probed) repairMediaFacts(clip, *probed, name, out);
    // A speed below the least one every length counts it at: the times worked out from a clip's
    // keys and markers divide by the stored speed, and 0 made them infinite.
    if (!(clip.speed >= EditClip::minimumSpeed)) {
        out.push_back(name + ": its saved speed " + decimalWithFraction(clip.speed) + " was below " +
                      decimalWithFraction(EditClip::minimumSpeed) + "; it now plays at " +
                      decimalWithFraction(EditClip::minimumSpeed) + ".");
        clip.speed = EditClip::minimumSpeed;
        lengthChanged = true;
    }
    // One past the bound of source in each second only damage gives: its products with the clip's
    // times (a trim, a source time under the playhead) would overflow to infinity.
    if (clip.speed > TimeLimit::maximumSeconds) {
        out.push_back(name + ": its saved speed " + decimalWithFraction(clip.speed) + " was above " +
                      decimalWithFraction(TimeLimit::maximumSeconds) + "; it now plays at " +
                      decimalWithFraction(TimeLimit::maximumSeconds) + ".");
        clip.speed = TimeLimit::maximumSeconds;
        lengthChanged = true;
    }
    if (clip.sourceStart < 0) {
        out.push_back(name + ": its saved source start " + seconds(clip.sourceStart) +
                      " was before the file's start; it now starts at 0 s in the file.");
        clip.sourceStart = 0;
    }
    if (const std::optional<double> length = mediaLength(clip, probed); length && clip.sourceStart > 0 && clip.sourceStart > *length - kLeastSourceDuration) {
        // Past its file's end the clip would show no picture while its sound ran on.
        out.push_back(name + ": its saved source start " + seconds(clip.sourceStart) + " was past the end of its " +
                      seconds(*length) + " file; it now starts at 0 s in the file.");
        clip.sourceStart = 0;
    }
    if (!(clip.sourceDuration > 0)) {
        out.push_back(name + ": its saved source length " + seconds(clip.sourceDuration) +
                      " was not above 0; it is now " + seconds(kLeastSourceDuration) + ".");
        clip.sourceDuration = kLeastSourceDuration;
        lengthChanged = true;
    } else if (const std::optional<double> length = mediaLength(clip, probed)) {
        // A little beyond the file's end is how probes differ; far beyond is damage.
        const double room = *length - clip.sourceStart;
        if (clip.sourceDuration > room + 0.05 && room >= kLeastSourceDuration) {
            out.push_back(name + ": its saved source length " + seconds(clip.sourceDuration) +
                          " ran past the end of its " + seconds(*length) + " file; it is now " + seconds(room) + ".");
            clip.sourceDuration = room;
            lengthChanged = true;
        }
    }
    if (clip.timelineStart < 0) {
        out.push_back(name + ": its saved start " + seconds(clip.timelineStart) +
                      " was before the timeline's start; it now starts at 0 s.");
        clip.timelineStart = 0;
    }
    return lengthChanged;
}

void repairLane(SharedList<EditLane>& lanes, const char* kind, const ProbedLength& probe, std::vector<std::string>& out) {
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        const std::string track = std::string(kind) + " track " + std::to_string(l + 1);
        for (std::size_t i = 0; i < lanes[l].clips.size(); ++i) {
            EditClip copy = lanes[l].clips[i];
            const std::size_t before = out.size();
            repairClip(copy, clipName(track, i, copy), probe, out);
            if (out.size() != before) lanes.edit(l).clips.edit(i) = std::move(copy);
        }
    }
}

}  // namespace

bool holdClip(EditClip& clip, const ProbedLength& probed) {
    std::vector<std::string> said;
    repairClip(clip, {}, probed, said);
    return !said.empty();
}

std::vector<std::string> repair(TimelineState& state, const ProbedLength& probe) {
    std::vector<std::string> out;
    std::set<platform::Uuid> lengthened;
    for (std::size_t i = 0; i < state.mainClips.size(); ++i) {
        EditClip copy = state.mainClips[i];
        const std::size_t before = out.size();
        if (repairClip(copy, clipName("Main track", i, copy), probe, out)) lengthened.insert(copy.id);
        if (out.size() != before) state.mainClips.edit(i) = std::move(copy);
    }
    repairLane(state.overlayTracks, "Overlay", probe, out);
    repairLane(state.audioTracks, "Audio", probe, out);

    // The main track plays one clip after another: a clip that reaches over the next one beyond
    // their transition is put right. A clip whose own saved length was damaged ends where the
    // next begins; otherwise the later clip moves to where the earlier one ends.
    state.mainClips.stableSort([](const EditClip& a, const EditClip& b) { return a.timelineStart < b.timelineStart; });
    for (std::size_t i = 1; i < state.mainClips.size(); ++i) {
        const EditClip& previous = state.mainClips[i - 1];
        const EditClip& clip = state.mainClips[i];
        const double overlapAllowed =
            TimelineState::effectiveTransitionDuration(static_cast<long long>(i - 1), state.mainClips);
        const double latestStart = previous.timelineEnd() - overlapAllowed;
        if (!(clip.timelineStart < latestStart - kSeamTolerance)) continue;
        const double kept = (clip.timelineStart + overlapAllowed - previous.timelineStart) * previous.effectiveSpeed();
        if (lengthened.contains(previous.id) && kept >= kLeastSourceDuration) {
            const std::string name = clipName("Main track", i - 1, previous);
            const double from = previous.sourceDuration;
            EditClip& shortened = state.mainClips.edit(i - 1);
            shortened.sourceDuration = kept;
            out.push_back(name + ": it reached over the next clip; its source length went from " + seconds(from) +
                          " to " + seconds(kept) + ", so it ends where the next clip begins.");
        } else {
            const std::string name = clipName("Main track", i, clip);
            const double from = clip.timelineStart;
            state.mainClips.edit(i).timelineStart = latestStart;
            out.push_back(name + ": it started at " + seconds(from) + ", inside the clip before it; it now starts at " +
                          seconds(latestStart) + ", where that clip ends.");
        }
    }
    return out;
}

}  // namespace tavlen::SavedTimingRepair
