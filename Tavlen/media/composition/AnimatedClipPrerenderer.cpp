/*
 * Renders one animated clip into two movies of equal size and frame rate: the fill with its
 * picture, and a matte that carries its coverage. Each pass wraps the clip in a timeline of its
 * own, builds a composition from it and renders frame by frame. The frames go as raw pixels
 * through a named pipe to an ffmpeg process run on a second thread. Closing the pipe is what lets
 * ffmpeg finish, and joining that thread is what makes its result readable. Cancellation and
 * failure both remove the output of the pass and leave as exceptions.
 */
#include "Tavlen/media/composition/AnimatedClipPrerenderer.h"

#include "model/project/Localized.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/composition/InstalledFFmpeg.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"
#include "platform/system/WriteFully.h"
#include "platform/media/FrameRenderer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

std::string failureMessage(const std::string& clipName) {
    return localizedFormat(localized("Could not prepare the animated clip %@ for export."), clipName);
}

std::string stem(const std::string& url) {
    // Text that is not a file URL is treated as a plain path, so the error message still gets a
    // name.
    if (auto p = FileURL::toPath(url)) return p->stem().string();
    return fs::path(url).stem().string();
}

// Writes all of `data`; false once the reader is gone.
bool writeAll(int fd, const uchar* data, std::size_t size) { return platform::writeFully(fd, data, size) == 0; }

