#pragma once
// Going back from an upscaled source to the original file the clip's upscale record
// remembers, relinking the original first when it was found elsewhere.

#include "model/timeline/TimelineState.h"

#include <string>
#include <vector>

namespace tavlen::UpscaleEdits {

// The original file an upscaled clip remembers; none for a missing clip or one without
// a record.
std::optional<std::string> recordedOriginalURL(const TimelineState& state, const platform::Uuid& clipID);

// Points every reference to the recorded original at `originalURL` when it moved, then
// restores the clip's source, probed facts and remote key from its record, drops the
// record and moves its source times by the record's offset. The ids of reverted clips.
std::vector<platform::Uuid> revertUpscale(TimelineState& state, const platform::Uuid& clipID,
                                          const std::string& originalURL);

}  // namespace tavlen::UpscaleEdits
