#pragma once
// The rules behind the clip animation sections, free of widgets so tables can test them: the
// preset kinds in picker order, a clip's effective length, the notes under one clip's presets,
// and the common values several selected clips share.
#include "model/timeline/TimelineState.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::PresetRules {

struct KindEntry {
    ClipPresetKind kind;
    const char* label;  // an interface text
    bool moves;         // moves the picture
    bool hasIntensity;  // rise, pop and zoom
};
// None, Fade, Rise, Pop, Zoom, Wipe: the order both pickers list them in.
const std::array<KindEntry, 6>& kinds();
const KindEntry& entry(ClipPresetKind kind);

// What a length typed or scrubbed into a field may store: not finite or negative becomes 0.
double safeLength(double seconds);
// The length field's upper bound: the clip's effective length, never under 0.1 s.
double lengthUpper(const EditClip& clip);
inline constexpr double lengthLower = 0.1;
// What a number several clips differ on shows.
inline constexpr double mixedNumber = 0.6;

// The notes under one clip's presets, in order; interface texts in English.
std::vector<std::string> presetNotes(const TimelineState& state, const EditClip& clip,
                                     const std::optional<ClipLocation>& location);

// What several clips have in common; absent where they differ or none is found.
struct CommonValues {
    std::size_t found = 0;
    std::optional<ClipPresetKind> entrance, exit;
    std::optional<double> fadeIn, fadeOut, intensity;
    bool anyIntensity = false;   // one of the found clips uses rise, pop or zoom on a side
    double lengthUpper = 0.1;    // the shortest effective length among them, never under 0.1 s
};
CommonValues commonValues(const TimelineState& state, const std::vector<platform::Uuid>& clipIDs);

}  // namespace tavlen::PresetRules