// A pipe whose reader has died must fail the write, not end this process.
class BlockedBrokenPipe {
public:
    // SIGPIPE is blocked for the calling thread only; the write then returns EPIPE. Build and
    // destroy the object on the same thread.
    BlockedBrokenPipe() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~BlockedBrokenPipe() {
        const timespec zero{0, 0};
        // Takes any pending SIGPIPE off the queue without waiting. Left there, it would be
        // delivered as soon as the old mask returns.
        while (sigtimedwait(&set_, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

}  // namespace

// Makes the clip stand alone: it starts at 0, has no transition or sound, and takes its fades from
// the request. The placement is made explicit against the output size, so the matte copied from
// this clip has the same one.
EditClip AnimatedClipPrerenderer::fillClip(const Request& r) {
    EditClip c = r.clip;
    c.placement = r.clip.placement ? *r.clip.placement : r.clip.fittedPlacement(r.width, r.height);
    c.timelineStart = 0;
    c.transitionAfter = ClipTransition::none;
    c.isMuted = true;
    c.videoFadeInDuration = r.videoFadeIn;
    c.videoFadeOutDuration = r.videoFadeOut;
    return c;
}

// With an alpha render the matte is a sibling movie: "cat.mov" leads to "cat-matte.mp4", with
// timing and crop unchanged. Otherwise a white picture takes the clip's place, keeping the
// placement, fades and animation of the fill, so white covers the area the fill covers.
EditClip AnimatedClipPrerenderer::matteClip(const EditClip& fill, const fs::path& whiteBase) {
    EditClip m = fill;
    m.stillImageURL.reset();
    m.needsStillConversion = false;
    if (fill.hasAlphaRender()) {
        if (auto source = FileURL::toPath(fill.sourceURL))
            m.sourceURL = FileURL::fromPath(source->parent_path() / (source->stem().string() + "-matte.mp4"));
        return m;
    }
    // L is the clip's length on the timeline. One second of white is stretched over it: 6 s of
    // source at speed 2 gives L = 3, so the speed becomes 1/3.
    const double L = fill.sourceDuration / std::max(fill.speed, 0.05);
    m.sourceURL = FileURL::fromPath(whiteBase);
    m.crop.reset();
    m.flippedHorizontally = m.flippedVertically = false;
    m.info.reset();
    m.sourceStart = 0;
    m.sourceDuration = 1;
    m.speed = 1 / std::max(L, 0.05);
    if (m.animation) {
        for (KeyframeTrack* track : m.animation.edit().tracks()) {
            // Key times count in source seconds, so they are mapped to the new source. In the
            // example above a key 4 s into the source shows at 2 s; it becomes 4 / 3 / 2 = 0.667,
            // which at speed 1/3 is again 2 s.
            for (Keyframe& k : track->keys) k.time = m.speed * (k.time - fill.sourceStart) / fill.speed;
            track->sortKeys();
        }
    }
    return m;
}

TimelineState AnimatedClipPrerenderer::singleClipTimeline(const EditClip& clip, ProjectFrameRate frameRate) {
    TimelineState s;
    s.frameRate = frameRate;
    s.canvasRatio = CanvasRatio::automatic;
    EditLane lane;
    lane.clips = SharedList<EditClip>(std::vector<EditClip>{clip});
    s.overlayTracks = SharedList<EditLane>(std::vector<EditLane>{lane});
    return s;
}

AnimatedClipPrerenderer::Result AnimatedClipPrerenderer::prerender(const Request& r, const Options& options) {
    const EditClip fill = fillClip(r);
    const std::string clipName = stem(r.clip.stillImageURL ? *r.clip.stillImageURL : r.clip.sourceURL.get());
    const std::string id = r.clip.id.toString();
    const RenderSize size{static_cast<double>(r.width), static_cast<double>(r.height)};
    // The clip's id in both names keeps the files of different clips apart in a shared folder.
    Result result{r.folder / ("prerender-" + id + "-fill.mov"), r.folder / ("prerender-" + id + "-matte.mov")};
    render(singleClipTimeline(fill, r.frameRate), size, proRes422, result.fill, clipName, r.cancellation, options);

    fs::path whiteBase;
    // The white base is fetched only when matteClip will use it; its path stays empty otherwise.
    if (!fill.hasAlphaRender()) {
        BlackBaseVideoFactory& bases = options.baseVideos ? *options.baseVideos : BlackBaseVideoFactory::shared();
        auto base = bases.baseVideo("white-base-v1.mp4", 0xFFFFFFFFu);
        if (!base) throw PrerenderError(failureMessage(clipName));
        whiteBase = *base;
    }
    const EditClip matte = matteClip(fill, whiteBase);
    render(singleClipTimeline(matte, r.frameRate), size, proRes422, result.matte, clipName, r.cancellation, options);
    return result;
}

fs::path AnimatedClipPrerenderer::render(const TimelineState& state, RenderSize size, const std::string& preset,
                                         const fs::path& output, const std::string& clipName,
                                         const ExportCancellation& cancellation, const Options& options) {
    if (cancellation) cancellation->throwIfCancelled();
    VideoEditCompositionBuilder::Options buildOptions;
    buildOptions.baseVideos = options.baseVideos;
    auto built = VideoEditCompositionBuilder::build(state, size, {}, buildOptions);
    // The encoder arguments below are fixed, so any other preset is refused instead of being
    // ignored.
    if (!built || !built->videoComposition || preset != proRes422) throw PrerenderError(failureMessage(clipName));
    // A clip whose media could not be read would leave an empty (and, for a matte, invisible)
    // movie: that is a failure of the pre-render, not a picture.
    for (const EditClip& clip : state.allClips()) {
        if (clip.isHidden || clip.isAudioOnly) continue;
        const bool placed = std::any_of(built->placed.begin(), built->placed.end(),
                                        [&](const PlacedClip& p) { return p.clip.id == clip.id; });
        if (!placed) throw PrerenderError(failureMessage(clipName));
    }

    std::error_code ec;
    // An old file must go first, or the existence check at the end could take it for this run's
    // result.
    fs::remove(output, ec);
    const int width = std::max(2, static_cast<int>(std::lround(size.width)));
    const int height = std::max(2, static_cast<int>(std::lround(size.height)));
    const int fps = built->videoComposition->framesPerSecond;
    const double duration = state.duration();
    // The small subtraction absorbs floating-point noise: 2.5 s at 30 fps gives 75 frames even if
    // the product comes out a hair above. A real remainder still rounds up, so 2.51 s gives 76.
    const long long frames = std::max(1LL, static_cast<long long>(std::ceil(duration * fps - 1e-6)));

    const fs::path fifo = output.parent_path() / (output.filename().string() + ".frames");
    // mkfifo fails on an existing path, so a leftover pipe is removed first.
    fs::remove(fifo, ec);
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw PrerenderError(failureMessage(clipName) + " " + std::strerror(errno));

    // Raw video has no header: the pixel format, size and rate given here must match the bytes
    // written below.
    const std::vector<std::string> args = {
        "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
        std::to_string(width) + "x" + std::to_string(height), "-framerate", std::to_string(fps), "-i",
        MediaPaths::ffmpegFileArgument(fifo), "-an", "-c:v", "prores_ks", "-profile:v", "2", "-vendor", "apl0",
        "-pix_fmt", "yuv422p10le", "-f", "mov", MediaPaths::ffmpegFileArgument(output)};
    // These outlive the thread that uses them. `failure` needs no lock because it is read only
    // after the jthread has joined at the end of the block.
    FFmpegProcess process;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    bool stopped = false;
    {
        std::jthread runner([&] {
            try {
                process.run(options.ffmpeg.empty() ? installedFFmpeg() : options.ffmpeg, args, std::nullopt, nullptr);
            } catch (...) {
                failure = std::current_exception();
            }
            // Set on success and on failure alike, so the open loop below ends when ffmpeg exits
            // without ever reading.
            finished = true;
        });
        if (cancellation) cancellation->setActiveStop([&process] { process.cancel(); });
        // Created after the runner, whose thread therefore does not inherit the blocked signal.
        BlockedBrokenPipe blocked;
        int fd = -1;
        // The child opens the pipe once it starts reading; until then an open finds no reader.
        while (fd < 0 && !finished) {
            // A blocking open would wait forever if ffmpeg never started. Without a reader this
            // one fails with ENXIO and is tried again after 2 ms.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENXIO && errno != EINTR) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Non-blocking mode was needed only for the open. Writes must block, so that a full pipe
        // slows the renderer to ffmpeg's pace.
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            platform::media::FrameRenderer::Options renderOptions;
            renderOptions.outputSize = QSize(width, height);
            renderOptions.opener = platform::media::videoFrameSourceOpener(2);
            platform::media::FrameRenderer renderer(built->composition, built->videoComposition, renderOptions);
            for (long long k = 0; k < frames; ++k) {
                if (cancellation && cancellation->isCancelled()) {
                    stopped = true;
                    break;
                }
                const QImage frame = renderer.render(static_cast<double>(k) / fps);
                bool ok = true;
                // Rows go out one by one at exactly width * 4 bytes, 7680 for a width of 1920, so
                // row padding never enters the stream.
                for (int y = 0; y < height && ok; ++y)
                    ok = writeAll(fd, frame.constScanLine(y), static_cast<std::size_t>(width) * 4);
                // A failed write only ends the loop; the runner's exception or the missing output
                // gives the reason further down.
                if (!ok) break;
            }
            ::close(fd);
            // End of input alone would let ffmpeg complete a shortened movie, so a stopped run is
            // cancelled as well.
            if (stopped) process.cancel();
        }
    }
    // The handler refers to the local `process`, so it must not stay registered after this call.
    if (cancellation) cancellation->setActiveStop({});
    fs::remove(fifo, ec);
    // Tested before `failure`, since stopping ffmpeg can itself surface as an error and would hide
    // the cancellation.
    if (stopped || (cancellation && cancellation->isCancelled())) {
        fs::remove(output, ec);
        throw ExportCancelledError();
    }
    if (failure) {
        fs::remove(output, ec);
        std::string reason, detail;
        // Rethrown to recover the type: an ffmpeg error has a summary for the message and a
        // separate detail, while other exceptions have only their text.
        try {
            std::rethrow_exception(failure);
        } catch (const FFmpegProcessError& e) {
            reason = e.summary();
            detail = e.detail();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        throw PrerenderError(failureMessage(clipName) + " " + reason, std::move(detail));
    }
    if (!fs::exists(output, ec)) throw PrerenderError(failureMessage(clipName));
    return output;
}

}  // namespace tavlen
