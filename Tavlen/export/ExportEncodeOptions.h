#pragma once
// What an export takes of the user's encode settings, as a record of its own. The encode
// settings' header and the timeline's share a name (a pixel size) that cannot meet in one
// file, so the export's timeline side reads the settings only through this record.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct VideoEncodeSettings;

struct ExportEncodeOptions {
    bool hardware = false;
    int crf = 23;
    std::string preset = "slow";
    int hardwareQuality = 60;
    std::optional<int> maxShortSide;  // the resolution cap; none: the canvas size
    int audioKbps = 192;
    bool fastStart = true;
    bool stripMetadata = false;

    static ExportEncodeOptions from(const VideoEncodeSettings& settings);

    // "-c:v" ... "-pix_fmt", "yuv420p".
    std::vector<std::string> videoArguments() const;
    // The output size under the cap; none when the cap does not reduce the canvas.
    std::optional<std::pair<int, int>> cappedSize(int width, int height) const;
};

}  // namespace tavlen
