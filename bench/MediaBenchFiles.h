#pragma once
// Big media files for the media benchmarks, made with ffmpeg into /tmp at benchmark time
// (ultrafast preset) and reused by later runs while the recipe is unchanged.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs `args` with no input and its output thrown away, in `folder` when one is given; gives
// its exit status, -1 when it did not start or did not exit.
inline int runQuietly(std::vector<std::string> args, const std::filesystem::path& folder = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ffmpeg decoding `file` through the audio filters `filter` into nothing, as the reference of a
// sound analysis; false when it failed.
inline bool ffmpegAudioFilter(const std::filesystem::path& file, const std::string& filter) {
    return runQuietly({"ffmpeg", "-nostdin", "-i", "file:" + file.string(), "-af", filter, "-f", "null", "-"}) == 0;
}

// `name` in /tmp/orvik-bench-media, made by ffmpeg with `args` unless it is there already.
inline std::filesystem::path mediaFile(const std::string& name, std::vector<std::string> args) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvik-bench-media";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / name;
    if (std::filesystem::exists(file)) return file;
    std::filesystem::path temp = folder / ("making-" + name);
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y"});
    args.push_back(temp.string());
    if (runQuietly(args) == 0) std::filesystem::rename(temp, file);
    return file;
}

}  // namespace bench
