#pragma once
// What the compare window plays and names, worked out from its target: for a job, its request
// and (once done) its outcome; for a clip on an upscaled file, the clip and its upscale record.
#include "model/timeline/MediaInfo.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/Uuid.h"

#include <filesystem>
#include <string>

namespace tavlen {

class UpscaleJob;

struct UpscaleCompareSource {
    std::string originalURL = "/";   // the file the upscale was made from (URL text, or "/")
    std::string originalLabel;       // its pixel size, or empty
    std::string upscaledURL = "/";   // the upscaled file
    MediaSize upscaledSize{1920, 1080};  // the stage's video size
    std::string tierName;
    double offset = 0;               // where the upscaled file starts in the original
    std::string fileName;            // the upscaled file's name

    friend bool operator==(const UpscaleCompareSource&, const UpscaleCompareSource&) = default;

    // Without outcome the upscaled side plays the original and the file name is empty; without
    // a job everything is empty and "/" plays nothing.
    static UpscaleCompareSource forJob(const UpscaleJob* job);
    // The first clip with that id in the order of TimelineState::allClips; without such a clip
    // the texts are empty, the stage 1920 × 1080 and both files "/".
    static UpscaleCompareSource forClip(const TimelineState& state, const platform::Uuid& clipID);

    // The local file behind a URL text ("/" for one that names none: nothing plays).
    static std::filesystem::path playablePath(const std::string& url);
    // "Original %@ · Upscaled %@ with %@", filled in, in the interface language.
    std::string headerLine() const;
};

}  // namespace tavlen
