#pragma once
// A finished fragmented movie turned, in place, into one whose header describes every sample.
//
// While recording, the files are written in fragments, so that a killed recording keeps what
// reached the disk. A reader of fragments (FFmpeg's up to 5.1 at least) does not hand out the
// sample lengths they store: every packet lasts one frame, so a picture held for seconds (the
// tail frame of a still screen) ends after a frame once the file is copied or converted. Once
// the file is complete, its fragments are folded into one movie header appended at the end; the
// fragment headers, the empty first header and the fragment index become free space, and the
// media data stays where it is.
#include <filesystem>

namespace platform::capture {

// False, with the file left as it was or still readable as fragments, when it holds nothing
// this can fold (no fragments, an unknown layout) or cannot be read or written.
bool foldFragments(const std::filesystem::path& file);

}  // namespace platform::capture
