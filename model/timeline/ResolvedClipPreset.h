#pragma once
// Entrance and exit presets resolved into what a renderer evaluates.

#include "model/timeline/ClipPresetAnimation.h"
#include "model/timeline/FadeWindow.h"
#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TimelineRect.h"

#include <vector>

namespace tavlen {

struct EditClip;

// The preset's effect at one time.
struct ClipPresetTransform {
    double opacity = 1;
    double offsetX = 0;
    double offsetY = 0;  // fraction of the frame height, positive downwards
    double scale = 1;
    double wipe = 0;     // revealed fraction of the width from the leading edge
    bool revealsFully = true;

    static ClipPresetTransform identity() { return {}; }
    TimelineRect applied(const TimelineRect& frame) const;

    friend bool operator==(const ClipPresetTransform&, const ClipPresetTransform&) = default;
};

struct ResolvedClipPreset {
    ClipPresetKind entrance = ClipPresetKind::none;
    ClipPresetKind exit = ClipPresetKind::none;
    FadeWindow window;
    double intensity = 0;

    bool isNone() const { return entrance == ClipPresetKind::none && exit == ClipPresetKind::none; }

    // t is the clip-local time, clipLength the clip's timeline length.
    ClipPresetTransform transform(double t, double clipLength, bool coversCanvas) const;
    std::vector<double> sampleTimes(double clipStart, double clipLength, ProjectFrameRate frameRate) const;

    static ResolvedClipPreset resolve(const EditClip& clip, bool ignoringEntrance, bool ignoringExit);

    friend bool operator==(const ResolvedClipPreset&, const ResolvedClipPreset&) = default;
};

// The clip-facing queries built on presets.
ResolvedClipPreset presetTimes(const EditClip& clip, bool ignoringEntrance, bool ignoringExit);
FadeWindow presetFadeWindow(const EditClip& clip);
bool isAnimated(const EditClip& clip);
bool placementCoversCanvas(const EditClip& clip, double width, double height);

}  // namespace tavlen
