#include "Tavlen/editor/project/StillImageClipFactory.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/Places.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace tavlen::StillImageClipFactory {

static std::string hexHash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

fs::path cachePath(const fs::path& image, bool nativeResolution) {
    return platform::Places::cacheHome("Tavlen") / "StillClips" /
           (hexHash(image.string()) + (nativeResolution ? "-native" : "") + ".mp4");
}

std::optional<fs::path> cachedClip(const fs::path& image, bool nativeResolution) {
    fs::path p = cachePath(image, nativeResolution);
    std::error_code ec;
    if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0) return p;
    return std::nullopt;
}

fs::path clip(const fs::path& image, const fs::path& ffmpeg, bool nativeResolution) {
    if (auto cached = cachedClip(image, nativeResolution)) return *cached;
    fs::path dest = cachePath(image, nativeResolution);
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    fs::path temp = platform::AtomicFile::temporaryPath(dest.parent_path(), dest.filename().string());
    // A frame no larger than 1920x1080 unless the image asks for its own size; even sides
    // for the encoder.
    std::string scale = nativeResolution ? "scale=trunc(iw/2)*2:trunc(ih/2)*2"
                                         : "scale='min(1920,iw)':'min(1080,ih)':force_original_aspect_ratio=decrease,"
                                           "scale=trunc(iw/2)*2:trunc(ih/2)*2";
    std::vector<std::string> args = {ffmpeg.string(), "-nostdin", "-v", "error", "-y", "-loop", "1",
                                     "-i", "file:" + fs::absolute(image).string(), "-t", "10", "-r", "30",
                                     "-vf", scale, "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                     "veryfast", "-f", "mp4", "file:" + temp.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw ConversionError("The video engine could not be started.");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(temp, ec);
        throw ConversionError("The image could not be converted.");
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
