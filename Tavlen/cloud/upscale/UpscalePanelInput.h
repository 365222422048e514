#pragma once
// What an upscale of one clip starts from: the clip, the source file and its facts, every use of
// that file on the timeline, the short side the project's picture needs and where a result may
// be saved when the original's folder refuses it.
#include "Tavlen/cloud/upscale/UpscaleValues.h"
#include "model/timeline/TimelineState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct UpscalePanelInput {
    platform::Uuid clipID;
    std::string clipName;
    std::string originalURL;  // the source file to upscale, as the clip stores it
    MediaInfo originalInfo;
    std::vector<UpscaleUse> uses;  // in timeline order of the lanes (main, overlays, audio)
    int canvasShortSide = 0;
    std::vector<std::filesystem::path> fallbackFolders;

    // "longest" when another clip uses a longer part of the file, else "clip".
    UpscaleRangeChoice defaultRangeChoice() const;

    // None when the clip is missing, audio-only, a still image or its media has no probed video.
    // `documentFolder` is the folder of the project's file, when it has one.
    static std::optional<UpscalePanelInput> make(const TimelineState& state, const platform::Uuid& clipID,
                                                 const std::optional<std::filesystem::path>& documentFolder);
};

}  // namespace tavlen
