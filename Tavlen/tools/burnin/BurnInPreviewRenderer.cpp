/*
 * Turns a preview request into one still frame with its cues burned in, by running ffmpeg on a
 * worker thread. A request passes from schedule through a debounce delay to render, which prepares
 * a work folder and starts the run, and then to finished, which loads the picture and deletes the
 * folder. Both schedule and cancel raise a shared generation counter, and a step that carries an
 * older number drops its result. A run that is replaced is cancelled but kept in a list until it
 * reports, so that replacing it does not block. The delay, the runner and the toolchain come in as
 * services and can be substituted.
 */
#include "Tavlen/tools/burnin/BurnInPreviewRenderer.h"

#include "model/project/Localized.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/BurnInWorkspace.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Fires its callback once, from the event loop, after the wait. The timer is a member, so letting
// go of the task stops it as surely as cancel does; whoever wants the callback must hold the task.
class TimerTask : public BurnInPreviewRenderer::Task {
public:
    TimerTask(std::chrono::milliseconds wait, std::function<void()> fire) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
        timer_.start(wait);
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

// One ffmpeg child awaited on a worker thread of its own; the thread is joined when the last
// holder lets go, which is after it has reported.
class ProcessTask : public BurnInPreviewRenderer::Task {
public:
    ProcessTask(fs::path executable, std::vector<std::string> arguments, fs::path workingDirectory,
                std::function<void(BurnInPreviewRenderer::Outcome)> done)
        : process_(std::make_shared<FFmpegProcess>()) {
        // The closure owns its arguments, because the constructor returns while the run is still
        // going on.
        thread_ = std::thread([process = process_, executable = std::move(executable),
                               arguments = std::move(arguments), workingDirectory = std::move(workingDirectory),
                               done = std::move(done)] {
            BurnInPreviewRenderer::Outcome outcome;
            try {
                process->run(executable, arguments, workingDirectory, nullptr);
            } catch (const FFmpegProcessError& error) {
                // A cancelled run leaves the error empty, so finished can tell it from a failure
                // and shows no message for it.
                outcome.cancelled = error.kind() == FFmpegProcessError::Kind::cancelled;
                if (!outcome.cancelled) outcome.error = error.errorDescription();
            } catch (const std::exception& error) {
                outcome.error = std::string(error.what());
            }
            // The outcome is copied into the posted call, since the worker's local is gone by the
            // time that call runs.
            MainThread::post([done, outcome] { done(outcome); });
        });
    }
    // Cancelling first keeps the join short; without it the join would last as long as ffmpeg
    // does. Destroying a thread that is still joinable would end the program.
    ~ProcessTask() override {
        process_->cancel();
        if (thread_.joinable()) thread_.join();
    }
    void cancel() override { process_->cancel(); }

private:
    std::shared_ptr<FFmpegProcess> process_;
    std::thread thread_;
};

}  // namespace

BurnInPreviewRenderer& BurnInPreviewRenderer::shared() {
    // Held by a pointer that is not deleted, so the destructor, which joins threads, does not run
    // at program exit.
    static auto* renderer = new BurnInPreviewRenderer();
    return *renderer;
}

BurnInPreviewRenderer::BurnInPreviewRenderer() : BurnInPreviewRenderer(Services{}) {}

// Fills in a default only for a service left empty, so a caller can replace one and keep the
// others.
BurnInPreviewRenderer::BurnInPreviewRenderer(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.toolchain) services_.toolchain = &MediaToolchain::shared();
    if (!services_.runner)
        services_.runner = [](const fs::path& executable, const std::vector<std::string>& arguments,
                              const fs::path& workingDirectory, std::function<void(Outcome)> done) {
            return std::make_shared<ProcessTask>(executable, arguments, workingDirectory, std::move(done));
        };
    if (!services_.delay)
        services_.delay = [](std::chrono::milliseconds wait, std::function<void()> fire) {
            return std::make_shared<TimerTask>(wait, std::move(fire));
        };
    connect(services_.toolchain, &MediaToolchain::isResolvingChanged, this, &BurnInPreviewRenderer::toolchainSettled);
    connect(services_.toolchain, &MediaToolchain::runtimeChanged, this, &BurnInPreviewRenderer::toolchainSettled);
}

