// The small readings of a measured plan that the parameter mapping and the tool use.
#include "Tavlen/cloud/generation/PellamReferencePlan.h"

#include <algorithm>

namespace tavlen {

std::optional<std::filesystem::path> PellamReferencePlan::firstFrame() const {
    // Files stand in pick order, so when several carry the role, the earliest pick wins.
    for (const PellamReference& reference : files)
        if (reference.role == "first_frame") return reference.file;
    return std::nullopt;
}

std::int64_t PellamReferencePlan::count(std::string_view type) const {
    // The type is compared exactly, case included, and a word no reference carries counts 0.
    return std::count_if(files.begin(), files.end(), [&](const PellamReference& reference) { return reference.type == type; });
}

double PellamReferencePlan::videoSeconds() const {
    double seconds = 0;
    for (const PellamReference& reference : files)
        if (reference.type == "video") seconds += reference.duration.value_or(0);
    return seconds;
}

// Outside multimodal mode the video keys are absent rather than zero, while the image count is
// written in every mode. In multimodal mode, one image with videos of 4 and 2.5 seconds gives 1, 2
// and 6.5.
mcpkit::JSONValue PellamReferencePlan::countParams() const {
    mcpkit::JSONValue::Object params{{"reference_image_count", mcpkit::JSONValue(count("image"))}};
    if (mode == "multimodal") {
        params["reference_video_count"] = mcpkit::JSONValue(count("video"));
        params["reference_video_seconds"] = mcpkit::JSONValue(videoSeconds());
    }
    return mcpkit::JSONValue(std::move(params));
}

}  // namespace tavlen
