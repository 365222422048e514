#pragma once
// The name of the file an upscale saves, without its extension: the pipeline names every saved
// file with it and the panel shows the name it predicts.
#include <string>

namespace tavlen {

// "Holiday_3840x2160_topaz-starlight" for Holiday.mov: the original's clean stem (fallback
// "Clip"), the output size rounded to whole pixels (halves away from zero), and the tier id.
// `original` is the original's file URL text.
std::string upscaledFileStem(const std::string& original, const std::string& tierID, double width, double height);

}  // namespace tavlen
