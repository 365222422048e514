/*
 * Turns actions on clips into edits of a project's timeline, and answers a few questions about its
 * state. Commands take one of two routes: some hand mutate a lambda unconditionally, others first
 * work out an optional edit from the current state and land it only if there is one. The rules of
 * each edit live in the model's edit helpers; the code here supplies state, playhead, selection
 * and linkage. Most lambdas capture by reference, so they count on mutate running them before it
 * returns. Finding the original of an upscaled clip also looks at the disk.
 */
#include "Tavlen/editor/controller/ProjectClipCommands.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipFadeEdits.h"
#include "model/edits/ClipGainEdits.h"
#include "model/edits/SoundSceneEdits.h"
#include "model/edits/UpscaleEdits.h"
#include "core/media/FileURL.h"

#include <filesystem>

namespace tavlen::ProjectClipCommands {

namespace {

// The one way these commands land an undoable edit.
void land(VideoEditProject& project, const StateEdit& edit, bool rebuild = true) { project.mutate(edit, rebuild); }

// An empty optional means the helper found nothing to change; mutate is then not called at all, so
// the project stays untouched.
void landIf(VideoEditProject& project, const std::optional<StateEdit>& edit) {
    if (edit) land(project, *edit);
}

}  // namespace

void setPresetAnimation(VideoEditProject& project, ClipPresetKind kind, bool exit,
                        const std::vector<platform::Uuid>& clipIDs) {
    // The whole list goes into one mutate call, so the change to several clips lands as a single
    // edit rather than one per clip.
    land(project, [&](TimelineState& s) { ClipFadeEdits::setPresetAnimation(s, kind, exit, clipIDs); });
}

void setPresetIntensity(VideoEditProject& project, double intensity, const std::vector<platform::Uuid>& clipIDs) {
    land(project, [&](TimelineState& s) { ClipFadeEdits::setPresetIntensity(s, intensity, clipIDs); });
}

void setVideoFade(VideoEditProject& project, double seconds, bool fadeOut, const std::vector<platform::Uuid>& clipIDs) {
    // The same conversion as in liveVideoFade, so a fade shown during a drag and the one landed at
    // its end get the same value for the same seconds.
    const double value = ClipFadeEdits::liveFadeValue(seconds);
    land(project, [&](TimelineState& s) { ClipFadeEdits::setVideoFade(s, value, fadeOut, clipIDs); });
}

// Only makes the edit and leaves applying it to the caller. It captures by value because it runs
// after this function has returned, when references to the parameters could dangle.
StateEdit liveVideoFade(double seconds, bool fadeOut, const platform::Uuid& clipID) {
    const double value = ClipFadeEdits::liveFadeValue(seconds);
    return [=](TimelineState& s) { ClipFadeEdits::setVideoFade(s, value, fadeOut, {clipID}); };
}

void setSpeed(VideoEditProject& project, double speed, const platform::Uuid& clipID) {
    // The targets are settled from the state before the edit and from the linkage switch, so the
    // lambda works on a fixed list and gives each clip in it the same clamped speed.
    const auto targets = ClipFadeEdits::speedTargets(project.state(), clipID, project.linkageEnabled());
    const double value = ClipFadeEdits::clampedSpeed(speed);
    land(project, [&](TimelineState& s) { ClipFadeEdits::setSpeed(s, value, targets); });
}

void setVolume(VideoEditProject& project, double volume, const platform::Uuid& clipID) {
    // Unlike speed and fade lengths, the volume is passed on as given; no range is applied at this
    // level.
    land(project, [&](TimelineState& s) { ClipFadeEdits::setVolume(s, volume, clipID); });
}

void setMuted(VideoEditProject& project, bool muted, const platform::Uuid& clipID) {
    land(project, [&](TimelineState& s) { ClipFadeEdits::setMuted(s, muted, clipID); });
}

void setAudioFade(VideoEditProject& project, double seconds, bool fadeOut, const platform::Uuid& clipID) {
    const double value = ClipFadeEdits::liveFadeValue(seconds);
    land(project, [&](TimelineState& s) { ClipFadeEdits::setAudioFade(s, value, fadeOut, clipID); });
}

void detachAudio(VideoEditProject& project, const platform::Uuid& clipID) {
    // Asked before landing, so a clip whose audio cannot be detached causes no mutate call.
    if (!ClipFadeEdits::canDetachAudio(project.state(), clipID)) return;
    land(project, [&](TimelineState& s) { s.detachAudio(clipID); });
}

void copyClipGain(VideoEditProject& project, const platform::Uuid& clipID, const EditClip& from) {
    land(project, [&](TimelineState& s) { ClipGainEdits::copyClipGain(s, clipID, from); });
}

void addVolumePoint(VideoEditProject& project, const platform::Uuid& clipID, double timelineTime) {
    land(project, [&](TimelineState& s) { ClipGainEdits::addVolumePoint(s, clipID, timelineTime); });
}

void removeVolumePoint(VideoEditProject& project, const platform::Uuid& clipID, std::size_t index) {
    // The index is passed on unchecked and is read against the curve as it stands when the edit
    // runs, so callers need a fresh one after every change to the points.
    land(project, [&](TimelineState& s) { ClipGainEdits::removeVolumePoint(s, clipID, index); });
}

void clearVolumeCurve(VideoEditProject& project, const platform::Uuid& clipID) {
    land(project, [&](TimelineState& s) { ClipGainEdits::clearVolumeCurve(s, clipID); });
}

void resetClipGain(VideoEditProject& project, const platform::Uuid& clipID) {
    land(project, [&](TimelineState& s) { ClipGainEdits::resetClipGain(s, clipID); });
}

void setSoundScene(VideoEditProject& project, std::optional<SoundSceneKind> kind,
                   const std::vector<platform::Uuid>& clipIDs) {
    land(project, [&](TimelineState& s) { SoundSceneEdits::setSoundScene(s, kind, clipIDs); });
}

void resetSoundSceneSettings(VideoEditProject& project, const std::vector<platform::Uuid>& clipIDs) {
    land(project, [&](TimelineState& s) { SoundSceneEdits::resetSoundScene(s, clipIDs); });
}

bool hasKeyframeAtPlayhead(const VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                           const EditPlayback& playback) {
    return KeyframeEdits::hasKeyframeAtPlayhead(project.state(), clipID, property, playback.time());
}

void toggleKeyframe(VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                    const EditPlayback& playback) {
    // The edit is worked out from the state and playhead of this moment and landed straight away.
    // Keeping it for later would apply a decision made about an older timeline.
    landIf(project, KeyframeEdits::toggleKeyframe(project.state(), clipID, property, playback.playheadContext()));
}

void toggleKeyframes(VideoEditProject& project, const platform::Uuid& clipID, const EditPlayback& playback) {
    landIf(project, KeyframeEdits::toggleKeyframes(project.state(), clipID, playback.playheadContext()));
}

void addKeyframesAtPlayhead(VideoEditProject& project, const platform::Uuid& clipID,
                            const std::vector<KeyframeProperty>& properties, const EditPlayback& playback) {
    landIf(project,
           KeyframeEdits::addKeyframesAtPlayhead(project.state(), clipID, properties, playback.playheadContext()));
}

void removeKeyframesAtPlayhead(VideoEditProject& project, const platform::Uuid& clipID,
                               const std::vector<KeyframeProperty>& properties, const EditPlayback& playback) {
    landIf(project,
           KeyframeEdits::removeKeyframesAtPlayhead(project.state(), clipID, properties, playback.playheadContext()));
}

void resetKeyframes(VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                    const EditPlayback& playback) {
    landIf(project, KeyframeEdits::resetKeyframes(project.state(), clipID, property, playback.playheadContext()));
}

std::optional<KeyframeEasing> easingAtPlayhead(const VideoEditProject& project, const platform::Uuid& clipID,
                                               const EditPlayback& playback) {
    return KeyframeEdits::easingAtPlayhead(project.state(), clipID, playback.time());
}

void setEasingAtPlayhead(VideoEditProject& project, KeyframeEasing easing, const platform::Uuid& clipID,
                         const EditPlayback& playback) {
    landIf(project, KeyframeEdits::setEasingAtPlayhead(project.state(), easing, clipID, playback.time()));
}

void jumpToKeyframe(const VideoEditProject& project, const platform::Uuid& clipID,
                    std::optional<KeyframeProperty> property, bool forward, EditPlayback& playback) {
    // Moves only the playhead; the project is const here and gets no edit. Without a target in the
    // asked direction the playhead stays where it is.
    if (auto t = KeyframeEdits::jumpTarget(project.state(), clipID, property, forward, playback.time()))
        playback.seek(*t);
}

void setPlacement(VideoEditProject& project, const platform::Uuid& clipID, double centerX, double centerY, double width,
                  double height, const EditPlayback& playback) {
    // Placement needs the full playhead context, whereas rotation and opacity below are worked out
    // from the playback time alone.
    landIf(project, ClipTransformEdits::placementEdit(project.state(), clipID, centerX, centerY, width, height,
                                                      playback.playheadContext()));
}

void setRotation(VideoEditProject& project, const platform::Uuid& clipID, double degrees,
                 const EditPlayback& playback) {
    landIf(project, ClipTransformEdits::rotationEdit(project.state(), clipID, degrees, playback.time()));
}

void setOpacity(VideoEditProject& project, const platform::Uuid& clipID, double opacity, const EditPlayback& playback) {
    landIf(project, ClipTransformEdits::opacityEdit(project.state(), clipID, opacity, playback.time()));
}

void setCrop(VideoEditProject& project, const platform::Uuid& clipID, const std::optional<ClipCrop>& crop) {
    land(project, [&](TimelineState& s) { ClipTransformEdits::setCrop(s, crop, clipID); });
}

void setFlips(VideoEditProject& project, const platform::Uuid& clipID, std::optional<bool> horizontal,
              std::optional<bool> vertical) {
    land(project, [&](TimelineState& s) { ClipTransformEdits::setFlips(s, horizontal, vertical, clipID); });
}

void resetTransform(VideoEditProject& project, const platform::Uuid& clipID) {
    land(project, [&](TimelineState& s) { ClipTransformEdits::resetTransform(s, clipID); });
}

TransitionLibraryTarget transitionTarget(const VideoEditProject& project, double at) {
    return TransitionEdits::transitionTarget(project.state(), project.selection(), at);
}

void applyTransition(VideoEditProject& project, ClipTransition kind, const platform::Uuid& clipID) {
    landIf(project, TransitionEdits::applyTransition(project.state(), kind, clipID));
}

void applyTransitionToAllSeams(VideoEditProject& project, const platform::Uuid& fromClipID) {
    landIf(project, TransitionEdits::applyTransitionToAllSeams(project.state(), fromClipID));
}

void removeAllTransitions(VideoEditProject& project) {
    // Lands without looking first, so mutate is called even on a timeline that has no transitions.
    land(project, [](TimelineState& s) { TransitionEdits::removeAllTransitions(s); });
}

bool hasMainTrackTransitions(const VideoEditProject& project) {
    return TransitionEdits::hasMainTrackTransitions(project.state());
}

// Tries the recorded place first and searches only if no regular file is there. The flag in the
// result tells the two apart: a file still at A/clip.mov gives that URL with false, while one
// found again at B/clip.mov gives the new URL with true. Nothing is returned when no original was
// recorded or the search fails too. It reads the disk, so it can block the calling thread.
std::optional<UpscaleOriginal> findUpscaleOriginal(const VideoEditProject& project, const platform::Uuid& clipID) {
    const auto recorded = UpscaleEdits::recordedOriginalURL(project.state(), clipID);
    if (!recorded) return std::nullopt;
    if (const auto path = FileURL::toPath(*recorded)) {
        // With an error code the check does not throw: an unreadable folder or a lost drive counts
        // as no file, and the search below gets its turn.
        std::error_code ec;
        if (std::filesystem::is_regular_file(*path, ec)) return UpscaleOriginal{*recorded, false};
    }
    // A project without a document URL has no folder to offer, so the search then has only the
    // media records to go by.
    std::optional<std::filesystem::path> folder;
    if (project.documentURL()) folder = project.documentURL()->parent_path();
    const auto found = VideoEditProjectIO::locate({*recorded}, project.mediaRecords(), folder);
    // Relocations are keyed by the old URL, so the recorded one is the key and the value is where
    // the file is now.
    if (auto it = found.relocations.find(*recorded); it != found.relocations.end())
        return UpscaleOriginal{it->second, true};
    return std::nullopt;
}

// Drops the flag that tells a moved original from one still in place; callers that need it use
// findUpscaleOriginal.
std::optional<std::string> upscaleOriginalURL(const VideoEditProject& project, const platform::Uuid& clipID) {
    if (auto original = findUpscaleOriginal(project, clipID)) return original->url;
    return std::nullopt;
}

bool revertUpscale(VideoEditProject& project, const platform::Uuid& clipID) {
    // A moved original that the search for missing media finds is reverted to, like media
    // found again when a project opens.
    const std::optional<std::string> original = upscaleOriginalURL(project, clipID);
    // False here means no original was found and no edit was landed; false from the call below
    // means the edit ran but reverted nothing.
    if (!original) return false;
    return revertUpscaleTo(project, clipID, *original);
}

bool revertUpscaleTo(VideoEditProject& project, const platform::Uuid& clipID, const std::string& url) {
    // Set from inside the edit, so the answer is right only because mutate runs the lambda before
    // returning. The URL is used as given, with no check here that a file exists there;
    // findUpscaleOriginal does that looking.
    bool reverted = false;
    land(project, [&](TimelineState& s) { reverted = !UpscaleEdits::revertUpscale(s, clipID, url).empty(); });
    return reverted;
}

}  // namespace tavlen::ProjectClipCommands
