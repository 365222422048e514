#pragma once
// Numbers in ffmpeg arguments and filter graphs: rounded to 3 decimals, whole values as
// integers, the rest in "%g" form, never in the user's locale.

#include <string>

namespace tavlen::VideoEditExportGraph {

std::string number(double value);

}  // namespace tavlen::VideoEditExportGraph
