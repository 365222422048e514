#pragma once
// The export panel's encode choices: the resolution list for a canvas and the one-line summary
// of the advanced settings. Kept apart from the timeline's headers (ExportEncodeOptions.h says why).
#include <string>
#include <vector>

namespace tavlen {

struct VideoEncodeSettings;
enum class ResolutionLimit;
class VideoEditExporter;

namespace ExportSheetChoices {

struct ResolutionEntry {
    ResolutionLimit limit;
    std::string label;  // "Same as project (1920×1080)", "720p (1280×720)" ...
};
// "Same as project" first, then the limits that would shrink this canvas.
std::vector<ResolutionEntry> resolutions(int width, int height);
// The stored limit when this canvas offers it, else "Same as project"; never writes.
ResolutionLimit shownResolution(const VideoEncodeSettings& settings, int width, int height);
void chooseResolution(VideoEditExporter& exporter, ResolutionLimit limit);

std::string advancedSummary(const VideoEncodeSettings& settings, bool audioOnly);

}  // namespace ExportSheetChoices
}  // namespace tavlen
