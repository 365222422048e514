#pragma once
// The solid-colour base videos that compositions lie over: tiny H.264 movies (64 × 36, two
// frames a second apart) written once into the caches folder, checked on every request,
// rewritten when damaged. Concurrent requests for one file share one write.
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavlen {

class BlackBaseVideoFactory {
public:
    static BlackBaseVideoFactory& shared();
    // A factory writing into `folder` with the given ffmpeg (empty: the first one installed).
    explicit BlackBaseVideoFactory(std::filesystem::path folder, std::filesystem::path ffmpeg = {});

    // A usable base video of that name and pixel (0xAARRGGBB), or none when it can't be made.
    std::optional<std::filesystem::path> baseVideo(const std::string& name, std::uint32_t pixel);
    std::filesystem::path fileURL(const std::string& name) const { return folder_ / name; }
    // True for a readable movie whose first video track lasts longer than 0.5 s; deletes any
    // other file.
    static bool isUsable(const std::filesystem::path& file);
    std::optional<std::filesystem::path> writeBaseVideo(const std::filesystem::path& file, std::uint32_t pixel);

    int writesStarted() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path ffmpeg_;
    mutable std::mutex lock_;
    std::map<std::string, std::shared_future<std::optional<std::filesystem::path>>> inFlight_;
    int writes_ = 0;
};

}  // namespace tavlen
