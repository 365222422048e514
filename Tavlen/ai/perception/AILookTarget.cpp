/*
 * Works out what a look call points at: a file on disk, a clip on the timeline, and the moments to
 * show. Names from the AI are resolved here, with an error thrown for those that lead nowhere. The
 * other helpers word a clip's label, round numbers and map source time to timeline time.
 */
#include "Tavlen/ai/perception/AILookTarget.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "model/timeline/TimelineState.h"
#include "core/media/FileURL.h"

#include <array>
#include <cmath>

namespace tavlen {

namespace {
constexpr int kMostMoments = 12;
constexpr std::array<std::string_view, 10> kStillExtensions{"png", "jpg", "jpeg", "heic", "heif",
                                                            "webp", "bmp", "tif", "tiff", "gif"};
}  // namespace

bool isStillImageExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Drops the dot and the case, so "photo.PNG" is compared as "png". A file without an extension
    // matches nothing.
    if (!extension.empty()) extension.erase(0, 1);
    extension = lower(extension);
    for (const auto still : kStillExtensions)
        if (extension == still) return true;
    return false;
}

// For a clip at 10 s on the timeline that starts at source second 4 and runs at speed 2, source
// second 8 lies at 10 + (8 - 4) / 2 = 12 s. Without a clip the source time is returned unchanged.
double AILookTarget::timelineTime(double sourceSeconds) const {
    if (!clip) return sourceSeconds;
    return clip->timelineStart + (sourceSeconds - clip->sourceStart) / clip->speed;
}

namespace AILook {

double roundedDecimals(double value, int decimals) {
    // With two decimals, 1.23456 becomes 123.456, then 123, then 1.23. Halves round away from
    // zero.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A result in the variant means that read access has to be settled first, and it is then the
// answer to the call. The request must carry a workspace, as it is dereferenced unchecked.
std::variant<AIToolResult, std::filesystem::path> resolveFile(const std::string& text, const LookRequest& request) {
    AIWorkspace& workspace = *request.services.workspace;
    const std::filesystem::path url = workspace.fileURL(text, request.context);
    // Access comes before the existence check, so the disk is not asked about a file that may not
    // be read yet.
    if (auto ask = workspace.requireReadAccess({url}, "look at", request.arguments, request.project, request.context)) return *ask;
    if (!tavlen::exists(url)) throw AIToolError(text + " does not exist.");
    return url;
}

// Returns a copy, which stays valid when the timeline changes later.
EditClip resolveClip(const std::string& text, const TimelineState& timeline) {
    const AIShortIDs ids(timeline);
    const platform::Uuid id = ids.resolve(text);
    const EditClip* clip = timeline.clip(id);
    if (!clip) throw AIToolError(text + " is not a clip.");
    return *clip;
}

std::string clipFileStem(const EditClip& clip) {
    // A still clip is named after its image, any other after its source: a still from "beach.jpg"
    // is called "beach".
    const std::string url = clip.stillImageURL.value_or(clip.sourceURL.get());
    return std::filesystem::path(FileURL::lastComponent(url)).stem().string();
}

std::string clipLabel(const EditClip& clip, const TimelineState& timeline) {
    const AIShortIDs ids(timeline);
    return "clip " + ids.shortID(clip.id) + " (" + clipFileStem(clip) + ")";
}

// The single time comes first, then the list in the order given, neither sorted nor freed of
// duplicates. An empty result means that the call named no moment.
std::vector<double> momentTimes(const AIToolArguments& arguments) {
    std::vector<double> moments;
    if (const auto time = arguments.number("time")) moments.push_back(*time);
    if (const auto times = arguments.list("times")) {
        for (const mcpkit::JSONValue& entry : *times) {
            const auto value = entry.doubleValue();
            if (!value || !std::isfinite(*value)) throw AIToolError("Every entry of times must be a number.");
            moments.push_back(*value);
        }
    }
    // The limit covers time and times together, so one time plus a list of twelve is refused.
    if (moments.size() > static_cast<std::size_t>(kMostMoments))
        throw AIToolError("Look at most " + std::to_string(kMostMoments) + " moments per call.");
    return moments;
}

}  // namespace AILook
}  // namespace tavlen
