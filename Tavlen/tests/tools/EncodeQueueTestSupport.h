#pragma once
// What the encode queue's tests share: a scratch folder, sources made with ffmpeg's lavfi,
// ffprobe as the judge, a wait on the event loop and a count of our ffmpeg children.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace enctest {

namespace fs = std::filesystem;

// Removed when the case (or, from SetUpTestSuite, the suite) that made it ends.
inline fs::path scratch(const std::string& name) { return tavlen::testing::caseFolder(name); }

// ffmpeg -f lavfi ... into `out`.
inline void make(const fs::path& out, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    auto r = mediatest::runTool(argv, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
}

// A test pattern with a tone, `seconds` long.
inline void makeClip(const fs::path& out, const std::string& size, double seconds, int fps = 30) {
    const std::string d = std::to_string(seconds);
    make(out, {"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=" + std::to_string(fps) + ":d=" + d, "-f", "lavfi",
               "-i", "sine=f=440:d=" + d, "-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-c:a", "aac",
               "-b:a", "192k", "-shortest"});
}

inline nlohmann::json probe(const fs::path& file) {
    auto r = mediatest::runTool({"ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                 file.string()});
    if (r.exitCode != 0) return {};
    return nlohmann::json::parse(r.out, nullptr, false);
}

inline nlohmann::json stream(const nlohmann::json& probed, const std::string& type) {
    if (!probed.contains("streams")) return {};
    for (const auto& s : probed["streams"])
        if (s.value("codec_type", "") == type) return s;
    return {};
}

// The md5 of one stream's packets (copied, not decoded).
inline std::string packetsMD5(const fs::path& file, const std::string& map) {
    auto r = mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", file.string(), "-map", map,
                                 "-c", "copy", "-f", "md5", "-"});
    return r.exitCode == 0 ? r.out : std::string("failed");
}

// Runs the event loop until `done` holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, int seconds = 120) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000) return false;
        tavlen::testing::turnEvents(20);
    }
    return true;
}

// Children of this process whose program is ffmpeg (running or not yet reaped).
inline int ffmpegChildren() {
    int n = 0;
    const std::string me = std::to_string(::getpid());
    DIR* d = ::opendir("/proc");
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        const std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == me && comm == "ffmpeg") ++n;
    }
    ::closedir(d);
    return n;
}

inline tavlen::FFmpegRuntime systemRuntime() {
    tavlen::FFmpegRuntime rt;
    rt.url = mediatest::ffmpegPath();
    rt.hasLibass = true;
    return rt;
}

// The installed ffmpeg found for this machine, as a media toolchain looks it up.
inline tavlen::FFmpegRuntime::Lookup systemLookup() {
    tavlen::FFmpegRuntime rt = systemRuntime();
    rt.architecture = tavlen::FFmpegRuntime::hostArchitecture();
    return tavlen::FFmpegRuntime::Lookup(tavlen::FFmpegRuntime::Found{rt});
}

// A queue that runs the installed ffmpeg and reads no stored settings.
inline std::unique_ptr<tavlen::EncodeQueue> makeQueue(const std::string& suffix = "_compressed") {
    auto q = std::make_unique<tavlen::EncodeQueue>(suffix, false, std::nullopt);
    q->setRuntimeLookup([] { return std::optional<tavlen::FFmpegRuntime>(systemRuntime()); });
    return q;
}

inline bool allEnded(const tavlen::EncodeQueue& q) {
    if (q.isRunning()) return false;
    for (const auto& i : q.items())
        if (i.isActive()) return false;
    return true;
}

}  // namespace enctest
