/*
 * Gives the recording tests files to work on and a second reader for them: a test makes a folder,
 * writes or reads whole files in it, and can ask jq what a JSON file says. The sample manifest is
 * built around one fixed session id and start time, so its paths and fields do not change from run
 * to run.
 */
#pragma once
// A temporary folder and a jq judge for the recording tests.
#include "core/recording/ScreenRecordingManifest.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace recordingtest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "reccore-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so the path may be taken from the
        // string only after it.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // Gives the owner full access again first, since a folder a test has closed to writing
        // could not be emptied. Errors go to ec because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// jq's answer to `filter` over the file, trailing newline removed.
inline std::string jq(const std::string& filter, const std::string& file) {
    // Single quotes keep the shell away from the filter's own $ and |, so neither argument may
    // hold one. With 2>&1 jq's error text becomes part of the answer and shows up in a failed
    // comparison.
    const std::string command = "jq -r '" + filter + "' '" + file + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<jq did not start>";
    std::string out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

inline const platform::Uuid& session() {
    static const platform::Uuid id = *platform::Uuid::fromString("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    return id;
}
// Must spell the same id as session(), as the temporary paths in manifest() carry this text.
inline const std::string kSessionText = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// A manifest of a movie /rec/Demo.mov and, with `mic`, its microphone file, in the folder
// `folder`, with temporary paths of the recorder's own form.
inline tavlen::ScreenRecordingManifest manifest(tavlen::ScreenRecordingManifest::CommitStage stage,
                                                bool mic = true, const std::string& folder = "/rec") {
    tavlen::ScreenRecordingManifest m;
    m.sessionID = session();
    m.startedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'760'000'000));
    m.stage = stage;
    m.mainTemporaryPath = folder + "/.Demo." + kSessionText + ".partial.mov";
    m.mainFinalPath = folder + "/Demo.mov";
    if (mic) {
        m.micTemporaryPath = folder + "/.Demo-Mic." + kSessionText + ".partial.m4a";
        m.micFinalPath = folder + "/Demo-Mic.m4a";
    }
    return m;
}

}  // namespace recordingtest
