#pragma once
// Paths handed to ffmpeg are local files, written so that no file name can be read as an
// option ("-x"), a protocol ("concat:", "http:") or relative to an unknown folder.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen::MediaPaths {

class NotLocalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A plain path, or a "file:" URL read by FileURL::toPath, as an absolute local path. Any
// other URL scheme, or a file URL that names no local file, throws NotLocalFileError with a
// readable message.
std::filesystem::path localFilePath(std::string_view pathOrURL);
// The absolute, normalised path.
std::filesystem::path absolute(const std::filesystem::path& path);
// "file:" followed by the absolute path: the form of every ffmpeg input and output.
std::string ffmpegFileArgument(const std::filesystem::path& path);
// The same for a run in a working folder of its own: a relative path stays relative
// ("file:soft.srt"), so ffmpeg finds it in the folder it runs in, not in ours.
std::string ffmpegRunFolderArgument(const std::filesystem::path& path);

}  // namespace tavlen::MediaPaths
