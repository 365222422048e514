#pragma once
// The stretch of a source file an upscale sends: the uses clips make of the file, the three
// choices (this clip, the longest use, the whole file) and the rule that builds the stretch
// around a use with handles, snapped to frames and kept within a tier's length limit. Times are
// seconds of the original file (before any upscale).

#include "model/timeline/TimelineState.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

// One clip's window in the original file.
struct UpscaleUse {
    platform::Uuid clipID;
    double start = 0;  // the clip's sourceStart plus its upscale record's sourceOffset
    double duration = 0;

    friend bool operator==(const UpscaleUse&, const UpscaleUse&) = default;

    // The uses of the clips ClipSourceSwap::clipIDs lists for `url`, in that order.
    static std::vector<UpscaleUse> uses(const std::string& url, const TimelineState& state);
    // The longest use; among equally long ones the one whose id text sorts first. None for none.
    static std::optional<UpscaleUse> longest(const std::vector<UpscaleUse>& uses);
    // The longest use when it is another clip's and more than 0.001 s longer than the clip's own
    // use; none otherwise, and none when the clip has no use.
    static std::optional<UpscaleUse> longer(const platform::Uuid& clipID, const std::vector<UpscaleUse>& uses);
};

enum class UpscaleRangeChoice { thisClip, longestUse, wholeFile };

struct UpscaleRange {
    double start = 0;  // at least 0
    double end = 0;    // at most the file's length, never before start
    std::vector<platform::Uuid> coveredClipIDs;  // in the order of the uses
    std::optional<UpscaleUse> chosen;            // none for the whole file

    friend bool operator==(const UpscaleRange&, const UpscaleRange&) = default;

    double duration() const { return end - start; }

    // The stretch for a choice. A wanted use that does not exist gives the whole file, which
    // takes no handles, snapping or limit. Around a use: up to 1 s of handles a side (less when
    // `maxSeconds` leaves less room), snapped outward to frames of `frameRate` (1/24 s when it is
    // not above 0), clamped to the file, then handles given up frame by frame, start side first,
    // while the stretch is longer than `maxSeconds`; the use itself is never cut.
    static UpscaleRange make(UpscaleRangeChoice choice, const platform::Uuid& clipID,
                             const std::vector<UpscaleUse>& uses, double fileDuration, double frameRate,
                             std::optional<double> maxSeconds);
};

}  // namespace tavlen
