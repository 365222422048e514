/*
 * Turns a clip's upscale record and its probed size into the values and texts the upscale section
 * shows. The functions keep no state and read only their arguments; summary() gathers the record's
 * facts and costText() then words the cost from that summary.
 */
#include "Tavlen/editor/inspector/UpscaleRules.h"

#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "model/project/Localized.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "model/timeline/MediaInfo.h"

#include "core/coding/CreditText.h"
#include "core/coding/IsoDate.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavlen::UpscaleRules {

std::string originalKey(const EditClip& clip) { return clip.upscale ? clip.upscale->originalURL : clip.sourceURL.get(); }

// Compares short sides, so orientation does not matter: on a 1920×1080 canvas a 1280×720 source is
// below (720 < 1080), and a 1080×1920 one is not, as equal sides do not count.
bool belowCanvas(const EditClip& clip, PixelSize canvas) {
    const int canvasShort = std::min(canvas.width, canvas.height);
    if (!clip.info) return canvasShort > 0;
    const double sourceShort = std::min(clip.info->displaySize.width, clip.info->displaySize.height);
    return sourceShort < canvasShort;
}

std::string canvasText(PixelSize canvas) {
    return std::to_string(canvas.width) + "×" + std::to_string(canvas.height);
}

namespace {
// A URL that is no file path is cut after its last slash, or kept whole without one.
std::string urlFileName(const std::string& url) {
    if (const auto path = FileURL::toPath(url)) return path->filename().string();
    const auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
}  // namespace

Summary summary(const ClipUpscaleRecord& record) {
    Summary s;
    s.tier = ClipUpscaleRecord::tierTitle(record.tier);
    s.madeAt = coding::formatIsoDate(record.madeAt);
    s.credits = record.credits;
    s.costUSD = record.costUSD;
    if (record.originalInfo) s.originalSize = record.originalInfo->displaySize;
    s.originalName = urlFileName(record.originalURL);
    return s;
}

// Presence decides, not the amount: stored credits of 0 still win over a dollar cost.
std::string costText(const Summary& summary) {
    if (summary.credits) return localizedFormat("%@ credits", formatCredits(*summary.credits));
    if (summary.costUSD) return formatUSD(*summary.costUSD);
    return "—";
}

}  // namespace tavlen::UpscaleRules
