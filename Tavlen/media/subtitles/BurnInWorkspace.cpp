#include "Tavlen/media/subtitles/BurnInWorkspace.h"

#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "platform/system/Uuid.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {

namespace BurnInWorkspace {

namespace {

// A plain write: the folder is the run's alone.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (out) out.close();
    if (!out) throw fs::filesystem_error("Could not write the file", file, std::make_error_code(std::errc::io_error));
}

}  // namespace

std::vector<SubtitleRenderBlock> scaledCues(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style,
                                            double aspectRatio) {
    return SubtitlePrewrap::blocks(blocks, style, aspectRatio);
}

std::vector<SubtitleFontOverride> fontOverrides(const std::string& text, const BurnInStyle& style) {
    return SubtitleFontScale::fontOverrides(text, style);
}

FFmpegCommand::BurnIn write(const fs::path& directory, const std::vector<SubtitleRenderBlock>& blocks,
                            const BurnInStyle& style, double aspectRatio, const std::string& title,
                            const std::optional<fs::path>& fontFileURL) {
    const BurnInStyle::FontOverrides overrides = [style](const std::string& text) { return fontOverrides(text, style); };
    writeText(directory / "subtitle.ass",
              style.assDocument(scaledCues(blocks, style, aspectRatio), aspectRatio, title, overrides, true));
    fs::create_directories(directory / "fonts");
    if (fontFileURL) {
        std::error_code ignored;  // the run goes on with the system's fonts
        fs::create_symlink(*fontFileURL, directory / "fonts" / fontFileURL->filename(), ignored);
    }
    return {"subtitle.ass", "fonts"};
}

Prepared prepare(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style, double aspectRatio,
                 const std::string& title, const std::optional<fs::path>& fontFileURL,
                 const std::optional<fs::path>& root) {
    const fs::path directory =
        (root ? *root : fs::temp_directory_path()) / ("Tavlen-" + platform::Uuid::random().toString());
    fs::create_directories(directory);
    try {
        return Prepared{directory, write(directory, blocks, style, aspectRatio, title, fontFileURL)};
    } catch (...) {
        // Nobody would ever remove a half-made folder: its caller never learns its name.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
        throw;
    }
}

}  // namespace BurnInWorkspace

int runQuietProcess(const fs::path& executableURL, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds timeLimit) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return -1;
    pid_t pid = -1;
    const int rc = FFmpegProcess::spawnChild(executableURL, arguments, std::nullopt, null, null, pid);
    ::close(null);
    if (rc != 0) return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    std::optional<Clock::time_point> killAt;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (killAt) return -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        }
        if (done < 0 && errno != EINTR) return -1;
        const Clock::time_point now = Clock::now();
        if (!killAt && now >= deadline) {
            ::kill(pid, SIGTERM);
            killAt = now + std::chrono::seconds(2);
        } else if (killAt && now >= *killAt) {
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tavlen
