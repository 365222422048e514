/*
 * Turns a picture into a ten-second H.264 clip in the cache, or returns the clip already there.
 * ffmpeg writes to a temporary file that is moved to the final name only after a successful run,
 * so a cache lookup does not meet a partial clip under that name.
 */
#include "Tavlen/media/StillImageConversion.h"

#include "Tavlen/editor/project/StillImageClipFactory.h"
#include "Tavlen/media/FFmpegProcess.h"
#include "core/media/MediaPaths.h"
#include "platform/system/AtomicFile.h"

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tavlen::StillImageClipFactory {

fs::path clip(const fs::path& image, const fs::path& ffmpeg, bool nativeResolution,
              std::function<bool()> isCancelled, std::chrono::milliseconds timeLimit) {
    if (auto cached = cachedClip(image, nativeResolution)) return *cached;
    fs::path dest = cachePath(image, nativeResolution);
    std::error_code ec;
    // The error is not checked here: if the folder is missing, ffmpeg cannot write its output and
    // the run fails.
    fs::create_directories(dest.parent_path(), ec);
    // Placed in the destination's own folder, so the final move stays within one directory.
    fs::path temp = platform::AtomicFile::temporaryPath(dest.parent_path(), dest.filename().string());
    // A frame no larger than 1920x1080 unless the image asks for its own size; even sides
    // for the encoder.
    std::string scale = nativeResolution ? "scale=trunc(iw/2)*2:trunc(ih/2)*2"
                                         : "scale='min(1920,iw)':'min(1080,ih)':force_original_aspect_ratio=decrease,"
                                           "scale=trunc(iw/2)*2:trunc(ih/2)*2";
    // Looping makes the picture an endless input, and the output limit of 10 seconds at 30 frames
    // a second ends it after 300 frames. The scaling fits 4000x3000 to 1440x1080, and at native
    // size cuts 1001x701 to 1000x700.
    std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-loop", "1",
                                     "-i", MediaPaths::ffmpegFileArgument(image), "-t", "10", "-r", "30",
                                     "-vf", scale, "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                     "veryfast", "-f", "mp4", MediaPaths::ffmpegFileArgument(temp)};
    FFmpegProcess process;
    process.setTimeLimit(timeLimit);
    if (isCancelled) process.setCancelCheck(std::move(isCancelled));
    try {
        process.run(ffmpeg, args, std::nullopt, nullptr);
    } catch (const FFmpegProcessError& e) {
        // Passing ec keeps a failed removal from throwing and replacing the real error.
        fs::remove(temp, ec);
        throw ConversionError(e.errorDescription());
    }
    try {
        platform::AtomicFile::moveIntoPlace(temp, dest);
    } catch (const platform::FileError& e) {
        fs::remove(temp, ec);
        throw ConversionError(e.what());
    }
    return dest;
}

}  // namespace tavlen::StillImageClipFactory
