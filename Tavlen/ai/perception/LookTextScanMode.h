#pragma once
// The text_scan mode of look: text that stays on screen in a video or clip (burned-in subtitles,
// watermarks, slides), with ready cover boxes for hiding it.
#include "Tavlen/ai/perception/AILookTarget.h"
#include "Tavlen/ai/perception/LookRequest.h"
#include "Tavlen/media/perception/AITextRegions.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class LookTextScanMode {
public:
    explicit LookTextScanMode(LookServices services) : services_(services) {}
    // Answers through `request.done`; never throws.
    void run(LookRequest request);

    // The video and source window a scan mode looks at, or the read-permission question; `mode`
    // names the mode in the refusals ("text_scan"). Refusals are thrown as AIToolError.
    static AILookTarget::Resolution target(const LookRequest& request, const std::string& mode);
    // One sample about every 2 s of the window, 3 to 24 (taken at the middles of equal slices,
    // AIFrameSampler::times).
    static int sampleCount(double start, double end);

    // What the scan off the main thread found.
    struct ScanResult {
        std::vector<AITextRegions::Frame> frames;
        int sampleCount = 0;
        double start = 0, end = 0;
        std::optional<std::string> failure;
    };
    static ScanResult scan(const std::filesystem::path& file, double lower, double upper);

private:
    static void finish(LookRequest& request, const AILookTarget& target, const std::string& lookedAt,
                       const ScanResult& outcome);
    LookServices services_;
};

}  // namespace tavlen
