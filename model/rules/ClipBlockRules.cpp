/*
 * Turns a clip and a zoom into the numbers and strings a timeline block is drawn with, and turns
 * clicks on that block back into times. The functions keep no state, so they can be called in any
 * order, and each result depends on the arguments alone. A zoom that cannot be used as a factor or
 * divisor gives a plain fallback: the minimum width, the clip's start or an empty list. The
 * visible-range search works on a whole track instead of one clip and needs its clips sorted by
 * start.
 */
#include "model/rules/ClipBlockRules.h"

#include "core/media/FileURL.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavlen::ClipBlockRules {

namespace {

constexpr std::array<double, 6> videoHues{186, 282, 232, 326, 205, 258};
constexpr std::array<double, 5> audioHues{34, 124, 72, 8, 152};

template <std::size_t N>
double pick(const std::array<double, N>& table, int index) {
    // C++ keeps the dividend's sign in %, so the sum and second % are needed for negative indices:
    // with 6 entries, -1 gives -1, then 5, which picks 258.
    const int n = static_cast<int>(N);
    return table[static_cast<std::size_t>(((index % n) + n) % n)];
}

// Rejects zero, negative, NaN and infinite zooms, so callers may divide by pps after this check.
bool usable(double pps) { return std::isfinite(pps) && pps > 0; }

// The clip's own speed for placing source times on its block; a stored 0 (or a damaged
// value) falls back to the floor every other mapping uses, so nothing divides by it.
double placementSpeed(const EditClip& clip) {
    return std::isfinite(clip.speed) && std::abs(clip.speed) > 0.0001 ? clip.speed : clip.effectiveSpeed();
}

}  // namespace

double blockWidth(const EditClip& clip, double pps) {
    if (!usable(pps)) return minimumWidth;
    const double w = pps * clip.timelineDuration();
    // A product that overflows or is NaN would pass badly through max, so it becomes the minimum
    // width.
    return std::isfinite(w) ? std::max(minimumWidth, w) : minimumWidth;
}

bool audioLook(const EditClip& clip, TrackSlot slot) {
    return slot.kind == TrackSlot::Kind::audio || clip.isAudioOnly;
}

double hue(int colorIndex, bool audio) { return audio ? pick(audioHues, colorIndex) : pick(videoHues, colorIndex); }

ContentSplit pictureSplit(double height, bool withSound, bool muted) {
    // Written as a negation so that a NaN height also ends here, with both parts absent.
    if (!(height > 28)) return {};
    double strip = height - labelReserve;
    // In a 66 point row the strip gets 46 and the share is 18.4; the strip keeps 27.6 and the wave
    // is 16.4 after its padding. At 47 points the share of 10.8 is raised to 12.
    double share = 0.4 * strip;
    ContentSplit out;
    if (withSound && height > 46 && !muted) {
        share = std::clamp(share, 12.0, 64.0);
        strip -= share;
        out.wave = share - 2;
    }
    // The floor matters just above the 28 point limit: a height of 29 leaves 9, which becomes 10.
    out.strip = std::max(strip, 10.0);
    return out;
}

std::optional<std::string> speedBadge(double speed) {
    if (!std::isfinite(speed) || std::abs(speed - 1) <= 0.001) return std::nullopt;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), speed, std::chars_format::fixed, 2);
    // A huge speed written in fixed notation does not fit 64 characters; to_chars then reports an
    // error and the badge is left out.
    if (result.ec != std::errc()) return std::nullopt;
    return std::string(buffer.data(), result.ptr) + "x";
}

std::optional<std::string> upscaleBadge(const EditClip& clip) {
    if (!clip.upscale || !clip.info) return std::nullopt;
    const double w = clip.info->displaySize.width, h = clip.info->displaySize.height;
    // A size that is not finite, or too large for a whole number, shows no badge rather
    // than reaching an integer conversion.
    auto sane = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1e9; };
    if (!sane(w) || !sane(h)) return std::nullopt;
    // Taking the shorter side gives portrait and landscape the same label: 1920 by 1080 and 1080
    // by 1920 both show "1080p".
    const double side = std::min(w, h);
    return std::to_string(static_cast<long long>(std::llround(side))) + "p";
}

