#pragma once
// Numbers in ffmpeg arguments and filter graphs: rounded to 3 decimals, whole values as
// integers, the rest in "%g" form, never in the user's locale.

#include <string>

namespace tavlen::VideoEditExportGraph {

std::string number(double value);

// The "enable" option of a filter that acts from `start` to `end` of an export `total` long.
// Half-open, so a frame where one window ends and the next begins belongs to the next alone;
// a window reaching the end stays closed there, keeping the last frame whatever its rounding.
std::string enableWindow(double start, double end, double total);

}  // namespace tavlen::VideoEditExportGraph
