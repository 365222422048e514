#pragma once
// What the screenshot tests of the editor share: the folder their pictures go to and the small
// media they make with ffmpeg.

#include "Tavlen/tests/media/MediaFixtures.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavlen::testing {

// $TAVLEN_SHOTS when set, else `fallback` in the temporary folder; made when missing.
inline std::filesystem::path shotFolder(const char* fallback) {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const std::filesystem::path folder =
        env.isEmpty() ? std::filesystem::temp_directory_path() / fallback : std::filesystem::path(env.toStdString());
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs ffmpeg quietly over `args`, whose last one is the file it writes; a failure fails the test.
inline void makeMedia(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(mediatest::runTool(argv).exitCode, 0) << args.back();
}

}  // namespace tavlen::testing