BurnInPreviewRenderer::~BurnInPreviewRenderer() {
    if (pendingTask_) pendingTask_->cancel();
    stopRun();
    // The runs end (and their threads are joined) with their last holder, here.
    ending_.clear();
}

void BurnInPreviewRenderer::setCueIndex(int index) {
    if (index == cueIndex_) return;
    cueIndex_ = index;
    emit cueIndexChanged(index);
}

// Signals on each call, unlike the neighbouring setters, which stay silent when the value is
// unchanged.
void BurnInPreviewRenderer::setImage(QImage image) {
    image_ = std::move(image);
    emit imageChanged();
}

void BurnInPreviewRenderer::setRendering(bool rendering) {
    if (rendering == isRendering_) return;
    isRendering_ = rendering;
    emit isRenderingChanged();
}

void BurnInPreviewRenderer::setErrorMessage(std::optional<std::string> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

// Moves the cancelled run to ending_ under its generation instead of releasing it, because
// releasing it here would join its thread and hold up the caller until ffmpeg has gone.
void BurnInPreviewRenderer::stopRun() {
    if (!currentProcess_) return;
    currentProcess_->cancel();
    ending_.emplace_back(currentGeneration_, std::move(currentProcess_));
    currentProcess_.reset();
}

void BurnInPreviewRenderer::schedule(Request request) {
    if (pendingTask_) pendingTask_->cancel();
    stopRun();
    awaitingToolchain_.reset();
    // If request 1 is running when a new one gets number 2, run 1 moves to ending_ and its late
    // report, 1 against 2, is discarded. The old picture stays up until the new outcome arrives.
    const std::uint64_t generation = ++generation_;
    QPointer<BurnInPreviewRenderer> self(this);
    pendingTask_ = services_.delay(debounce, [self, request = std::move(request), generation] {
        if (!self || generation != self->generation_) return;
        self->render(request, generation);
    });
}

// Unlike schedule, this also clears the picture and the message at once. Raising the generation
// silences a run that reports later.
void BurnInPreviewRenderer::cancel() {
    ++generation_;
    if (pendingTask_) pendingTask_->cancel();
    stopRun();
    awaitingToolchain_.reset();
    if (!image_.isNull()) setImage(QImage());
    setErrorMessage(std::nullopt);
    setRendering(false);
}

// Connected to two toolchain signals, so it may be called twice for one lookup; emptying the
// waiting slot before rendering makes the request go ahead once.
void BurnInPreviewRenderer::toolchainSettled() {
    if (!awaitingToolchain_ || services_.toolchain->isResolving()) return;
    auto [request, generation] = std::move(*awaitingToolchain_);
    awaitingToolchain_.reset();
    if (generation == generation_) render(request, generation);
}

FFmpegCommand BurnInPreviewRenderer::command(const Request& request, const fs::path& directory,
                                             const FFmpegCommand::BurnIn& paths) {
    FFmpegCommand c;
    c.inputPath = request.video.string();
    // finished reads the frame back under this same file name, so the two must change together.
    c.outputPath = (directory / "preview.png").string();
    c.settings = VideoEncodeSettings::defaults();
    c.settings.resolution = ResolutionLimit::original;
    c.settings.frameRate = FrameRateLimit::original;
    c.mode = FFmpegCommand::StillFrame{request.timeSeconds};
    c.burnIn = paths;
    c.hasAudio = true;
    c.audioCanCopy = true;
    c.useHardwareDecode = true;
    // Rounded because a bare cast truncates: 1919.6 becomes 1920, not 1919.
    c.sourceWidth = static_cast<int>(std::lround(request.info.displaySize.width));
    c.sourceHeight = static_cast<int>(std::lround(request.info.displaySize.height));
    return c;
}

void BurnInPreviewRenderer::render(const Request& request, std::uint64_t generation) {
    MediaToolchain& toolchain = *services_.toolchain;
    const std::optional<FFmpegRuntime>& runtime = toolchain.runtime();
    if (!runtime && toolchain.isResolving()) {
        // Asked before ffmpeg was found: rendered when the lookup ends.
        awaitingToolchain_ = std::make_pair(request, generation);
        // The request is stored before this call, so that toolchainSettled finds it even if the
        // lookup settles during the call.
        toolchain.resolveIfNeeded();
        return;
    }
    if (!runtime || !runtime->hasLibass) {
        // Burning subtitles needs libass, so an ffmpeg built without it is reported the same way
        // as a missing one.
        setErrorMessage(toolchain.unavailableMessage());
        return;
    }
    setRendering(true);
    const double height = request.info.displaySize.height;
    // A 1920 by 1080 video gives about 1.78; a height of zero falls back to 16:9 and avoids the
    // division.
    const double aspect = height > 0 ? request.info.displaySize.width / height : 16.0 / 9.0;
    BurnInWorkspace::Prepared folder;
    try {
        folder = BurnInWorkspace::prepare({SubtitleRenderBlock(request.cues)}, request.style, aspect, "preview",
                                          request.fontFileURL, services_.workRoot);
    } catch (const std::exception& error) {
        setErrorMessage(std::string(error.what()));
        setRendering(false);
        return;
    }
    const FFmpegCommand job = command(request, folder.directory, folder.paths);
    QPointer<BurnInPreviewRenderer> self(this);
    const fs::path directory = folder.directory;
    // The callback carries its own copy of the folder path, so the folder is removed even when the
    // renderer is gone before the run reports.
    currentProcess_ = services_.runner(runtime->url, FFmpegArgumentBuilder::arguments(job), directory,
                                       [self, generation, directory](Outcome outcome) {
                                           if (self) {
                                               self->finished(generation, directory, outcome);
                                           } else {
                                               std::error_code ignored;
                                               fs::remove_all(directory, ignored);
                                           }
                                       });
    currentGeneration_ = generation;
}

void BurnInPreviewRenderer::finished(std::uint64_t generation, const fs::path& directory, const Outcome& outcome) {
    // The pointer is tested too, because currentGeneration_ keeps its number after stopRun has
    // moved the run to ending_.
    const bool current = generation == currentGeneration_ && currentProcess_;
    // Let go of when this call ends: a worker thread, which has reported, is joined then.
    std::shared_ptr<Task> ended;
    if (current) {
        ended = std::move(currentProcess_);
        currentProcess_.reset();
    }
    for (auto it = ending_.begin(); it != ending_.end(); ++it)
        if (it->first == generation) {
            ended = std::move(it->second);
            ending_.erase(it);
            break;
        }
    // Compared with generation_, not currentGeneration_, so a frame is also dropped while a newer
    // request is still in its delay.
    const bool superseded = generation != generation_;
    if (!superseded && !outcome.cancelled) {
        if (outcome.error) {
            setErrorMessage(outcome.error);
        } else {
            QImage frame(QString::fromStdString((directory / "preview.png").string()));
            // Null when the file is missing or unreadable, even though ffmpeg reported no error.
            if (frame.isNull()) {
                setErrorMessage(localized("Could not render the preview frame."));
            } else {
                setImage(std::move(frame));
                setErrorMessage(std::nullopt);
            }
        }
    }
    // The picture is in memory by now, so the folder can go whatever the outcome; a failed removal
    // is ignored.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    // A killed run's end leaves a newer run's busy flag alone.
    if (!currentProcess_) setRendering(false);
}

}  // namespace tavlen
