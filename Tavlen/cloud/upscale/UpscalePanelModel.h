#pragma once
// The snapshot of one clip about to be upscaled, taken when the panel opens or the AI tool is
// called: the original file and its facts, every use of that file on the timeline, the canvas's
// short side and where a result may be saved when the original's folder refuses it. Both take
// every later decision (ranges, rows, requests) from this one value, so they agree.
#include "Tavlen/cloud/upscale/UpscaleTier.h"
#include "model/rules/UpscaleRange.h"
#include "model/timeline/MediaInfo.h"
#include "model/timeline/TimelineState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

struct UpscalePanelModel {
    platform::Uuid clipID;
    std::string clipName;     // the clip's current source file name without its extension
    std::string originalURL;  // the source file to upscale, as the clips store it
    MediaInfo originalInfo;
    std::vector<UpscaleUse> uses;  // in timeline order of the lanes (main, overlays, audio)
    int canvasShortSide = 0;
    std::vector<std::filesystem::path> fallbackFolders;

    friend bool operator==(const UpscalePanelModel&, const UpscalePanelModel&) = default;

    // The use of the asked clip; none when it has none.
    std::optional<UpscaleUse> ownUse() const;
    // Another clip uses a longer stretch of the file (by more than 0.001 s).
    bool hasLongerUse() const;
    // The range choice whoever opens the panel, and the AI tool without a range, start with:
    // the longest use when another clip's is longer, else this clip.
    UpscaleRangeChoice defaultRangeChoice() const;
    // The stretch for a choice, held to the tier's length limit when it has one.
    UpscaleRange range(UpscaleRangeChoice choice, const std::optional<UpscaleTier>& tier) const;

    // None when the clip is missing, audio-only, a still image or neither its upscale record nor
    // the clip has probed facts. `documentFolder` is the folder of the project's file, when it
    // has one; it comes before the user's Downloads folder among the fallback folders.
    static std::optional<UpscalePanelModel> make(const TimelineState& state, const platform::Uuid& clipID,
                                                 const std::optional<std::filesystem::path>& documentFolder);
    // The project's current timeline and its document's folder. Main thread.
    static std::optional<UpscalePanelModel> make(const VideoEditProject& project, const platform::Uuid& clipID);

    // The folder of the document, when there is one, then the first Downloads folder the system
    // reports.
    static std::vector<std::filesystem::path> fallbackFoldersFor(const std::optional<std::filesystem::path>& documentFolder);
};

}  // namespace tavlen
