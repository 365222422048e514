#pragma once
// The project's clip commands that menus, the inspector, the canvas and the AI tools call:
// presets, fades, speed, gain, keyframes at the playhead, transforms, transitions at seams
// and the way back from an upscale. Each undoable command is one "Edit Timeline" step
// through the project's mutation entry; an edit that changes nothing leaves no step.
// Live gesture steps are built here as state edits for the project's live edit.

#include "Tavlen/editor/controller/EditCommandServices.h"
#include "model/edits/ClipTransformEdits.h"
#include "model/edits/TransitionEdits.h"

#include <set>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

namespace ProjectClipCommands {

// Presets, fades, speed and sound.
void setPresetAnimation(VideoEditProject& project, ClipPresetKind kind, bool exit,
                        const std::vector<platform::Uuid>& clipIDs);
void setPresetIntensity(VideoEditProject& project, double intensity, const std::vector<platform::Uuid>& clipIDs);
void setVideoFade(VideoEditProject& project, double seconds, bool fadeOut, const std::vector<platform::Uuid>& clipIDs);
// One step of a picture-fade drag (not finite or negative: 0).
StateEdit liveVideoFade(double seconds, bool fadeOut, const platform::Uuid& clipID);
void setSpeed(VideoEditProject& project, double speed, const platform::Uuid& clipID);
void setVolume(VideoEditProject& project, double volume, const platform::Uuid& clipID);
void setMuted(VideoEditProject& project, bool muted, const platform::Uuid& clipID);
void setAudioFade(VideoEditProject& project, double seconds, bool fadeOut, const platform::Uuid& clipID);
void detachAudio(VideoEditProject& project, const platform::Uuid& clipID);

// Clip gain and the volume curve.
void copyClipGain(VideoEditProject& project, const platform::Uuid& clipID, const EditClip& from);
void addVolumePoint(VideoEditProject& project, const platform::Uuid& clipID, double timelineTime);
void removeVolumePoint(VideoEditProject& project, const platform::Uuid& clipID, std::size_t index);
void clearVolumeCurve(VideoEditProject& project, const platform::Uuid& clipID);
void resetClipGain(VideoEditProject& project, const platform::Uuid& clipID);

// Sound scenes of the inspector's sound section: a kind, or none to take the scene away, and
// the reset to the kind's defaults.
void setSoundScene(VideoEditProject& project, std::optional<SoundSceneKind> kind,
                   const std::vector<platform::Uuid>& clipIDs);
void resetSoundSceneSettings(VideoEditProject& project, const std::vector<platform::Uuid>& clipIDs);

// Keyframes at the playhead.
bool hasKeyframeAtPlayhead(const VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                           const EditPlayback& playback);
void toggleKeyframe(VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                    const EditPlayback& playback);
void toggleKeyframes(VideoEditProject& project, const platform::Uuid& clipID, const EditPlayback& playback);
void addKeyframesAtPlayhead(VideoEditProject& project, const platform::Uuid& clipID,
                            const std::vector<KeyframeProperty>& properties, const EditPlayback& playback);
void removeKeyframesAtPlayhead(VideoEditProject& project, const platform::Uuid& clipID,
                               const std::vector<KeyframeProperty>& properties, const EditPlayback& playback);
void resetKeyframes(VideoEditProject& project, const platform::Uuid& clipID, KeyframeProperty property,
                    const EditPlayback& playback);
std::optional<KeyframeEasing> easingAtPlayhead(const VideoEditProject& project, const platform::Uuid& clipID,
                                               const EditPlayback& playback);
void setEasingAtPlayhead(VideoEditProject& project, KeyframeEasing easing, const platform::Uuid& clipID,
                         const EditPlayback& playback);
void jumpToKeyframe(const VideoEditProject& project, const platform::Uuid& clipID,
                    std::optional<KeyframeProperty> property, bool forward, EditPlayback& playback);

// Transforms typed in the inspector or pressed as buttons.
void setPlacement(VideoEditProject& project, const platform::Uuid& clipID, double centerX, double centerY, double width,
                  double height, const EditPlayback& playback);
void setRotation(VideoEditProject& project, const platform::Uuid& clipID, double degrees, const EditPlayback& playback);
void setOpacity(VideoEditProject& project, const platform::Uuid& clipID, double opacity, const EditPlayback& playback);
void setCrop(VideoEditProject& project, const platform::Uuid& clipID, const std::optional<ClipCrop>& crop);
void setFlips(VideoEditProject& project, const platform::Uuid& clipID, std::optional<bool> horizontal,
              std::optional<bool> vertical);
void resetTransform(VideoEditProject& project, const platform::Uuid& clipID);

// Transitions at seams.
TransitionLibraryTarget transitionTarget(const VideoEditProject& project, double at);
void applyTransition(VideoEditProject& project, ClipTransition kind, const platform::Uuid& clipID);
void applyTransitionToAllSeams(VideoEditProject& project, const platform::Uuid& fromClipID);
void removeAllTransitions(VideoEditProject& project);
bool hasMainTrackTransitions(const VideoEditProject& project);

// Upscales.
std::optional<std::string> upscaleOriginalURL(const VideoEditProject& project, const platform::Uuid& clipID);
// The file a revert would go back to; `relocated` when it is not at the recorded place but a
// file the search for missing media found (the inspector and the clip menu show it first).
struct UpscaleOriginal {
    std::string url;
    bool relocated = false;
};
std::optional<UpscaleOriginal> findUpscaleOriginal(const VideoEditProject& project, const platform::Uuid& clipID);
// Back to the original, at its recorded place or where the search found it (every reference to
// the old path relinked); false when it is nowhere.
bool revertUpscale(VideoEditProject& project, const platform::Uuid& clipID);
// Back to `url`, a file the user confirmed.
bool revertUpscaleTo(VideoEditProject& project, const platform::Uuid& clipID, const std::string& url);

}  // namespace ProjectClipCommands
}  // namespace tavlen
