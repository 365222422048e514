#pragma once
// The text of one look's colour cube (a .cube file for ffmpeg's lut3d), asked once per look
// in the export; without a writer of its own the export takes the looks' own tables.
#include "model/timeline/FilterClip.h"

#include <functional>
#include <string>

namespace tavlen::VideoEditExportGraph {

using LookTableWriter = std::function<std::string(FilterPreset preset, double strength)>;

}  // namespace tavlen::VideoEditExportGraph
