#pragma once
// What one ffmpeg run of an export needs: the arguments, the work folder they refer to, the
// length, where ffmpeg writes and what the mixdown measured.
#include "Tavlen/export/audio/ExportAudioLevels.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen::VideoEditExportGraph {

struct Plan {
    std::vector<std::string> arguments;  // without the executable
    std::filesystem::path workspace;     // relative paths in the arguments are relative to it
    double totalDuration = 0;
    std::filesystem::path tempOutput;
    bool isAudioOnly = false;
    std::optional<ExportAudioMixdown::Levels> audioLevels;
};

}  // namespace tavlen::VideoEditExportGraph
