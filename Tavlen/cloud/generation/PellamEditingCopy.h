#pragma once
// The editing copy of a delivered video that the editor cannot play: whether one is needed,
// judged on the file by this build's own decoders, and the copy, an H.264/AAC MP4 that ffmpeg
// writes under a hidden name beside the kept original and that moves into place only whole.
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tavlen {

// A copy refused before ffmpeg runs (a source that is no regular file, a destination already
// taken) or one that ffmpeg called made but that holds no picture or less than the source.
class PellamEditingCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PellamEditingCopy {

// Blocking: a worker's call, never the main thread's (it opens and decodes the file's start).
// True when `file` is a WebM file (its extension in any case) whose first video track this
// build cannot decode, or that has none, or whose first audio track it cannot decode. Every
// other file, MP4 and MOV among them, never needs a copy and is not opened. Throws
// platform::media::MediaReadError when a WebM file's tracks cannot be read at all.
bool needsNormalizing(const std::filesystem::path& file);

// The copy's ffmpeg arguments, in order: the first video stream padded to even width and height,
// H.264 ("fast", quality 18, 4:2:0 pixels), the first audio stream when there is one as AAC at
// 192 kbit/s, the index at the front. No overwrite switch: the output's name is always new.
std::vector<std::string> arguments(const std::filesystem::path& source, const std::filesystem::path& output);

// Where ffmpeg writes: "." + a new upper-case UUID + ".mp4" in the destination's folder.
std::filesystem::path temporaryOutput(const std::filesystem::path& destination);

// Blocking, like needsNormalizing. Makes the copy of `source` at `destination`, which must not
// exist (the caller reserved the name), with the ffmpeg executable `ffmpeg`; the source is only
// read. A stop request ends ffmpeg at once. Fails with FFmpegProcessError (launch failed,
// exited with its error tail, killed by the system, cancelled), PellamEditingCopyError, or
// platform::FileError when the copy cannot be moved into place. On any failure no file is left
// behind: the hidden output is removed last in every case.
void normalizeVideo(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const std::filesystem::path& ffmpeg, std::stop_token stop = {});

// The note beside an answer whose file is the copy of `original`, for the AI that imports it.
std::string importNote(const std::filesystem::path& original);

}  // namespace PellamEditingCopy
}  // namespace tavlen
