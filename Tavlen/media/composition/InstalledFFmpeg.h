#pragma once
// The ffmpeg executable the composition's helpers run (base videos, pre-renders): the first
// executable candidate of the runtime search, without probing it.
#include <filesystem>

namespace tavlen {

std::filesystem::path installedFFmpeg();

}  // namespace tavlen
