#pragma once
// The numbers the transform section shows and the placements its fields write: pixels from
// the canvas centre for the position, percent of the fitted width for the scale, degrees and
// percent for rotation and opacity; the crop presets and the range of each crop edge field.
#include "model/edits/KeyframeEdits.h"
#include "model/timeline/ClipCrop.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavlen::TransformRules {

struct Shown {
    double x = 0;        // pixels right of the canvas centre
    double y = 0;        // pixels below the canvas centre
    double scale = 100;  // percent of the fitted width
    double rotation = 0;
    double opacity = 100;  // percent
    friend bool operator==(const Shown&, const Shown&) = default;
};

// What the fields show for `clip` (the state's copy) at the playhead; without it the fields
// show the centre and 100 percent, with rotation and opacity of the copy the section holds.
Shown shown(const EditClip* clip, const EditClip& given, const PlayheadContext& at);

// The placement a typed or scrubbed value asks for, from the placement at the playhead (p)
// and the fitted default (fitted).
ClipPlacement withX(const ClipPlacement& p, double pixels, double canvasWidth);
ClipPlacement withY(const ClipPlacement& p, double pixels, double canvasHeight);
ClipPlacement withScale(const ClipPlacement& p, const ClipPlacement& fitted, double percent);

// When each row's Reset is enabled.
bool canResetPosition(const EditClip& clip);
bool canResetScale(const EditClip& clip);
bool canResetRotation(const EditClip& clip);
bool canResetOpacity(const EditClip& clip);

struct CropPreset {
    std::string_view title;  // shown as written
    double ratio;            // width ÷ height
};
inline constexpr std::array<CropPreset, 5> kCropPresets{
    CropPreset{"16:9", 16.0 / 9.0}, CropPreset{"9:16", 0.5625}, CropPreset{"1:1", 1.0},
    CropPreset{"4:3", 4.0 / 3.0}, CropPreset{"3:4", 0.75}};

// The centred crop a preset gives the clip's picture; none when it cuts nothing.
std::optional<ClipCrop> presetCrop(double ratio, const MediaSize& displaySize);
// The crop an edge field shows and a change starts from: the clip's own, all edges 0 when
// it has none. A section hands in the clip as the state holds it (its copy only while the
// state has lost the clip), never a copy kept from before the clip lost its crop.
ClipCrop shownCrop(const EditClip& clip);
// A committed edge value in percent on the given crop, held to the edge's upper end; none when
// nothing is cut any more.
std::optional<ClipCrop> cropWithEdge(const ClipCrop& base, ClipCrop::Edge edge, double percent);
// The upper end (percent) of an edge field: the edge's own limit against the opposite edge.
double edgeUpperPercent(const ClipCrop& crop, ClipCrop::Edge edge);

}  // namespace tavlen::TransformRules
