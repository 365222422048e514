#include "Tavlen/cloud/generation/PellamEditingCopy.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "core/media/MediaPaths.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/TrackDecodability.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/MoveWithoutReplacing.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Uuid.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen::PellamEditingCopy {

namespace {

// How much shorter than its source a copy may come out before it counts as cut: a frame or
// two of rounding between containers, never seconds.
constexpr double kEditingCopyShortfallSeconds = 0.5;
constexpr double kEditingCopyShortfallFraction = 0.02;

// A file name as a message quotes it: elided, between quotation marks.
std::string editingCopyQuoted(const fs::path& file) {
    return "\u201C" + platform::text::middleElided(file.filename().string(), 120) + "\u201D";
}

// Seconds with one decimal, whatever the process's locale.
std::string editingCopySeconds(double seconds) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// The length the source's container states, when it states one.
std::optional<double> editingCopyStatedDuration(const fs::path& source) {
    try {
        const double seconds = platform::media::loadAsset(source).duration;
        if (std::isfinite(seconds) && seconds > 0) return seconds;
    } catch (const platform::media::MediaReadError&) {
    }
    return std::nullopt;
}

// ffmpeg's exit status says little about the file it wrote: a source cut short is copied as far
// as it goes and the run ends well. The copy must show a picture and last as long as the source.
void checkEditingCopy(const fs::path& source, const fs::path& output) {
    platform::media::MovieDecodability made;
    try {
        made = platform::media::judgeMovieDecodability(output);
    } catch (const platform::media::MediaReadError&) {
        throw PellamEditingCopyError("ffmpeg wrote no readable editing copy of " + editingCopyQuoted(source) + ".");
    }
    if (!made.hasVideoTrack || !made.videoDecodes)
        throw PellamEditingCopyError("The editing copy of " + editingCopyQuoted(source) + " holds no picture.");
    const std::optional<double> stated = editingCopyStatedDuration(source);
    if (!stated) return;
    const double copied = std::isfinite(made.duration) ? made.duration : 0;
    const double allowed = std::max(kEditingCopyShortfallSeconds, *stated * kEditingCopyShortfallFraction);
    if (copied + allowed < *stated)
        throw PellamEditingCopyError(editingCopyQuoted(source) + " ends after " + editingCopySeconds(copied) +
                                     " s of its stated " + editingCopySeconds(*stated) +
                                     " s: the file is cut short, so no editing copy was made.");
}

void syncEditingCopyFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

void syncEditingCopyFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Puts the finished copy at `destination` in one step, never over a file that is there.
void placeEditingCopy(const fs::path& temporary, const fs::path& destination) {
    if (const std::error_code error = platform::moveWithoutReplacing(temporary, destination))
        throw platform::FileError("Could not put the editing copy in place as " + editingCopyQuoted(destination) + ": " +
                                  error.message());
}

// Removes the hidden output when the copy ends, whatever way it ends.
struct EditingCopyTemporary {
    fs::path path;
    ~EditingCopyTemporary() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

}  // namespace

bool needsNormalizing(const fs::path& file) {
    // Only a WebM delivery is judged: the service's MP4 and MOV files are the editor's own kind.
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".webm") return false;
    return !platform::media::judgeMovieDecodability(file).isPlayable();
}

std::vector<std::string> arguments(const fs::path& source, const fs::path& output) {
    return {"-nostdin", "-v", "error", "-i", MediaPaths::ffmpegFileArgument(source),
            "-map", "0:v:0", "-map", "0:a:0?",
            "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
            "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-b:a", "192k",
            "-movflags", "+faststart",
            MediaPaths::ffmpegFileArgument(output)};
}

fs::path temporaryOutput(const fs::path& destination) {
    return destination.parent_path() / ("." + platform::Uuid::random().toString() + ".mp4");
}

void normalizeVideo(const fs::path& source, const fs::path& destination, const fs::path& ffmpeg,
                    std::stop_token stop) {
    if (stop.stop_requested()) throw FFmpegProcessError::cancelled();
    if (const std::optional<std::string> why = platform::RegularFile::problem(source))
        throw PellamEditingCopyError("Could not read " + editingCopyQuoted(source) + ": " + *why);
    const fs::path target = MediaPaths::absolute(destination);
    std::error_code ec;
    if (target.filename().empty() || !fs::is_directory(target.parent_path(), ec))
        throw PellamEditingCopyError("The folder for the editing copy " + editingCopyQuoted(target) +
                                     " does not exist.");
    if (fs::exists(fs::symlink_status(target, ec)))
        throw PellamEditingCopyError(editingCopyQuoted(target) + " already exists; an editing copy never replaces a file.");

    const EditingCopyTemporary temporary{temporaryOutput(target)};
    {
        FFmpegProcess process;
        // Any thread may ask for the stop; the process ends its child under its own lock.
        const std::stop_callback stopping(stop, [&process] { process.cancel(); });
        process.run(ffmpeg, arguments(source, temporary.path), std::nullopt, nullptr);
    }
    if (stop.stop_requested()) throw FFmpegProcessError::cancelled();
    checkEditingCopy(source, temporary.path);
    syncEditingCopyFile(temporary.path);
    placeEditingCopy(temporary.path, target);
    syncEditingCopyFolder(target.parent_path());
}

std::string importNote(const fs::path& original) {
    std::string container = original.extension().string();
    if (!container.empty()) container.erase(0, 1);
    std::transform(container.begin(), container.end(), container.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (container.empty()) container = "video";
    // The container's own spelling where it has one that is not plain capitals.
    if (container == "WEBM") container = "WebM";
    return "Original " + container + " bytes are preserved. file is an H.264/AAC editing copy because this computer "
           "cannot play this " + container + "; import the copy using its measured geometry/duration.";
}

}  // namespace tavlen::PellamEditingCopy
