#pragma once
// What an export takes of the user's encode settings, as a record of its own: the encoder
// arguments and the size cap the export's graph needs, read once from the settings.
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
