/*
 * Hands out small solid-colour movies by name, running ffmpeg when the folder holds no usable
 * copy. A request checks the file on disk first, without the lock. If that fails, callers asking
 * for the same name meet at the in-flight map, where the first starts the write and the others
 * wait on its shared future. The lock guards the map and the write counter and is released before
 * anyone waits for ffmpeg.
 */
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/composition/InstalledFFmpeg.h"
#include "core/media/MediaPaths.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/Places.h"
#include "platform/system/Uuid.h"

#include <array>
#include <cstdio>

namespace tavlen {

namespace fs = std::filesystem;

BlackBaseVideoFactory& BlackBaseVideoFactory::shared() {
    static BlackBaseVideoFactory factory(platform::Places::cacheHome("TavlenPreview"));
    return factory;
}

BlackBaseVideoFactory::BlackBaseVideoFactory(fs::path folder, fs::path ffmpeg)
    : folder_(std::move(folder)), ffmpeg_(std::move(ffmpeg)) {}

int BlackBaseVideoFactory::writesStarted() const {
    std::lock_guard guard(lock_);
    return writes_;
}

bool BlackBaseVideoFactory::isUsable(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    bool usable = false;
    try {
        const auto facts = platform::media::loadAsset(file);
        // The picture's own track decides: a longer sound track must not keep a short picture.
        usable = !facts.videoTracks.empty() && facts.videoTracks.front().duration > 0.5;
    } catch (const platform::media::MediaReadError&) {
        usable = false;
    }
    if (!usable) fs::remove(file, ec);
    return usable;
}

std::optional<fs::path> BlackBaseVideoFactory::baseVideo(const std::string& name, std::uint32_t pixel) {
    const fs::path file = fileURL(name);
    if (isUsable(file)) return file;
    std::shared_future<std::optional<fs::path>> job;
    bool starter = false;
    {
        std::lock_guard guard(lock_);
        if (auto it = inFlight_.find(name); it != inFlight_.end()) {
            job = it->second;
        } else {
            ++writes_;
            // The write runs on a thread of its own, so the lock is held only while the job is
            // started and registered.
            job = std::async(std::launch::async, [this, file, pixel] { return writeBaseVideo(file, pixel); }).share();
            inFlight_[name] = job;
            starter = true;
        }
    }
    auto result = job.get();
    // Only the caller that started the write clears the entry. Waiters hold their own copies of
    // the future, and a later request can start a new write if this one failed.
    if (starter) {
        std::lock_guard guard(lock_);
        inFlight_.erase(name);
    }
    return result;
}

std::optional<fs::path> BlackBaseVideoFactory::writeBaseVideo(const fs::path& file, std::uint32_t pixel) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The random name keeps writers apart, and using the target's own folder lets the rename put a
    // finished movie in place in one step.
    const fs::path temp = file.parent_path() / ("base-" + platform::Uuid::random().toString() + ".tmp.mp4");
    std::array<char, 16> colour{};
    // The mask drops the alpha byte, so 0xFFFFFFFF becomes "0xFFFFFF".
    std::snprintf(colour.data(), colour.size(), "0x%06X", static_cast<unsigned>(pixel & 0xFFFFFFu));
    // Two frames of one colour at 0 s and 1 s, lossless so black and white stay exact.
    const std::vector<std::string> args = {
        "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        std::string("color=c=") + colour.data() + ":s=64x36:r=1", "-frames:v", "2", "-an", "-c:v", "libx264",
        "-preset", "veryfast", "-qp", "0", "-pix_fmt", "yuv420p", "-f", "mp4",
        MediaPaths::ffmpegFileArgument(temp)};
    std::optional<fs::path> result;
    try {
        FFmpegProcess process;
        process.setTimeLimit(std::chrono::seconds(30));
        process.run(ffmpeg_.empty() ? installedFFmpeg() : ffmpeg_, args, std::nullopt, nullptr);
        fs::rename(temp, file, ec);
        if (!ec && isUsable(file)) result = file;
    } catch (const FFmpegProcessError&) {
        result.reset();
    }
    // After a successful rename nothing is left under this name; after a failure this clears the
    // partial movie.
    fs::remove(temp, ec);
    return result;
}

}  // namespace tavlen
