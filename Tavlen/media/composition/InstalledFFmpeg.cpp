/*
 * Tests the candidate paths in order for execute permission and falls back to the bare command
 * name.
 */
#include "Tavlen/media/composition/InstalledFFmpeg.h"

#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"

#include <unistd.h>

namespace tavlen {

std::filesystem::path installedFFmpeg() {
    for (const auto& c : FFmpegRuntime::candidates())
        if (::access(c.url.c_str(), X_OK) == 0) return c.url;
    return "ffmpeg";
}

}  // namespace tavlen
