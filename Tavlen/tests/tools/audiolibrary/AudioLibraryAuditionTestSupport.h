#pragma once
// What the audition tests share: a preview host that records the duck gains it is given, short
// tones made by ffmpeg into a scratch folder, a cache on that folder, and an event loop turned
// until a condition holds.
#include "Tavlen/editor/controller/PreviewHooks.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "platform/audio/AudioOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace auditiontest {

namespace fs = std::filesystem;

class RecordingHost final : public tavlen::PreviewAudio {
public:
    explicit RecordingHost(bool engine = true) : engine_(engine) {}
    bool hasEngine() const override { return engine_; }
    void apply(const tavlen::TimelineState&) override {}
    void setDuckGain(float gain) override { gains.push_back(gain); }

    std::vector<float> gains;

private:
    bool engine_;
};

// Turns the event loop until `done` holds; false when it still does not after `ceiling`.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds ceiling = std::chrono::seconds(60)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > std::chrono::duration_cast<std::chrono::milliseconds>(ceiling).count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A sine tone of `seconds` as AAC in M4A with its index first (as a stream is served).
inline bool makeTone(const fs::path& file, double seconds) {
    fs::create_directories(file.parent_path());
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
                                       "-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart", file.string()});
    return r.exitCode == 0 && fs::is_regular_file(file);
}

inline tavlen::AudioLibraryItem item(std::string id, std::string url, double duration) {
    tavlen::AudioLibraryItem i;
    i.id = std::move(id);
    i.title = "Tone " + i.id;
    i.url = std::move(url);
    i.duration = duration;
    return i;
}

inline tavlen::AudioLibraryAudition::Options silentOptions(tavlen::AudioLibraryCache* cache) {
    tavlen::AudioLibraryAudition::Options o;
    o.cache = cache;
    o.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    return o;
}

inline std::unique_ptr<tavlen::AudioLibraryCache> cacheOn(const fs::path& folder) {
    fs::create_directories(folder);
    return std::make_unique<tavlen::AudioLibraryCache>(tavlen::AudioLibraryCache::Options{
        .folder = folder, .client = nullptr, .poster = {}});
}

inline fs::path scratchFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("orvik-audition-" + std::to_string(::getpid())) / name;
    fs::create_directories(folder);
    return folder;
}

}  // namespace auditiontest
