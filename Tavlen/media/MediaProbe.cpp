/*
 * Describes a media file by asking the platform's asset loader first and, if that throws, by
 * running ffmpeg and parsing what it prints. probe() is the way in: it resolves the path, takes
 * the file size once and hands both to each reader in turn. The two readers fail differently, the
 * first by throwing and the second by returning nothing, and probe() turns either outcome into one
 * result value.
 */
#include "Tavlen/media/MediaProbe.h"

#include "Tavlen/media/KeyframeInterval.h"
#include "Tavlen/media/MediaText.h"
#include "core/media/MediaPaths.h"
#include "platform/media/MediaAsset.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavlen {

MediaProbeError MediaProbeError::noVideoTrack() {
    return {Kind::noVideoTrack, MediaText::lookUp("This file has no video track.")};
}

namespace MediaProbe {
namespace {

// ffmpeg's description of a file is a few kilobytes; a file whose metadata makes it endless
// is read to the end but not kept beyond this.
constexpr std::size_t kBannerLimit = 16 * 1024 * 1024;

}  // namespace

// Describes only the first video track and the first audio track. The throw for a missing video
// track is swallowed when the call comes from probe(), so ffmpeg still gets its turn.
MediaInfo probeWithAVFoundation(const std::filesystem::path& file, std::int64_t fileBytes) {
    platform::media::AssetFacts asset = platform::media::loadAsset(file);
    if (asset.videoTracks.empty()) throw MediaProbeError::noVideoTrack();
    const auto& video = asset.videoTracks.front();
    double w = video.naturalWidth, h = video.naturalHeight;

    MediaInfo info;
    info.duration = std::isfinite(asset.duration) ? asset.duration : 0;
    // Applies the track's transform without its translation, and drops signs because rotations
    // make them negative. A 1920x1080 track with a=0, b=1, c=-1, d=0 gives |-1080| by |1920|, so
    // 1080x1920.
    info.displaySize = {std::fabs(video.a * w + video.c * h), std::fabs(video.b * w + video.d * h)};
    info.frameRate = video.nominalFrameRate;
    info.videoCodec = video.mediaSubtype ? MediaInfo::fourCharacterCode(*video.mediaSubtype) : "unknown";
    // Stays empty when the audio track names no subtype; hasAudio is then still true, but no codec
    // is set and copying to MP4 is ruled out.
    std::optional<std::string> rawAudio;
    if (!asset.audioTracks.empty() && asset.audioTracks.front().mediaSubtype) {
        rawAudio = MediaInfo::fourCharacterCode(*asset.audioTracks.front().mediaSubtype);
    }
    info.keyframeInterval = measureKeyframeInterval(file, 60.0);
    if (rawAudio) info.audioCodec = MediaInfo::normalizedCodecName(*rawAudio);
    info.hasAudio = !asset.audioTracks.empty();
    info.audioCanCopyToMP4 = rawAudio && MediaInfo::isMP4CopyableAudioCodec(*rawAudio);
    info.fileBytes = fileBytes;
    return info;
}

// Gives ffmpeg an input and no output, so it prints the description and exits with an error. That
// is why the exit status is collected but not judged.
std::optional<MediaInfo> probeWithFFmpeg(const std::filesystem::path& file, const std::filesystem::path& ffmpeg,
                                         std::int64_t fileBytes) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other child processes; the copy made as descriptor
    // 2 below does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // File actions run in the order they were added, so the pipe must already be copied to stderr
    // before everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // A blocked signal mask and an ignored SIGPIPE would both survive exec, so the child starts
    // with nothing blocked and the default SIGPIPE action.
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> strings = {ffmpeg.string(), "-hide_banner", "-i", MediaPaths::ffmpegFileArgument(file)};
    std::vector<char*> argv;
    // The pointers refer into the strings vector, which must stay unchanged until the spawn has
    // returned.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string text;
    char buf[16384];
    // End of file arrives only because the parent's own write end was closed above; with it open,
    // this loop would wait forever.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            // Past the limit the bytes are still read and dropped, since a full pipe would block
            // ffmpeg and it would never exit.
            if (text.size() < kBannerLimit) text.append(buf, static_cast<std::size_t>(std::min<ssize_t>(n, kBannerLimit - text.size())));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Reaps the child so it does not remain as a zombie, and waits again if a signal interrupts.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!platform::text::utf8::isValid(text)) return std::nullopt;
    return MediaInfo::parseFFmpegBanner(text, fileBytes);
}

MediaProbeResult probe(const std::filesystem::path& given, const std::optional<std::filesystem::path>& ffmpeg) {
    std::filesystem::path file;
    try {
        // A path that is not a local file ends here with its own message, before either reader is
        // tried.
        file = MediaPaths::localFilePath(given.string());
    } catch (const MediaPaths::NotLocalFileError& e) {
        return MediaProbeError::unreadable(e.what());
    }
    std::int64_t bytes = MediaInfo::fileBytesAt(file);
    try {
        return probeWithAVFoundation(file, bytes);
    } catch (...) {
        // Any framework failure goes on to the fallback.
    }
    if (ffmpeg) {
        if (auto info = probeWithFFmpeg(file, *ffmpeg, bytes)) return *info;
    }
    return MediaProbeError::unreadable(
        MediaText::format("Could not read video information from %@.", file.filename().string()));
}

}  // namespace MediaProbe
}  // namespace tavlen
