#pragma once
// The reference files of a generation: picked from the tool's arguments, measured, and planned
// as the inputs of one job request.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// One measured reference file.
struct PellamReference {
    std::string type;  // "image", "video", "audio" or "document"
    std::filesystem::path file;
    std::string role;
    double bytes = 0;  // above 0 in a measured plan
    std::optional<double> duration;  // seconds: video, audio
    std::optional<double> width;     // pixels as displayed, whole: video, image
    std::optional<double> height;
    std::optional<double> fps;  // video
    std::optional<std::string> contentType;
    bool hasTransparency = false;  // an image with a pixel not fully opaque
    std::int64_t imageCount = 1;   // more than 1 only for an image file of several frames
    std::optional<std::int64_t> pages;  // a PDF's page count
    bool operator==(const PellamReference&) const = default;
};

// The measured reference inputs of one generation.
struct PellamReferencePlan {
    std::string mode;  // "frames", "multimodal", "images" or "lipsync"
    std::vector<PellamReference> files;  // in pick order
    std::optional<std::string> webURL;   // as given
    bool operator==(const PellamReferencePlan&) const = default;
};

}  // namespace tavlen
