#pragma once
// What travels into and out of one cloud upscale: the request a panel or an AI tool makes, fixed
// when its job starts, and the outcome of a run that succeeded.
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "model/rules/UpscaleRange.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "model/timeline/MediaInfo.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct UpscaleRequest {
    // The original video as its clips name it (a file URL's text): compared exactly, as the clip
    // swap compares sources.
    std::string originalURL;
    // The run reads duration, displaySize, frameRate, hasAudio and fileBytes.
    MediaInfo originalInfo;
    UpscaleRange range;  // seconds in the original
    UpscaleTier tier;
    UpscaleTarget target = UpscaleTarget::p1080;
    double credits = 0;  // the quoted price, sent as the job's most credits
    std::optional<double> typicalSeconds;
    // Where to save, in order, when the original's folder is not writable.
    std::vector<std::filesystem::path> fallbackFolders;
    // Only the paid result kept for this request (UpscalePaidResults) is downloaded: without one
    // nothing is sent and the run fails, so that a fetch never becomes a new job.
    bool keptResultOnly = false;

    friend bool operator==(const UpscaleRequest&, const UpscaleRequest&) = default;
};

struct UpscaleOutcome {
    std::filesystem::path file;  // the saved upscaled file
    MediaInfo info;              // probed from the saved file
    ClipUpscaleRecord record;    // what a clip keeps after switching to the file
    std::string jobID;
    double creditsCharged = 0;  // what this run charged: the quoted credits when the service named none
    bool paidBefore = false;    // the result of a job an earlier run paid for (record.credits)
    bool audioRestored = true;  // the original's sound is in the file, or it had none
    double elapsed = 0;         // seconds, the whole run

    friend bool operator==(const UpscaleOutcome&, const UpscaleOutcome&) = default;
};

}  // namespace tavlen
