#pragma once
// The text of one look's colour cube (a .cube file for ffmpeg's lut3d), which the looks
// subsystem writes; the export asks it once per look in the export.
#include "Tavlen/editor/timeline/FilterClip.h"

#include <functional>
#include <string>

namespace tavlen::VideoEditExportGraph {

using LookTableWriter = std::function<std::string(FilterPreset preset, double strength)>;

}  // namespace tavlen::VideoEditExportGraph
