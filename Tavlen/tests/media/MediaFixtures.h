#pragma once
// Tiny media files made with the real ffmpeg once per build tree (build/test-fixtures, shared
// by every test process and remade when their command or the ffmpeg changes), and a way to
// run the real tools (ffmpeg, ffprobe) without a shell.
#include <filesystem>
#include <string>
#include <vector>

namespace mediatest {

struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program found on PATH with these arguments; standard output is captured, and
// standard error with it when `withErrors` (sox and ffmpeg report their measurements there).
ToolResult runTool(const std::vector<std::string>& argv, bool withErrors = false);

struct Fixtures {
    std::filesystem::path folder;      // this process's own scratch folder (the media lie elsewhere)
    std::filesystem::path h264Audio;   // 320x240 H.264, 24 fps, AAC, 1 s, moov at the end
    std::filesystem::path h264Odd;     // 161x91 H.264 4:4:4, no audio
    std::filesystem::path hevcAudio;   // 240x136 HEVC, AAC
    std::filesystem::path rotated;     // 160x90 H.264 with a 90 degree display matrix
    std::filesystem::path vfr;         // H.264 with irregular frame times
    std::filesystem::path gop;         // keyframes at 0, 2 and 10 s (12 s long)
    std::filesystem::path intra;       // every frame a keyframe
    std::filesystem::path audioOnly;   // AAC in M4A
    std::filesystem::path surround;    // 5.1 AAC, 48 kHz, 1 s, a different tone on each channel
    std::filesystem::path mono44k;     // mono 16-bit PCM WAV at 44.1 kHz, 1 s
    std::filesystem::path ac3Mkv;      // H.264 + AC-3 in Matroska
    std::filesystem::path still;       // a 192x108 PNG
    std::filesystem::path truncated;   // the first 30% of h264Audio
    std::filesystem::path oddName;     // a copy of h264Audio named with spaces, quotes, a dash, non-ASCII
};

// The file `name` made by ffmpeg with `args` (inputs and options; the output is added), kept in
// the build tree's fixture folder like the fixtures below, so every test process shares it.
std::filesystem::path cachedMedia(const std::string& name, const std::vector<std::string>& args);

// Made or found on first use; the scratch folder is removed when the test program ends.
const Fixtures& fixtures();

std::filesystem::path ffmpegPath();  // the installed ffmpeg

// An executable shell script `name` in the fixtures' folder running `body`.
std::filesystem::path script(const std::string& name, const std::string& body);

}  // namespace mediatest
