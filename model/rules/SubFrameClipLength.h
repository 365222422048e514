#pragma once
// A clip shorter than one of its own source frames: a sliver that shows no frame of its own.
// Dropping and freezing ask for it so that such a sliver is not left on a track.
#include "model/timeline/EditClip.h"

#include <cstddef>
#include <vector>

namespace tavlen {

// The clip's length on the timeline when it is a sliver (no transition after it, video with
// a known frame rate, shorter than one source frame at its speed, at least 0.05); else 0.
double subFrameLength(const EditClip& clip);

// The same for the clip that follows `index` in `clips`; 0 when there is none.
double subFrameLengthOfClip(std::size_t index, const std::vector<EditClip>& clips);

}  // namespace tavlen
