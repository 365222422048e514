/*
 * Prepares the encode choices that the export panel shows. The resolution list and the shown
 * selection both rest on the same downscale options for the canvas, so a selection has a matching
 * entry in the list. Choosing an entry stores its limit in the exporter, while the other functions
 * just read. Labels are looked up as localised patterns first and get their numbers afterwards.
 */
#include "Tavlen/export/ui/ExportSheetChoices.h"

#include "model/project/Localized.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "core/media/VideoEncodeSettings.h"

#include <algorithm>

namespace tavlen::ExportSheetChoices {
namespace {

// Each number replaces the first "%d" still left: "%d×%d" with 1280 and 720 becomes "1280×720".
// Translations must therefore keep the numbers in the same order; a number without a placeholder
// is dropped.
std::string withNumbers(std::string text, std::initializer_list<int> numbers) {
    for (int n : numbers)
        if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
    return text;
}

std::string limitName(ResolutionLimit limit) {
    switch (limit) {
        case ResolutionLimit::uhd2160: return localized("2160p");
        case ResolutionLimit::qhd1440: return localized("1440p");
        case ResolutionLimit::fhd1080: return localized("1080p");
        case ResolutionLimit::hd720: return localized("720p");
        case ResolutionLimit::sd480: return localized("480p");
        case ResolutionLimit::original: break;
    }
    return {};
}

}  // namespace

std::vector<ResolutionEntry> resolutions(int width, int height) {
    std::vector<ResolutionEntry> out;
    out.push_back({ResolutionLimit::original, withNumbers(localized("Same as project (%d×%d)"), {width, height})});
    for (ResolutionLimit limit : downscaleOptions(width, height)) {
        // If no capped size is given, the label shows the canvas's own size.
        const PixelSize size = cappedSize(limit, width, height).value_or(PixelSize{width, height});
        // Numbers go in first, giving "%@ (1280×720)", and the limit's name then replaces "%@".
        out.push_back({limit, localizedFormat(withNumbers("%@ (%d×%d)", {size.width, size.height}), limitName(limit))});
    }
    return out;
}

ResolutionLimit shownResolution(const VideoEncodeSettings& settings, int width, int height) {
    // A limit stored for a larger canvas may be missing here; the fallback changes what is shown
    // and leaves the stored limit alone.
    const auto offered = downscaleOptions(width, height);
    return std::find(offered.begin(), offered.end(), settings.resolution) != offered.end() ? settings.resolution
                                                                                          : ResolutionLimit::original;
}

void chooseResolution(VideoEditExporter& exporter, ResolutionLimit limit) {
    VideoEncodeSettings settings = exporter.settings();
    settings.resolution = limit;
    exporter.setSettings(settings);
}

// Names fast start when it is off and metadata when it is stripped, so the other state of each
// goes unmentioned. The preset appears for software encoding alone, and an audio-only export is
// reduced to its bitrate.
std::string advancedSummary(const VideoEncodeSettings& settings, bool audioOnly) {
    std::vector<std::string> parts;
    if (!audioOnly) {
        if (settings.encoder == VideoEncoder::hardware) {
            parts.push_back(withNumbers(localized("Hardware, quality %d"), {settings.hardwareQuality}));
        } else {
            parts.push_back(withNumbers(localized("H.264 CRF %d"), {settings.crf}));
            parts.push_back(localized(rawValue(settings.preset)));
        }
    }
    parts.push_back(withNumbers(localized("AAC %d kbps"), {settings.audio.kbps}));
    if (!audioOnly) {
        if (!settings.fastStart) parts.push_back(localized("Not optimised for web"));
        if (settings.stripMetadata) parts.push_back(localized("Metadata stripped"));
    }
    std::string summary;
    // The separator precedes each part but the first, as in "Hardware, quality 60 · AAC 192 kbps".
    for (const std::string& part : parts) summary += (summary.empty() ? "" : " · ") + part;
    return summary;
}

}  // namespace tavlen::ExportSheetChoices
