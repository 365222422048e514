#pragma once
// What closed projects leave behind in the caches that serve every project: the waveform peaks
// and stills of files no open project uses, and the picture detectors the assistant's looks
// loaded. Let go of when projects close, before the memory goes back to the system.
#include <vector>

namespace tavlen {

class VideoEditProject;

// Main thread. `open` are the projects still open.
void releaseWhatClosedProjectsHeld(const std::vector<VideoEditProject*>& open);

}  // namespace tavlen
