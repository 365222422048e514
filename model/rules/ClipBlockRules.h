#pragma once
// What a clip block on the timeline shows and does, as plain rules the block and its tests
// share: its width, colour, badges, how a row's height is split between thumbnails and
// waveform, where its keyframe diamonds sit, and the times a click seeks or splits at.

#include "model/rules/TimelineTool.h"
#include "model/timeline/EditClip.h"
#include "model/timeline/SharedList.h"
#include "model/timeline/TrackSlot.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen::ClipBlockRules {

inline constexpr double minimumWidth = 6;
inline constexpr double labelHeight = 16;      // the label row: 2 + 12 + 2
inline constexpr double labelReserve = 20;     // what the thumbnails leave the label
inline constexpr double cornerRadius = 5;
inline constexpr double handleMinimumBlockWidth = 26;  // handles only on wider blocks
inline constexpr double moveMinimumDistance = 4;
inline constexpr double trimMinimumDistance = 2;

// max(6, pps × timeline length); a pps that is not positive and finite gives the minimum.
double blockWidth(const EditClip& clip, double pps);

// The row is an audio lane or the clip has no picture.
bool audioLook(const EditClip& clip, TrackSlot slot);

// The hue in degrees of a row's colour index (the non-negative remainder picks the entry).
double hue(int colorIndex, bool audio);

// The parts of a block's height under the label row: a thumbnail strip and a waveform.
// Zero heights are absent parts.
struct ContentSplit {
    double strip = 0;  // thumbnail strip height
    double wave = 0;   // waveform height (its frame; 2 points of padding follow it)
    friend bool operator==(const ContentSplit&, const ContentSplit&) = default;
};
// A video or still clip in a row `height` high; `withSound` is whether the clip's probed
// media has audio.
ContentSplit pictureSplit(double height, bool withSound, bool muted);

// The label's badges, in their left-to-right order.
struct LabelBadges {
    bool photo = false;
    std::optional<std::string> speed;    // "1.50x"
    bool speakerSlash = false;
    std::optional<std::string> upscale;  // "2160p"
    bool eyeSlash = false;
    std::optional<std::string> soundScene;  // symbol name
    bool transition = false;
    friend bool operator==(const LabelBadges&, const LabelBadges&) = default;
};
LabelBadges badges(const EditClip& clip);
// "%.2fx" of the speed, written without the locale; none within 0.001 of 1.
std::optional<std::string> speedBadge(double speed);
// The shorter side of the probed display size and "p"; none without an upscale record or
// probed info, or when that side is not a finite whole number a label can show.
std::optional<std::string> upscaleBadge(const EditClip& clip);

// The last path component of the still (else the source) without its extension.
std::string fileName(const EditClip& clip);

// The x of each distinct keyframe time from the block's leading edge, dropping those more
// than half a point outside [0, width].
std::vector<double> keyframeXs(const EditClip& clip, double pps, double framesPerSecond, double width);

bool hasTrimHandles(double width, TimelineTool tool);

// Where a click at `x` points from the block's leading edge: the split time under the split
// tool, and the seek time under the select tool (kept from one frame before the end).
double splitTime(const EditClip& clip, double x, double pps);
double tapSeekTime(const EditClip& clip, double x, double pps, double framesPerSecond);
// A seek time kept within the timeline.
double clampedSeek(double t, double duration);

// The indices [first, last) of a track's clips (sorted by start) that hold every clip that
// meets [t0, t1]. Between them may lie clips that end before t0 where a longer clip covers
// them: callers skip those.
std::pair<std::size_t, std::size_t> visibleRange(const SharedList<EditClip>& clips, double t0, double t1);

}  // namespace tavlen::ClipBlockRules