LabelBadges badges(const EditClip& clip) {
    LabelBadges b;
    b.photo = clip.isStillImage();
    b.speed = speedBadge(clip.speed);
    b.speakerSlash = clip.isMuted && !clip.isAudioOnly;
    b.upscale = upscaleBadge(clip);
    b.eyeSlash = clip.isHidden;
    if (clip.soundScene) {
        switch (clip.soundScene->kind) {
        case SoundSceneKind::telephone:
        case SoundSceneKind::megaphone:
        case SoundSceneKind::radio: b.soundScene = "megaphone.fill"; break;
        case SoundSceneKind::room:
        case SoundSceneKind::bathroom:
        case SoundSceneKind::hall: b.soundScene = "house.fill"; break;
        case SoundSceneKind::outdoor:
        case SoundSceneKind::forest:
        case SoundSceneKind::valley: b.soundScene = "tree.fill"; break;
        }
    }
    b.transition = clip.transitionAfter != ClipTransition::none;
    return b;
}

std::string fileName(const EditClip& clip) {
    const std::string name = FileURL::lastComponent(clip.stillImageURL ? std::string_view(*clip.stillImageURL)
                                                                       : std::string_view(clip.sourceURL));
    // Cuts at the last dot alone, so "a.b.mov" becomes "a.b". A name whose only dot comes first
    // stays whole, as cutting it would leave nothing.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<double> keyframeXs(const EditClip& clip, double pps, double framesPerSecond, double width) {
    std::vector<double> out;
    if (!clip.animation || !clip.animation->hasKeys() || !usable(pps) || !(framesPerSecond > 0)) return out;
    // Half a frame, expressed in source time: at speed 2 and 30 frames per second it is about
    // 0.033 s. The floor keeps it above zero for a stored speed of 0.
    const double tolerance = std::max(std::abs(clip.speed), 0.0001) * 0.5 / framesPerSecond;
    const double speed = placementSpeed(clip);
    for (double k : clip.animation->distinctKeyTimes(tolerance)) {
        // Source time becomes block position: a key at 4 s in a clip whose source starts at 2 s,
        // at speed 2 and 100 points per second, lands at x 100.
        const double x = (k - clip.sourceStart) / speed * pps;
        if (x >= -0.5 && x <= width + 0.5) out.push_back(x);
    }
    return out;
}

bool hasTrimHandles(double width, TimelineTool tool) {
    return width > handleMinimumBlockWidth && tool == TimelineTool::select;
}

double splitTime(const EditClip& clip, double x, double pps) {
    if (!usable(pps)) return clip.timelineStart;
    const double width = std::max(blockWidth(clip, pps), minimumWidth);
    // Clicks outside the drawn block are pulled to its edges. At 100 points per second, x 150 on a
    // wide enough clip starting at 10 s gives 11.5 s.
    return clip.timelineStart + std::clamp(std::max(x, 0.0), 0.0, width) / pps;
}

double tapSeekTime(const EditClip& clip, double x, double pps, double framesPerSecond) {
    if (!usable(pps)) return clip.timelineStart;
    const double frame = framesPerSecond > 0 ? 1 / framesPerSecond : 0;
    const double t = clip.timelineStart + std::max(x, 0.0) / pps;
    // A clip from 10 to 12 s at 25 frames per second seeks no later than 11.96 s. The inner max
    // keeps the upper bound from falling below the start when the clip is shorter than a frame,
    // which std::clamp requires.
    return std::clamp(t, clip.timelineStart, std::max(clip.timelineStart, clip.timelineEnd() - frame));
}

double clampedSeek(double t, double duration) {
    // The upper bound is never negative, so the clamp below always gets a valid range; an unusable
    // duration shrinks it to 0.
    const double upper = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    return std::isfinite(t) ? std::clamp(t, 0.0, upper) : 0.0;
}

std::pair<std::size_t, std::size_t> visibleRange(const SharedList<EditClip>& clips, double t0, double t1) {
    // The first clip starting after the range ends bounds it on the right.
    auto last = std::upper_bound(clips.begin(), clips.end(), t1,
                                 [](double t, const EditClip& c) { return t < c.timelineStart; });
    // Clips starting before t0 are visible while they still reach it. A long clip may cover
    // shorter ones that end earlier (old files, AI edits), so no clip's end bounds the search:
    // the first clip that reaches t0, scanning from the track's start, opens the range.
    auto first = std::find_if(clips.begin(), last, [&](const EditClip& c) { return c.timelineEnd() >= t0; });
    // For clips 0-2, 2-5 and 5-8 with a range of 3 to 5 this is {1, 3}: a clip starting exactly at
    // t1 counts. When no clip reaches t0, both indices are equal and the range is empty.
    return {static_cast<std::size_t>(first - clips.begin()), static_cast<std::size_t>(last - clips.begin())};
}

}  // namespace tavlen::ClipBlockRules
