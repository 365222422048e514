#pragma once
// The judges of recorded files: ffprobe's key=value lines, the picture and keyframe times, the level of a tone
// (ffmpeg bandpass + astats), and a temporary folder for the files.
#include "MediaFixtures.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace capturetest {

namespace fs = std::filesystem;
using mediatest::runTool;

class TempFolder {
public:
    TempFolder() {
        path_ = fs::temp_directory_path() / ("orvik-writer-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        if (std::getenv("KEEP_WRITER_FILES")) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int next_ = 0;
    fs::path path_;
};

inline std::optional<double> number(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at == text.data()) return std::nullopt;
    return value;
}

// The key=value lines ffprobe prints for one stream (or the format) of a file.
inline std::map<std::string, std::string> probe(const fs::path& file, const std::string& select, const std::string& entries) {
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    if (!select.empty()) args.insert(args.end(), {"-select_streams", select});
    args.insert(args.end(), {"-show_entries", entries, "-of", "default=noprint_wrappers=1", "file:" + file.string()});
    const auto out = runTool(args);
    std::map<std::string, std::string> values;
    if (out.exitCode != 0) return values;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

inline double probedNumber(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? -1 : number(it->second).value_or(-1);
}

inline std::vector<double> keyframeTimes(const fs::path& file) {
    const auto out = runTool({"ffprobe", "-v", "error", "-skip_frame", "nokey", "-select_streams", "v:0", "-show_entries",
                              "frame=pts_time", "-of", "csv=p=0", "file:" + file.string()});
    std::vector<double> times;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find(','));
        if (auto t = number(line)) times.push_back(*t);
    }
    return times;
}

// The time of every picture of `movie` and whether it is a keyframe.
inline std::vector<std::pair<double, bool>> frameTimes(const fs::path& movie) {
    const auto out = runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time,key_frame",
                              "-of", "csv=p=0", "file:" + movie.string()});
    std::vector<std::pair<double, bool>> frames;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const auto key = number(line.substr(0, comma));
        const auto time = number(line.substr(comma + 1));
        if (key && time) frames.emplace_back(*time, *key == 1);
    }
    return frames;
}

// Where one stream of `file` ends, as its packets say (the latest start plus length), when the
// whole file decodes; -1 when it does not. What a cut-off file really holds of that track.
inline double keptSeconds(const fs::path& file, const std::string& stream) {
    const auto decoded = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map",
                                  "0:" + stream, "-f", "null", "-"});
    if (decoded.exitCode != 0) return -1;
    const auto probed = runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                 "packet=pts_time,duration_time", "-of", "csv=p=0", "file:" + file.string()});
    double end = 0;
    std::istringstream lines(probed.out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const double at = number(line.substr(0, comma)).value_or(0);
        end = std::max(end, at + number(line.substr(comma + 1)).value_or(0));
    }
    return end;
}

// The level (dB) of the first sound track of `file` in a narrow band around `hz`.
inline double bandLevel(const fs::path& file, int hz) {
    const auto out = runTool({"ffmpeg", "-v", "info", "-nostdin", "-i", "file:" + file.string(), "-map", "0:a:0", "-af",
                              "bandpass=f=" + std::to_string(hz) +
                                  ":width_type=q:width=10,astats=measure_perchannel=none:measure_overall=RMS_level",
                              "-f", "null", "-"},
                             true);
    const auto at = out.out.rfind("RMS level dB:");
    if (at == std::string::npos) return -1000;
    std::string rest = out.out.substr(at + 13);
    rest.erase(0, rest.find_first_not_of(' '));
    return number(rest.substr(0, rest.find_first_of("\r\n"))).value_or(-1000);
}

}  // namespace capturetest
