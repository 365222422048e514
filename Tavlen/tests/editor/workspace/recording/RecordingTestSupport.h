#pragma once
// A scratch folder, a session's request and manifest in it, and jq as the reader of the manifest
// file, for the tests of the recording's file commit and recovery.
#include "Tavlen/editor/workspace/recording/ScreenRecordingFileManager.h"
#include "core/recording/ScreenRecordingManifest.h"
#include "core/recording/ScreenRecordingManifestStore.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace tavlen::recordingtest {

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvik-recording-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string at(const std::string& name) const { return (path / name).string(); }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

inline ScreenRecordingRequest request(const std::string& output, bool microphone) {
    ScreenRecordingRequest r;
    r.sessionID = platform::Uuid::random();
    r.outputURL = output;
    r.capturePixelSize = {320, 240};
    if (microphone) {
        r.microphone = MicrophoneConfiguration::device("alsa_input.usb");
        r.microphoneOutputOverride = ScreenRecordingRequest::defaultMicrophoneURL(output);
    }
    return r;
}

// The manifest written when the recording started.
inline ScreenRecordingManifest manifestFor(const ScreenRecordingRequest& r) {
    return ScreenRecordingManifest::writing(r, std::chrono::system_clock::now());
}

// What a killed recorder leaves: the movie and the microphone written in fragments, cut off.
inline fs::path fragmentedMovie() {
    return mediatest::cachedMedia(
        "recording-fragments-30fps.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=frequency=440",
         "-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac",
         "-movflags", "frag_keyframe+empty_moov+default_base_moof"});
}
inline fs::path fragmentedMicrophone() {
    return mediatest::cachedMedia("recording-fragments-mic.m4a",
                                  {"-f", "lavfi", "-i", "sine=frequency=220", "-t", "3", "-ac", "1", "-c:a", "aac",
                                   "-frag_duration", "500000", "-movflags", "frag_keyframe+empty_moov+default_base_moof"});
}
// The first part of `source`, as a SIGKILL leaves it.
inline void plantCutOff(const fs::path& source, const std::string& at, double keep) {
    const std::string bytes = readFile(source.string());
    writeFile(at, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep)));
}

// jq's reading of one field of a JSON file ("-r" text); none when jq fails.
inline std::optional<std::string> jqField(const std::string& file, const std::string& filter) {
    const auto r = mediatest::runTool({"jq", "-r", filter, file});
    if (r.exitCode != 0) return std::nullopt;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline bool haveJq() { return mediatest::runTool({"jq", "--version"}).exitCode == 0; }

#define ORVIK_REQUIRE_JQ()                                                   \
    do {                                                                     \
        if (!::tavlen::recordingtest::haveJq()) {                            \
            if (std::getenv("CI")) FAIL() << "jq is not installed";          \
            GTEST_SKIP() << "jq is not installed";                           \
        }                                                                    \
    } while (0)

}  // namespace tavlen::recordingtest
