#pragma once
// Which subtitle file belongs to which video, by file name.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavlen::BurnInWorkspace {

// The last path component without its last extension, lower-cased ("Talk.EN.srt" → "talk.en").
std::string stem(const std::filesystem::path& file);

// Every video first takes the first free subtitle file whose stem equals its own; only then
// does each video still without one take the first free file whose stem begins with its stem,
// so "movie.mp4" never takes "movie2.srt" from "movie2.mp4". A file goes to one video at most.
// One video and one subtitle file whose names do not match are paired anyway.
std::map<std::filesystem::path, std::filesystem::path> pairSubtitles(const std::vector<std::filesystem::path>& videos,
                                                                     const std::vector<std::filesystem::path>& subtitles);

}  // namespace tavlen::BurnInWorkspace
