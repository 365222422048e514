#pragma once
// What one open project learnt about its media files: each file's MediaInfo, its audio
// duration, the probe running for it (shared by every request meanwhile) and the message of
// its last failed probe. Lives on the main thread; the probing runs on the analysis media-read
// queue. An entry is kept only while the file's size and modification time are unchanged,
// so a file probed while it was still being written is probed again once it has grown.
#include "model/timeline/MediaInfo.h"
#include "Tavlen/media/read/MediaFileIdentity.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class MediaProbeCache {
public:
    struct Unprobed {
        bool operator==(const Unprobed&) const = default;
    };
    struct Probing {
        bool operator==(const Probing&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Unprobed, Probing, Ready, Failed>;

    // The blocking probe (a MediaInfo, or the failure's text) and the ffmpeg it may fall back to.
    using Prober = std::function<std::variant<MediaInfo, std::string>(const std::filesystem::path&,
                                                                      const std::optional<std::filesystem::path>&)>;
    using EngineLocator = std::function<std::optional<std::filesystem::path>()>;

    // Empty arguments: the media probe, and the ffmpeg the toolchain has resolved.
    explicit MediaProbeCache(Prober prober = {}, EngineLocator engine = {});
    ~MediaProbeCache();
    MediaProbeCache(const MediaProbeCache&) = delete;
    MediaProbeCache& operator=(const MediaProbeCache&) = delete;

    // Calls `done` on the main thread with the file's info, or nothing when the probe failed.
    void info(const std::filesystem::path& file, std::function<void(std::optional<MediaInfo>)> done);
    std::optional<MediaInfo> cachedInfo(const std::filesystem::path& file) const;
    State state(const std::filesystem::path& file) const;
    // Calls `done` on the main thread with the audio duration, or nothing when it cannot be loaded.
    void audioDuration(const std::filesystem::path& file, std::function<void(std::optional<double>)> done);

    // The file's duration as a movie asset; throws platform::media::MediaReadError when it is
    // unreadable or states no positive finite duration. Blocking.
    static double loadAudioDuration(const std::filesystem::path& file);

    std::size_t runningProbes() const;

private:
    struct State_;
    std::shared_ptr<State_> d_;
};

}  // namespace tavlen
