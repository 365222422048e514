/*
 * Gathers what the compare window needs to play and label its two sides, from either an upscale
 * job or a timeline clip. Both builders start from the struct's defaults and overwrite only what
 * their target knows, so a missing target or detail leaves a usable value. The resulting URL texts
 * become file paths through playablePath, and the label, size and tier name become the header
 * through headerLine.
 */
#include "Tavlen/cloud/upscale/ui/CompareSource.h"

#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "core/media/FileURL.h"
#include "model/project/Localized.h"

#include <cmath>

namespace tavlen {

namespace {

// The upscaled size in the header: whole pixels with the fractions dropped.
std::string compareWholePixels(double side) {
    // The cap keeps the cast within the integer's range; 1919.9 gives "1919".
    if (!std::isfinite(side) || side < 0) return "0";
    return std::to_string(static_cast<long long>(std::min(side, 1.0e9)));
}

// Fills the first placeholder still left, so successive calls fill them from left to right; a text
// without one stays unchanged.
void compareFillIn(std::string& text, const std::string& argument) {
    const auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, argument);
}

}  // namespace

UpscaleCompareSource UpscaleCompareSource::forJob(const UpscaleJob* job) {
    UpscaleCompareSource source;
    if (!job) return source;
    const UpscaleRequest& request = job->request;
    source.originalURL = request.originalURL;
    source.originalLabel = InspectorSelection::formatDimensions(request.originalInfo.displaySize);
    source.tierName = request.tier.title;
    if (job->outcome) {
        source.upscaledURL = FileURL::fromPath(job->outcome->file);
        source.upscaledSize = job->outcome->info.displaySize;
        source.offset = job->outcome->record.sourceOffset;
        source.fileName = job->outcome->file.filename().string();
    } else {
        // With no result yet both sides get the same file, and the offset stays 0 so they show the
        // same moment.
        source.upscaledURL = request.originalURL;
        source.upscaledSize = request.originalInfo.displaySize;
    }
    return source;
}

UpscaleCompareSource UpscaleCompareSource::forClip(const TimelineState& state, const platform::Uuid& clipID) {
    UpscaleCompareSource source;
    // Kept when the clip has no upscale record.
    source.tierName = UpscaleTier::displayTitle("");
    for (const EditClip& clip : state.allClips()) {
        if (clip.id != clipID) continue;
        const std::string& url = clip.sourceURL;
        source.upscaledURL = url;
        source.fileName = FileURL::lastComponent(url);
        // Without media info the default stage size stays.
        if (clip.info) source.upscaledSize = clip.info->displaySize;
        if (const auto& record = clip.upscale) {
            source.originalURL = record->originalURL;
            if (record->originalInfo)
                source.originalLabel = InspectorSelection::formatDimensions(record->originalInfo->displaySize);
            source.tierName = UpscaleTier::displayTitle(record->tier);
            source.offset = record->sourceOffset;
        } else {
            // A clip that was not upscaled is compared with itself, at offset 0.
            source.originalURL = url;
        }
        break;
    }
    return source;
}

std::filesystem::path UpscaleCompareSource::playablePath(const std::string& url) {
    if (auto path = FileURL::toPath(url)) return *path;
    // A directory, which the regular-file check in CompareSound turns down.
    return "/";
}

std::string UpscaleCompareSource::headerLine() const {
    std::string text = localized("Original %@ · Upscaled %@ with %@");
    // The order of these calls must match the order of the placeholders, in translations too.
    compareFillIn(text, originalLabel);
    compareFillIn(text, compareWholePixels(upscaledSize.width) + "×" + compareWholePixels(upscaledSize.height));
    compareFillIn(text, tierName);
    return text;
}

}  // namespace tavlen
