#pragma once
// Pictures with an odd side in the pixel layouts people bring (4:2:0, 4:4:4, 4:2:2, 10-bit,
// alpha), over one set of sizes, and what ffprobe and ffmpeg read of a file written from them.
#include "Tavlen/tests/media/MediaFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace oddsize {

struct PictureSize {
    int width, height;
};
// Both sides odd, the width odd, the height odd.
inline constexpr PictureSize kSizes[] = {{721, 405}, {721, 404}, {720, 405}};

inline std::string sizeName(PictureSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// What a path wrote, as ffprobe reads it and ffmpeg decodes it.
struct Written {
    int width = 0, height = 0;
    std::string codec, pixelFormat;
    int frames = 0;        // frames decoded by ffprobe
    bool decodes = false;  // ffmpeg decoded every packet without an error
};

inline Written judge(const std::filesystem::path& file) {
    const auto run = mediatest::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                         "-show_entries", "stream=codec_name,width,height,pix_fmt,nb_read_frames", "-of",
                                         "default=nw=1", "file:" + file.string()});
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    Written w;
    w.codec = fields["codec_name"];
    w.pixelFormat = fields["pix_fmt"];
    w.width = std::atoi(fields["width"].c_str());
    w.height = std::atoi(fields["height"].c_str());
    w.frames = std::atoi(fields["nb_read_frames"].c_str());
    const auto decode = mediatest::runTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", "file:" + file.string(), "-f", "null", "-"}, true);
    w.decodes = decode.exitCode == 0 && decode.out.empty();
    return w;
}

struct SourceLayout {
    const char* name;
    const char* extension;
    std::vector<std::string> codec;
};

// Movies of each layout, in the containers they come in.
inline const SourceLayout kMovies[] = {
    {"4:2:0 VP9", "webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p"}},
    {"4:4:4 H.264", "mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}},
    {"4:2:2 FFV1", "mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv422p"}},
    {"10-bit VP9", "webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p10le"}},
    {"alpha QuickTime Animation", "mov", {"-c:v", "qtrle", "-pix_fmt", "argb"}},
};

// A movie of `layout` at `size` with a tone: 1 s at 24 fps of a moving pattern, cut from an even
// picture in RGB so that the odd side is the file's own (testsrc2 rounds its own size).
inline std::filesystem::path movieFile(const SourceLayout& layout, PictureSize size) {
    std::string name = std::string("odd-") + layout.name + "-" + sizeName(size) + "." + layout.extension;
    for (char& c : name)
        if (c == ' ' || c == ':') c = '_';
    std::string picture = "testsrc2=size=722x406:rate=24:duration=1,format=rgba,crop=" + std::to_string(size.width) +
                          ":" + std::to_string(size.height) + ":0:0";
    if (std::string(layout.name).starts_with("alpha")) picture += ",colorchannelmixer=aa=0.5";
    std::vector<std::string> args{"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=f=440:d=1"};
    args.insert(args.end(), layout.codec.begin(), layout.codec.end());
    args.insert(args.end(), {"-c:a", std::string(layout.extension) == "webm" ? "libopus" : "aac", "-shortest"});
    return mediatest::cachedMedia(name, args);
}

}  // namespace oddsize
