#pragma once
// The reference files of a generation: picked from the tool's arguments, measured, and planned
// as the inputs of one job request.
#include "Tavlen/cloud/generation/PellamGenerationKind.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavlen {

struct AIToolArguments;
class MediaProbeCache;
class VideoEditProject;
struct PellamAPI;
struct PellamModel;

namespace PellamReferenceFiles {

// One reference file named by the AI, in the order the parse found it.
struct Pick {
    std::string type;  // "image", "video", "audio" or "document"
    std::filesystem::path file;  // resolved; a regular file when it was picked
    std::string role;
    bool operator==(const Pick&) const = default;
};

// Resolves a path as the AI wrote it (the call's AIWorkspace::fileURL).
using Resolver = std::function<std::filesystem::path(const std::string& path)>;

}  // namespace PellamReferenceFiles

// What the parse step gives: the mode, the picks in order and the web address as written.
struct PellamReferencePicks {
    std::string mode;
    std::vector<PellamReferenceFiles::Pick> picks;
    std::optional<std::string> webURL;
    bool operator==(const PellamReferencePicks&) const = default;
};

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

namespace PellamReferenceFiles {
// Whether a resolved path names a regular file (links followed): only such a file is picked,
// so that no reader ever opens a folder, a pipe or a device.
bool isRegularFile(const std::filesystem::path& file);

// The blocking measurements of one pick, run on the analysis media-read queue. The size from
// the file's attributes: a file that is no longer regular throws as a failure to read them does.
double fileBytes(const std::filesystem::path& file);
// The page count of a PDF; nothing when it cannot be opened as one.
std::optional<std::int64_t> pageCount(const std::filesystem::path& file);
// The MIME type the system gives the file name's extension; nothing when it knows none.
std::optional<std::string> documentContentType(const std::filesystem::path& file);
// An image pick measured: displayed pixel size (sides exchanged for a stored rotation by 90
// degrees), content type of the container, number of images, transparency. Throws
// AIToolFailure "Reference is not a readable image: NAME." without a readable pixel size.
PellamReference imageReference(const Pick& pick, double bytes);
}  // namespace PellamReferenceFiles

// The measured reference inputs of one generation.
struct PellamReferencePlan {
    std::string mode;  // "frames", "multimodal", "images" or "lipsync"
    std::vector<PellamReference> files;  // in pick order
    std::optional<std::string> webURL;   // as given
    bool operator==(const PellamReferencePlan&) const = default;

    // Reads the reference arguments of one generate call ("image", "last_image", "video",
    // "audio", "document", "web_url", the three reference lists, "input_mode", "operation",
    // "model"), resolves each path, gives each file its type and role and decides the mode.
    // Refusals are AIToolError with empty details. It reads tool arguments, so it is defined
    // with the AI tools (Tavlen/ai/cloud/PellamReferenceParse.cpp).
    static PellamReferencePicks parse(const AIToolArguments& arguments, PellamGenerationKind kind,
                                      const PellamReferenceFiles::Resolver& resolve);

    // Measures the picks one after another into a plan of the same mode and web address:
    // sizes, pages and image facts on the analysis media-read queue, video and audio through
    // the project's probe cache. Main thread; `done` runs there once, with the plan or the
    // failure: AIToolFailure refusals worded for the AI, or the file system's own error.
    using MeasureOutcome = std::variant<PellamReferencePlan, std::exception_ptr>;
    using MeasureDone = std::function<void(MeasureOutcome)>;
    static void measure(const PellamReferencePicks& picks, VideoEditProject& project, MeasureDone done);
    // The same with the probe cache given: `probes` gives nothing once it is gone (its project
    // closed), which ends the measurement.
    static void measure(const PellamReferencePicks& picks, std::function<MediaProbeCache*()> probes, MeasureDone done);

    // The file of the first reference whose role is "first_frame".
    std::optional<std::filesystem::path> firstFrame() const;
    // How many references have this type.
    std::int64_t count(std::string_view type) const;
    // The summed durations of the video references (an unknown one adds 0).
    double videoSeconds() const;
    // "reference_image_count", and in multimodal mode "reference_video_count" and
    // "reference_video_seconds": catalogue parameters the request merges into its own.
    mcpkit::JSONValue countParams() const;

    // The first reason the model cannot take this plan, worded for the AI; nothing when it can.
    // Pure.
    static std::optional<std::string> make(const PellamModel& model, const PellamReferencePlan& plan);

    // What the job request carries of the uploaded references.
    struct Uploaded {
        mcpkit::JSONValue::Object inputs;
        mcpkit::JSONValue::Array references;
        bool operator==(const Uploaded&) const = default;
    };
    // Uploads the files one after another through the service client and places each file's
    // link by role: "first_frame" as inputs "image_url", "last_frame" as "last_frame_url", other
    // "_url" roles under their own name, the "reference_" roles as {"type", "url"} entries of the
    // references; a web address goes into inputs "web_url". Blocks (a worker thread, never the
    // main one). `progress` gets the fraction of the whole, from the transfer's thread. Throws
    // PellamCancelled when `stop` is requested before a file, AIToolFailure "Cannot determine
    // input format: NAME." for a reference without a content type, and the upload's failures;
    // nothing partial comes back.
    Uploaded upload(const PellamModel& model, const PellamAPI& api, const std::string& key,
                    const std::function<void(double)>& progress = {}, std::stop_token stop = {}) const;
};

}  // namespace tavlen
