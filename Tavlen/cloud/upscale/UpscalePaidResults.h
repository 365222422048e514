#pragma once
// The upscales whose job the service took but whose result Orvik has not saved yet (a quit or a
// crash while the job ran or downloaded, or a download that failed): each kept in a small file of
// the application's data folder (so a relaunch still knows it) with the job's reference and, once
// the job is done, its result's link, until a later run of the same file, range, tier and target
// fetches it without a new charge. Any thread; the file is read and written under one lock.
#include "Tavlen/cloud/upscale/UpscaleRequest.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct UpscalePaidResult {
    // What the job was asked: the original (as the request names it), the range, tier and target.
    std::string originalURL;
    double start = 0;
    double end = 0;
    std::string tierID;
    int target = 1080;
    // The service's job, its result's link and what it charged.
    std::string jobID;
    std::string resultURL;  // empty while the job was still running
    double credits = 0;
    // Where the sent file began in the original (for the sound), and the sent picture's size.
    double offset = 0;
    double sentWidth = 0;
    double sentHeight = 0;

    bool matches(const UpscaleRequest& request) const;
    friend bool operator==(const UpscalePaidResult&, const UpscalePaidResult&) = default;
};

namespace UpscalePaidResults {

// At most this many are kept; the oldest goes first.
inline constexpr std::size_t kMostKept = 64;

// $XDG_DATA_HOME/<the application>/UpscalePaidResults.json.
std::filesystem::path defaultFile();

// Everything stored in `file` that reads well; a missing or damaged file holds nothing.
std::vector<UpscalePaidResult> all(const std::filesystem::path& file = defaultFile());
// The stored result of exactly this request (file, range, tier, target), if any.
std::optional<UpscalePaidResult> find(const UpscaleRequest& request, const std::filesystem::path& file = defaultFile());
// Stores `result`, replacing one of the same request. Returns whether it was written.
bool keep(const UpscalePaidResult& result, const std::filesystem::path& file = defaultFile());
// The result of this job was fetched: it is no longer stored.
void forget(const std::string& jobID, const std::filesystem::path& file = defaultFile());

}  // namespace UpscalePaidResults
}  // namespace tavlen
